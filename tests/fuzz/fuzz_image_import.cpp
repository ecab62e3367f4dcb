// Image import: encoded picture data (PNG, JPEG, TIFF, DPX and whatever else the importer
// recognises) decoded into an image.
#include "media/image/AVMImage.h"
#include "media/image/AVMImageImport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    (void)pellix::AVMImageImport::imageFromData(bytes);
    return 0;
}
