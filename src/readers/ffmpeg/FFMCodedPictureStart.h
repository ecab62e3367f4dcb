// What the first bytes of a coded picture tell of it, for a file whose pictures are numbered
// without an index: an MPEG-2 picture's GOP header and temporal reference, whether H.264 bytes
// are intra-only and where their access units begin, a DV frame's size. Every read stays inside
// the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellix {

struct FFMMPEG2PictureStart {
    bool gopHeader = false;
    bool closedGOP = false;
    // The place of the picture in its GOP's display order.
    int temporalReference = 0;
    // 1 I, 2 P, 3 B.
    int codingType = 0;
};

class FFMCodedPictureStart {
public:
    // The headers up to and including the first picture header; nothing without one.
    static std::optional<FFMMPEG2PictureStart> mpeg2(const uint8_t* bytes, size_t size);
    // Whether the first sequence parameter set in the Annex B bytes names an intra-only profile.
    static bool h264NamesIntraProfile(const uint8_t* bytes, size_t size);
    // Whether the bytes begin with an access unit delimiter.
    static bool h264StartsAccessUnit(const uint8_t* bytes, size_t size);
    // The offset of the access unit delimiter after the one the bytes begin with; 0 when none.
    static size_t h264NextAccessUnit(const uint8_t* bytes, size_t size);
    // The bytes of one DV frame of the kind the bytes begin; 0 when they begin no DV frame.
    static size_t dvFrameSize(const uint8_t* bytes, size_t size);
};

} // namespace pellix
