// The requests a parent application sends to the player over the session bus, as the player's
// bus object hands them on after checking and converting their arguments.
#pragma once

#include "base/Dictionary.h"

#include <string>

namespace pellix {

class AVPDistributedMediaPlayer {
public:
    virtual ~AVPDistributedMediaPlayer() = default;

    virtual void loadVideoFileAtPathWithMetaData(const std::string& path, const Dictionary& metadata) = 0;
    virtual void loadMultipleFilePlaybackWithDictionary(const Dictionary& registry,
                                                        const std::string& key) = 0;
    virtual void loadVideoFileAtURL(const std::string& url, const List& audioFiles,
                                    const Dictionary& metadata) = 0;
    virtual void loadVideoFileAtPath(const std::string& path) = 0;
    virtual void killCommunication() = 0;
};

} // namespace pellix
