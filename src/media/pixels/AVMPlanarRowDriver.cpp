#include "media/pixels/AVMPlanarRowDriver.h"

#include "media/pixels/AVMPlaneCheck.h"

namespace pellix {

bool AVMConvertPlanarRows(AVMPixelConversionEssence* essence, const char* name, const AVMPlanarLayout& in,
                          const AVMPackedOutput& out, AVMPlanarRowKernel kernel)
{
    if (essence == nullptr) {
        return false;
    }
    AVMPlaneCheck check(*essence, name);
    const uint64_t w = uint64_t(check.width());
    const uint64_t h = uint64_t(check.height());
    const uint64_t groups = w / uint64_t(in.pixelsPerGroup);
    const uint64_t ss = uint64_t(in.sampleBytes);
    const uint64_t lumaBytes = groups * uint64_t(in.pixelsPerGroup) * ss;
    const uint64_t chromaBytes = groups * uint64_t(in.chromaPerGroup) * ss;
    const uint64_t chromaRows = (h + uint64_t(in.rowsPerChromaRow) - 1) / uint64_t(in.rowsPerChromaRow);
    const uint64_t l0 = check.inputStep(0, w * ss);
    const uint64_t l1 = check.inputStep(1, chromaBytes);
    const uint64_t l2 = check.inputStep(2, chromaBytes);
    const uint64_t o0 = check.outputStep(0, w * out.bytesPerPixelNumerator / out.bytesPerPixelDenominator);
    const uint8_t* y = check.input(0, l0, lumaBytes, h);
    const uint8_t* cb = check.input(1, l1, chromaBytes, chromaRows);
    const uint8_t* cr = check.input(2, l2, chromaBytes, chromaRows);
    uint8_t* d = check.output(0, o0, groups * out.bytesPerGroup, h);
    if (!check.valid()) {
        return false;
    }
    if (groups == 0) {
        return true;
    }
    for (uint64_t r = 0; r < h; ++r) {
        const uint64_t c = r / uint64_t(in.rowsPerChromaRow);
        kernel(d + r * o0, y + r * l0, cb + c * l1, cr + c * l2, int64_t(groups));
    }
    return true;
}

} // namespace pellix
