/*
 * Scans raw coded bytes for the few header fields that place a picture, without opening a decoder.
 * The MPEG-2 and H.264 methods share one walk: afterStartCode gives the offset just past a start
 * code, the byte there tells the kind of unit, and the search resumes from that offset until it
 * reaches size. A header cut off by the end of the bytes is passed over. DV has no start codes, so
 * its frame size comes from FFmpeg's profile lookup. No state is kept between calls.
 */
#include "readers/ffmpeg/FFMCodedPictureStart.h"

extern "C" {
#include <libavcodec/dv_profile.h>
}

#include <climits>

namespace pellix {

namespace {

constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kGOPStart = 0xB8;
// The H.264 NAL unit types looked for.
constexpr uint8_t kSequenceParameterSet = 7;
constexpr uint8_t kAccessUnitDelimiter = 9;

// The offset of the byte after the next 00 00 01 at or after from; size when none.
size_t afterStartCode(const uint8_t* bytes, size_t size, size_t from)
{
    // A start code that ends the buffer also yields size, so callers may read bytes[at] whenever
    // at < size.
    for (size_t i = from; i + 3 <= size; ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            return i + 3;
        }
    }
    return size;
}

} // namespace

std::optional<FFMMPEG2PictureStart> FFMCodedPictureStart::mpeg2(const uint8_t* bytes, size_t size)
{
    FFMMPEG2PictureStart start;
    for (size_t at = afterStartCode(bytes, size, 0); at < size; at = afterStartCode(bytes, size, at)) {
        if (bytes[at] == kGOPStart && at + 5 <= size) {
            // time_code (25 bits), closed_gop, broken_link
            const uint32_t word = uint32_t(bytes[at + 1]) << 24 | uint32_t(bytes[at + 2]) << 16 |
                                  uint32_t(bytes[at + 3]) << 8 | bytes[at + 4];
            // The GOP flags are kept while the search goes on to the picture header, which alone
            // ends it with a result.
            start.gopHeader = true;
            start.closedGOP = (word >> 6 & 1) != 0;
        } else if (bytes[at] == kPictureStart && at + 3 <= size) {
            start.temporalReference = bytes[at + 1] << 2 | bytes[at + 2] >> 6;
            start.codingType = bytes[at + 2] >> 3 & 7;
            return start;
        }
    }
    return std::nullopt;
}

bool FFMCodedPictureStart::h264NamesIntraProfile(const uint8_t* bytes, size_t size)
{
    for (size_t at = afterStartCode(bytes, size, 0); at < size; at = afterStartCode(bytes, size, at)) {
        // The low five bits of the NAL header are its type, so 0x67 gives 7. The first complete
        // set decides, and later ones are not looked at.
        if ((bytes[at] & 0x1F) == kSequenceParameterSet && at + 3 <= size) {
            const int profile = bytes[at + 1];
            const bool constraintSet3 = (bytes[at + 2] & 0x10) != 0;
            // CAVLC 4:4:4 Intra, or High 10 / 4:2:2 / 4:4:4 with constraint_set3 (their Intra forms)
            return profile == 44 || (constraintSet3 && (profile == 110 || profile == 122 || profile == 244));
        }
    }
    return false;
}

bool FFMCodedPictureStart::h264StartsAccessUnit(const uint8_t* bytes, size_t size)
{
    size_t at = 0;
    // Counts at most three zeros, so both 00 00 01 and 00 00 00 01 are accepted.
    while (at < size && at < 3 && bytes[at] == 0) {
        ++at;
    }
    return at >= 2 && at + 1 < size && bytes[at] == 1 && (bytes[at + 1] & 0x1F) == kAccessUnitDelimiter;
}

size_t FFMCodedPictureStart::h264NextAccessUnit(const uint8_t* bytes, size_t size)
{
    if (!h264StartsAccessUnit(bytes, size)) {
        return 0;
    }
    for (size_t at = afterStartCode(bytes, size, 0); at < size; at = afterStartCode(bytes, size, at)) {
        // The opening delimiter's header byte lies at offset 3 or 4, so at > 4 skips it. If 00 00
        // 00 01 09 begins at offset 100, at is 104, code is 101, and the zero before it moves the
        // result back to 100.
        if (at > 4 && (bytes[at] & 0x1F) == kAccessUnitDelimiter) {
            // the delimiter's start code, with the zero byte of a four-byte one
            const size_t code = at - 3;
            return code > 0 && bytes[code - 1] == 0 ? code - 1 : code;
        }
    }
    return 0;
}

size_t FFMCodedPictureStart::dvFrameSize(const uint8_t* bytes, size_t size)
{
    // FFmpeg takes the size as an unsigned int; capping it first keeps a larger buffer's size from
    // wrapping in the cast.
    if (size > size_t(INT_MAX)) {
        size = size_t(INT_MAX);
    }
    const AVDVProfile* profile = av_dv_frame_profile(nullptr, bytes, unsigned(size));
    return profile && profile->frame_size > 0 ? size_t(profile->frame_size) : 0;
}

} // namespace pellix
