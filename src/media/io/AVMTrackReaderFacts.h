// What a configured track reader knows of its stream that a player needs, in the media
// foundation's own terms: whether frames can come, where the stream starts, its picture size, and
// the sample word and channel layout of its audio. A zero value means "not known".
#pragma once

#include "base/Size.h"
#include "media/audio/AVMAudioChannelPosition.h"
#include "media/audio/AVMAudioDescriptions.h"
#include "media/pixels/VideoColorMatrix.h"

#include <cstdint>
#include <vector>

namespace pellix {

struct AVMTrackReaderFacts {
    // The reader found its stream in the source.
    bool opened = false;
    // A decoder is ready: the reader will deliver frames.
    bool decodable = false;
    // Presentation time of the stream's first frame; never negative.
    double startOffsetInSeconds = 0.0;
    // Video: the picture size in pixels as coded.
    Size dimensions;
    // Video: how the stream's Y'CbCr samples are meant, as it is tagged.
    VideoColorTags colorTags;
    // Video: the clockwise turn (0, 90, 180 or 270 degrees) that shows the picture upright.
    int rotationDegrees = 0;
    // Video: pictures are coded from earlier ones, so a move of the read head decodes from the key
    // frame before the wanted picture (false for streams of pictures each decoded on its own).
    bool picturesNeedEarlierOnes = false;
    // Audio: the word each delivered sample is in, after the reader's conversion.
    AVMAudioWordBasicDescription audioWord;
    uint64_t audioChannelCount = 0;
    // Audio: the speaker position of each channel as a WAVE channel mask (bit 0 front left, bit 1
    // front right, bit 2 front centre...), channels in ascending bit order; 0 when unordered.
    uint64_t audioChannelMask = 0;
    // Audio: where each channel of the stream is meant to be heard, in channel order; empty when
    // not known.
    std::vector<AVMAudioChannelPosition> audioChannelPositions;
    // Audio: the coded bit rate of the stream.
    uint64_t nativeBitRate = 0;
};

} // namespace pellix
