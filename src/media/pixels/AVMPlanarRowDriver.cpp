/*
 * Turns a planar conversion request into a checked plan of addresses, steps and group counts, then
 * walks the rows and calls a kernel for each row or pair of rows. Planning runs to its end before
 * the first kernel call, so a refused request leaves the destination untouched. The kernels get
 * bare pointers and rely on the plan for their bounds.
 */
#include "media/pixels/AVMPlanarRowDriver.h"

#include "media/pixels/AVMPlaneCheck.h"

namespace pellix {
namespace {

// Bytes from the first row's start to the last row's end; the zero test keeps rows - 1 from
// wrapping.
uint64_t span(uint64_t step, uint64_t rowBytes, uint64_t rows)
{
    return rows == 0 || rowBytes == 0 ? 0 : (rows - 1) * step + rowBytes;
}

} // namespace

std::optional<AVMPlanarRowsPlan> AVMPlanPlanarRows(const AVMPixelConversionEssence& essence, const char* name,
                                                   const AVMPlanarLayout& in, const AVMPackedOutput& out,
                                                   bool logFailures)
{
    AVMPlaneCheck check(essence, name, logFailures);
    AVMPlanarRowsPlan plan;
    plan.width = uint64_t(check.width());
    plan.height = uint64_t(check.height());
    const uint64_t h = plan.height;
    plan.groups = plan.width / uint64_t(in.pixelsPerGroup);
    const uint64_t ss = uint64_t(in.sampleBytes);
    const uint64_t rowBytes[3] = {plan.groups * uint64_t(in.pixelsPerGroup) * ss,
                                  plan.groups * uint64_t(in.chromaPerGroup) * ss,
                                  plan.groups * uint64_t(in.chromaPerGroup) * ss};
    // Rounds up so that an odd last luma row has its chroma row: 5 rows at 2 per chroma row need
    // 3.
    const uint64_t chromaRows = (h + uint64_t(in.rowsPerChromaRow) - 1) / uint64_t(in.rowsPerChromaRow);
    const uint64_t rows[3] = {h, chromaRows, chromaRows};
    // The default luma step covers the full width although just whole groups are read: 8-bit 4:2:0
    // at width 5 reads 4 bytes per row and steps 5.
    const uint64_t packed[3] = {plan.width * ss, rowBytes[1], rowBytes[2]};
    for (size_t p = 0; p < 3; ++p) {
        plan.steps[p] = check.inputStep(p, packed[p]);
        plan.planes[p] = check.input(p, plan.steps[p], rowBytes[p], rows[p]);
        plan.spans[p] = span(plan.steps[p], rowBytes[p], rows[p]);
    }
    plan.outStep =
            check.outputStep(0, plan.width * out.bytesPerPixelNumerator / out.bytesPerPixelDenominator);
    plan.outRowBytes = plan.groups * out.bytesPerGroup;
    plan.out = check.output(0, plan.outStep, plan.outRowBytes, h);
    // One test is enough, because a failure in the check sticks through the calls that follow it.
    if (!check.valid()) {
        return std::nullopt;
    }
    return plan;
}

bool AVMConvertPlanarRows(AVMPixelConversionEssence* essence, const char* name, const AVMPlanarLayout& in,
                          const AVMPackedOutput& out, AVMPlanarRowKernel kernel,
                          AVMPlanarTwoRowKernel twoRowKernel)
{
    if (essence == nullptr) {
        return false;
    }
    const auto plan = AVMPlanPlanarRows(*essence, name, in, out);
    if (!plan) {
        return false;
    }
    // A picture narrower than one group succeeds with nothing written. The planes were not checked
    // for empty rows and may be null, so leave before using them.
    if (plan->groups == 0) {
        return true;
    }
    const uint8_t* y = plan->planes[0];
    const uint8_t* cb = plan->planes[1];
    const uint8_t* cr = plan->planes[2];
    const uint64_t l0 = plan->steps[0], l1 = plan->steps[1], l2 = plan->steps[2], o0 = plan->outStep;
    const uint64_t h = plan->height;
    const auto groups = int64_t(plan->groups);
    uint8_t* d = plan->out;
    uint64_t r = 0;
    if (twoRowKernel != nullptr && in.rowsPerChromaRow == 2) {
        // For 5 rows this takes rows 0-1 and 2-3 with chroma rows 0 and 1; the loop below finishes
        // row 4 with chroma row 2. The one-row kernel must therefore always be supplied.
        for (; r + 1 < h; r += 2) {
            const uint64_t c = r / 2;
            twoRowKernel(d + r * o0, d + (r + 1) * o0, y + r * l0, y + (r + 1) * l0, cb + c * l1, cr + c * l2,
                         groups);
        }
    }
    for (; r < h; ++r) {
        const uint64_t c = r / uint64_t(in.rowsPerChromaRow);
        kernel(d + r * o0, y + r * l0, cb + c * l1, cr + c * l2, groups);
    }
    return true;
}

} // namespace pellix
