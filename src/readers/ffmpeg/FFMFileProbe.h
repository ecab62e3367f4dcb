// One opened FFmpeg demuxer over a file for the format probes: opened on construction, closed
// when it goes; the first picture stream that is not cover art; durations that know "unknown".
#pragma once

#include "readers/ffmpeg/FFMResources.h"

#include <filesystem>
#include <optional>

namespace pellix {

class FFMFileProbe {
public:
    // Opens the file with no forced format and no options; with findStreamInfo, or for a
    // container whose streams only its packets reveal, also runs the stream-information pass.
    // ok() is false when either fails.
    FFMFileProbe(const std::filesystem::path& path, bool findStreamInfo);
    // Over a context opened (or made) elsewhere.
    explicit FFMFileProbe(FFMFormatContextPtr context) : context_(std::move(context)) {}

    bool ok() const { return context_ != nullptr; }
    AVFormatContext* context() const { return context_.get(); }

    // The first video stream that carries moving pictures; attached pictures (cover art) are
    // not video. Null when there is none.
    AVStream* firstVideoStream() const;
    AVStream* firstAudioStream() const;
    static bool isAttachedPicture(const AVStream* stream);

    // The stream's own duration in seconds; else the file's duration; empty when neither is known.
    std::optional<double> durationInSecondsOfStream(const AVStream* stream) const;

private:
    FFMFormatContextPtr context_;
};

} // namespace pellix
