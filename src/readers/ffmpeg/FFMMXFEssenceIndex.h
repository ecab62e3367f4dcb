// The packets of one track of an MXF file without index tables, worked out from the track's own
// essence elements: where each lies in the file, its stamps and whether decoding can start at it.
// Pictures are numbered exactly (long-GOP MPEG-2 by its GOP's first element and the picture's
// temporal reference, intra-coded pictures one a frame, a clip-wrapped element split at its
// constant picture size); PCM sound counts its samples, so each element lands on its own edit
// unit. Positions count from the stream start: frames for pictures, samples for sound.
#pragma once

#include "readers/ffmpeg/FFMMXFEssenceScan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class FFMMXFEssenceIndex {
public:
    struct Packet {
        int64_t offset = 0;
        int64_t size = 0;
        int64_t pts = 0;
        int64_t dts = 0;
        int64_t duration = 1;
        // Decoding can start here (a GOP's first picture, every intra picture, all sound).
        bool key = true;
        // The GOP it starts refers to the one before for its leading pictures.
        bool openGOP = false;
    };

    // Long-GOP MPEG-2, one picture an element; elements the end of the file cuts are left out.
    // Nothing (the reason in why) when a picture header is missing or a GOP's numbers do not fit.
    static std::optional<FFMMXFEssenceIndex> ofMPEG2Pictures(const std::vector<FFMMXFElement>& elements,
                                                             const FFMReadAt& read, std::string& why);
    // Intra-coded pictures: pictureBytes 0 means one an element; otherwise each element holds its
    // pictures pictureBytes apart (clip-wrapped), the cut one those it holds whole.
    static FFMMXFEssenceIndex ofIntraPictures(const std::vector<FFMMXFElement>& elements,
                                              int64_t pictureBytes);
    // PCM sound in packets of at most samplesPerPacket; a cut element keeps its whole samples.
    static FFMMXFEssenceIndex ofPCM(const std::vector<FFMMXFElement>& elements, int64_t bytesPerSample,
                                    int64_t samplesPerPacket);

    const std::vector<Packet>& packets() const { return packets_; }
    // The packet a move to the position decodes from: the start of the GOP that holds it (of the
    // one before, for a leading picture of an open GOP); the last one's for a position past the end.
    size_t startForPosition(int64_t position) const;
    // Where what can be played ends: the first picture missing from the numbers, or the samples.
    int64_t end() const { return end_; }

private:
    std::vector<Packet> packets_;
    // Pictures: the packet of each frame number below end_, and each packet's GOP start.
    std::vector<size_t> packetOfPosition_;
    std::vector<size_t> gopStartOf_;
    bool pictures_ = false;
    int64_t end_ = 0;
};

} // namespace pellix
