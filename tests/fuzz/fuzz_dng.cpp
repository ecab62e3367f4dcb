// DNG frames: the layout libtiff reads (default crop, tile re-ordering) and LibRaw's header parse
// and unpacking, as a frame folder is recognised.
#include "readers/dng/DNGRawLayout.h"
#include "readers/dng/RawDeveloper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)pellix::DNGRawLayout::read(data, size);
    (void)pellix::RawDeveloper::identify(data, size);
    (void)pellix::RawDeveloper::canUnpack(data, size);
    return 0;
}
