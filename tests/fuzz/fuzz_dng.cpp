// DNG frames: the layout libtiff reads (default crop, tile re-ordering), the directory check, and
// LibRaw's header parse and unpacking in the raw developer process, as a frame folder is
// recognised. A frame LibRaw crashes or hangs on ends the developer process, not this one.
#include "readers/framefolder/development/DNGRawLayout.h"
#include "readers/framefolder/development/TIFFDirectoryCheck.h"
#include "readers/framefolder/RawDeveloper.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // LibRaw's own limit on an unpacked picture (2 GiB), as the developer passes it.
    std::string refusal;
    (void)pellix::DNGRawLayout::read(data, size, uint64_t(2048) << 20, &refusal);
    (void)pellix::TIFFDirectoryCheck::safeForLibRaw(data, size);
    (void)pellix::RawDeveloper::identify(data, size);
    (void)pellix::RawDeveloper::canUnpack(data, size);
    return 0;
}
