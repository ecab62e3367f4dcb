// DNG frames: the layout libtiff reads (default crop, tile re-ordering) and LibRaw's header parse
// and unpacking, as a frame folder is recognised.
#include "readers/framefolder/development/DNGRawLayout.h"
#include "readers/framefolder/RawDeveloper.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // LibRaw's own limit on an unpacked picture (2 GiB), as the developer passes it.
    std::string refusal;
    (void)pellix::DNGRawLayout::read(data, size, uint64_t(2048) << 20, &refusal);
    (void)pellix::RawDeveloper::identify(data, size);
    (void)pellix::RawDeveloper::canUnpack(data, size);
    return 0;
}
