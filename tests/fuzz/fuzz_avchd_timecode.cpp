// AVCHD start timecode: the SEI header search with each maker's pattern, the plain marker search
// and the BCD conversion, over arbitrary stream bytes.
#include "formats/digital/AVCHDTimecodeSEI.h"

#include <string_view>

using pellix::AVCHDTimecodeSEI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const AVCHDTimecodeSEI::Pattern patterns[] = {
            AVCHDTimecodeSEI::header({0, 0, 0, 1}, std::nullopt, std::nullopt, std::nullopt),
            AVCHDTimecodeSEI::header({0, 0, 0, 1}, 0x1F, 0x02, 0x13),
            AVCHDTimecodeSEI::header({0, 0, 1}, 0x47, 0x0A, 0x13),
            AVCHDTimecodeSEI::header({0, 0, 0, 1}, 0x4C, 0x0B, 0x13),
    };
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& pattern : patterns) {
        if (const auto found = AVCHDTimecodeSEI::timecodeBytesAfterHeader(bytes, pattern))
            (void)AVCHDTimecodeSEI::bcdTimecodeFromBytes(*found);
    }
    if (const auto found = AVCHDTimecodeSEI::timecodeBytesAfterMarker(bytes, "MDPM", 3))
        (void)AVCHDTimecodeSEI::bcdTimecodeFromBytes(*found);
    return 0;
}
