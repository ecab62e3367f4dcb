// What the application's own media players tell the application: the picture size and metadata
// of a clip, the frame or time text to show, and the audio players of each track as they become
// ready. The application delegate implements it.
#pragma once

#include "base/Dictionary.h"
#include "base/Size.h"
#include "media/timecode/AVMTimeCodeManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellix {

class AVPAudioPlayer;

class PXPMediaCoordinationDelegate {
public:
    virtual ~PXPMediaCoordinationDelegate() = default;

    virtual void videoLoadedWithDimensions(Size dimensions) = 0;
    virtual void videoLoadedWithMetadata(const Dictionary& metadata) = 0;
    virtual AVMTimeDisplayType preferredTimeStampDisplayType() const = 0;
    virtual void establishNativeTimeStampDisplayType(AVMTimeDisplayType type) = 0;
    // From a player's "tc frame queue".
    virtual void frameNumberOfMostRecentleyPlayedFrame(uint64_t frameNumber) = 0;
    virtual void timecodeStringForMostRecentlyPlayedFrame(const std::string& text) = 0;
    virtual void audioChannelPlayers(std::vector<std::shared_ptr<AVPAudioPlayer>> players,
                                     uint64_t loadedForTrack) = 0;
    virtual void slideActionEnded() = 0;
};

} // namespace pellix
