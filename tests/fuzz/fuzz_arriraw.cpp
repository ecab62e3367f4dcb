// ARRIRAW frames: the header read and, for a header that reads, the decode of the whole frame.
#include "readers/arri/ARRLibRawBackend.h"

#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto path = pellix::fuzz::scratchFolder() / "frame.ari";
    pellix::ARRLibRawBackend backend;
    const auto header = backend.readHeader(path, data, size);
    pellix::ARRDecoderSettings settings;
    if (!header || !settings.setFromFileHeader(*header) || !backend.setUp(settings))
        return 0;
    pellix::ARRRgbImage picture;
    std::string error;
    (void)backend.decode(settings, data, size, picture, &error);
    return 0;
}
