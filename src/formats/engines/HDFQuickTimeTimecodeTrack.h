// The timecode track of a QuickTime movie: its sample description (subtype, flags, frames per
// second) and the frame number its first sample gives, read through the file's demuxer.
#pragma once

#include "media/timecode/CVSMPTETime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

struct AVStream;

namespace pellix {

class FFMFileProbe;

class HDFQuickTimeTimecodeTrack {
public:
    static constexpr uint32_t kTimecode32 = 0x746D6364; // 'tmcd'
    static constexpr uint32_t kTimecode64 = 0x74633634; // 'tc64'

    // The probe's first timecode track; isPresent() is false when it has none.
    explicit HDFQuickTimeTimecodeTrack(const FFMFileProbe& probe);

    bool isPresent() const { return stream_ != nullptr; }
    // The description's flags (bit 0 drop frame, bit 1 24-hour wrap, bit 2 negative times).
    uint32_t timecodeFlags() const { return flags_; }
    bool isDropFrame() const { return (flags_ & kCMTimeCodeFlag_DropFrame) != 0; }
    // The time of the first sample that holds one, as a frame count at the track's rate (the
    // first video track's when the track has none); empty when no sample can be read.
    std::optional<uint64_t> frameNumberForFirstFrame(const std::filesystem::path& file) const;

    // The time a sample holds: a big-endian frame number (32 bits for 'tmcd', 64 for 'tc64')
    // at the quanta and flags; the zero time for another subtype or a short sample.
    static CVSMPTETime outputTimecodeDescriptionForSample(uint32_t subtype, uint32_t frameQuanta,
                                                          uint32_t flags, const uint8_t* data, size_t size);

private:
    double nominalFrameRate() const;

    const FFMFileProbe& probe_;
    const AVStream* stream_ = nullptr;
    uint32_t subtype_ = 0;
    uint32_t flags_ = 0;
    uint32_t frameQuanta_ = 0;
};

} // namespace pellix
