/*
 * Clears audio buffers in place, each up to the smaller of the requested and its own size.
 */
#include "playback/AVPPlaybackFoundation.h"

#include <algorithm>
#include <cstring>

namespace pellix {

void AVPPlaybackFoundation::silenceAllAudioBuffersInList(AVMAudioBufferList* list, uint32_t frameCount)
{
    if (!list || !list->buffers) {
        return;
    }
    // 512 frames ask for 2048 bytes; a 1024-byte buffer gets 1024.
    const uint64_t wanted = uint64_t(frameCount) * sizeof(float);
    for (uint32_t i = 0; i < list->numberBuffers; ++i) {
        AVMAudioBuffer& buffer = list->buffers[i];
        if (buffer.data) {
            std::memset(buffer.data, 0, size_t(std::min<uint64_t>(wanted, buffer.dataByteSize)));
        }
    }
}

} // namespace pellix
