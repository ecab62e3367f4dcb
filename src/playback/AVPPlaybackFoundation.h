// Helpers the audio render callbacks share: clearing output buffers to silence. Runs on audio
// render threads, so it neither allocates nor blocks.
#pragma once

#include "media/model/AVMAudioBufferList.h"

#include <cstdint>

namespace pellix {

class AVPPlaybackFoundation {
public:
    AVPPlaybackFoundation() = delete;

    // Zeroes frameCount 32-bit samples at the start of every buffer of the list, never more than
    // a buffer's own byte size. A null list or buffer data is left alone.
    static void silenceAllAudioBuffersInList(AVMAudioBufferList* list, uint32_t frameCount);
};

} // namespace pellix
