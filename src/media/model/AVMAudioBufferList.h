// The output buffers one audio render fills: a count of buffers, each a byte span of samples.
#pragma once

#include <cstdint>

namespace pellix {

struct AVMAudioBuffer {
    uint32_t numberChannels = 1;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

struct AVMAudioBufferList {
    uint32_t numberBuffers = 0;
    AVMAudioBuffer* buffers = nullptr; // numberBuffers entries, owned by the audio output
};

} // namespace pellix
