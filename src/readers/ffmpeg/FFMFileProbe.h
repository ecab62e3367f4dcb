// One opened FFmpeg demuxer over a file for the format probes: opened on construction, closed
// when it goes; the first picture stream that is not cover art; durations that know "unknown".
#pragma once

#include "readers/ffmpeg/FFMLentDemuxer.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pellix {

class FFMFileProbe {
public:
    // Opens the file with no forced format and no options (a held file's demuxer is lent, see
    // FFMLentDemuxer); with findStreamInfo, or for a container whose streams only its packets
    // reveal, also runs the stream-information pass. ok() is false when either fails.
    FFMFileProbe(const std::filesystem::path& path, bool findStreamInfo);
    // Over a context opened (or made) elsewhere.
    explicit FFMFileProbe(FFMFormatContextPtr context) : demuxer_(std::move(context)) {}

    bool ok() const { return demuxer_.ok(); }
    const AVFormatContext* context() const { return demuxer_.context(); }
    // For a probe that reads packets: see FFMLentDemuxer::contextForReading.
    AVFormatContext* contextForReading() { return demuxer_.contextForReading(); }

    // The first video stream that carries moving pictures; attached pictures (cover art) are
    // not video. Null when there is none.
    AVStream* firstVideoStream() const;
    AVStream* firstAudioStream() const;
    static bool isAttachedPicture(const AVStream* stream);
    // The file was opened by the demuxer of the QuickTime/ISO family (mov, mp4, m4a, 3gp...).
    bool isQuickTimeFamily() const;
    // The four-character code of the stream's sample description, first character in the most
    // significant byte ('avc1' = 0x61766331); 0 when the container gives none.
    static uint32_t sampleDescriptionCode(const AVStream* stream);

    // The stream's own duration in seconds; else the file's duration; empty when neither is known.
    std::optional<double> durationInSecondsOfStream(const AVStream* stream) const;

private:
    FFMLentDemuxer demuxer_;
};

} // namespace pellix
