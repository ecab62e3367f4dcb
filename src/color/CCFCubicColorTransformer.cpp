/*
 * Builds a cube transformer from checked rows and runs single colours and 8-bit ARGB rows through
 * it by trilinear blending. The factory stores the output table and the shaper before the pair
 * table, which reads the shaper, and makes the byte tables last because they read everything
 * before them. Single colours go through positionOfCode and blend in double precision, while ARGB
 * rows use the prepared byte tables in float. The correcting methods are const and only read the
 * tables, so slices of rows can run side by side.
 */
#include "color/CCFCubicColorTransformer.h"

#include "base/Log.h"
#include "base/ParallelFor.h"
#include "color/CCFColorCode.h"
#include "color/CCFCubeAxisOrder.h"
#include "util/math/KRVMathUtility.h"

#include <algorithm>
#include <thread>

namespace pellix {

namespace {

// The pair table holds 2^depth + 1 entries of 32 bytes: 128 MiB at this depth (a 129-point cube).
constexpr uint64_t kMaximumShaperBitDepth = 22;
constexpr uint64_t kMaximumCubeTableBitDepth = 32;
// Cell offsets of the 8-bit path are 32-bit.
constexpr uint64_t kMaximumCells = uint64_t{1} << 31;

// Four floats in one SSE register (GCC vector extension).
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

// There must be one sample for each grid point along an axis. Strict ascent keeps the gap between
// neighbouring samples above zero, which positionOfCode divides by. The top value 2^depth is
// itself allowed: at depth 10 a sample of 1024 passes and 1025 does not.
bool shaperIsUsable(const std::vector<int>& shaper, uint64_t edge, uint64_t depth)
{
    // The depth has to pass here before it serves as a shift count.
    if (shaper.size() != edge || depth == 0 || depth > kMaximumShaperBitDepth)
        return false;
    const auto top = static_cast<int64_t>(uint64_t{1} << depth);
    for (size_t i = 0; i < shaper.size(); ++i) {
        if (shaper[i] < 0 || shaper[i] > top || (i > 0 && shaper[i] <= shaper[i - 1]))
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<CCFCubicColorTransformer> CCFCubicColorTransformer::cubicColorTransformerFromRGBDictionaries(
        const std::vector<CCFColorDictionary>& rows, uint64_t tableBitDepth,
        const std::vector<int>& shaperValues, uint64_t shaperBitDepth)
{
    // A row count that is not a perfect cube becomes edge 0 and fails the next check: 35937 rows
    // give 33, 35936 give 0.
    const uint64_t edge = KRVMathUtility::integerIsPerfectCube(rows.size())
                                  ? KRVMathUtility::cubeRootOfInteger(rows.size())
                                  : 0;
    // The cell limit keeps every offset in the cube, and the sum of the three axis offsets, within
    // 32 bits for the byte tables.
    if (edge < 2 || rows.size() > kMaximumCells || tableBitDepth > kMaximumCubeTableBitDepth ||
        !shaperIsUsable(shaperValues, edge, shaperBitDepth)) {
        logf("No cubic colour transformer from {} rows at {} bits with {} samples at {} bits", rows.size(),
             tableBitDepth, shaperValues.size(), shaperBitDepth);
        return nullptr;
    }
    auto transformer = std::make_shared<CCFCubicColorTransformer>();
    transformer->constructTransformationTableOfSize(rows.size());
    transformer->setColorBitDepthOfTransformationTable(tableBitDepth);
    transformer->fillColorTransformerColorTransformationTable(rows);
    transformer->faceLength_ = edge;
    transformer->shaper_.assign(shaperValues.begin(), shaperValues.end());
    transformer->shaperDepth_ = shaperBitDepth;
    transformer->constructLowHighTable();
    // The slots must be final before the byte tables are made, since those store offsets already
    // multiplied by each channel's stride.
    const std::array<uint64_t, 3> slots = CCFCubeAxisOrder::slotsOfRows(rows, edge);
    std::copy(slots.begin(), slots.end(), transformer->slots_);
    transformer->prepareEightBitTables();
    return transformer;
}

// Gives 17 samples, so it fits a 17-point cube only. They run 0, 64 and so on to 960, then 1023
// instead of 1024, which puts the highest 10-bit code exactly on the last sample and makes the
// last interval 63 codes wide.
std::vector<int> CCFCubicColorTransformer::defaultCubicShaperValues()
{
    std::vector<int> values;
    for (int code = 0; code < 1024; code += 64)
        values.push_back(code);
    values.push_back(1023);
    return values;
}

// correctRedValue leaves its colour unchanged until this holds.
bool CCFCubicColorTransformer::allNeededTablesHaveBeenConstructed() const
{
    return CCFColorTransformer::allNeededTablesHaveBeenConstructed() && !shaper_.empty() && !pairs_.empty();
}

// Codes and samples are walked together in one pass; since the samples ascend, i never has to move
// back. With samples 0, 64 and 128, code 64 stores {64, 1, 64, 1} and code 70 stores {64, 1, 128,
// 2}.
void CCFCubicColorTransformer::constructLowHighTable()
{
    // Every code from 0 to 2^depth points at the samples around it; a code on a sample points
    // at it twice, and codes outside the samples clamp to the first or last one.
    pairs_.assign((uint64_t{1} << shaperDepth_) + 1, {});
    const uint64_t last = shaper_.size() - 1;
    uint64_t i = 0;
    for (uint64_t code = 0; code < pairs_.size(); ++code) {
        while (i < last && static_cast<uint64_t>(shaper_[i + 1]) <= code)
            ++i;
        const auto low = static_cast<uint64_t>(shaper_[i]);
        // A code below low occurs only before the first sample. Equal low and high values make
        // positionOfCode leave the fraction at 0.
        if (code <= low || i == last) {
            pairs_[code] = {low, i, low, i};
        } else {
            pairs_[code] = {low, i, static_cast<uint64_t>(shaper_[i + 1]), i + 1};
        }
    }
}

// The fraction is the distance from the low sample over the gap: code 70 between 64 and 128 gives
// 6 / 64 = 0.09375. A code past the table takes the last pair, whose two values are equal because
// no sample lies above 2^depth, so the unclamped code never reaches the division.
CCFCubicColorTransformer::AxisPosition CCFCubicColorTransformer::positionOfCode(uint64_t shaperCode) const
{
    const CCFLowHighPair& pair = pairs_[std::min<uint64_t>(shaperCode, pairs_.size() - 1)];
    AxisPosition position{pair.lowIndex, pair.highIndex, 0};
    if (pair.highValue > pair.lowValue)
        position.fraction = static_cast<double>(shaperCode - pair.lowValue) /
                            static_cast<double>(pair.highValue - pair.lowValue);
    return position;
}

// A channel's slot picks its stride. With edge 33 and slots {2, 1, 0}, red steps by 1, green by 33
// and blue by 1089, so low indices 1, 2, 3 start at cell 1 + 66 + 3267 = 3334.
void CCFCubicColorTransformer::blend(const AxisPosition (&position)[3], double output[3]) const
{
    const uint64_t edge = faceLength_;
    const uint64_t strideOfSlot[3] = {edge * edge, edge, 1};
    uint64_t low = 0;
    uint64_t step[3]; // cell offset to the high sample along each input channel
    for (size_t c = 0; c < 3; ++c) {
        const uint64_t stride = strideOfSlot[slots_[c]];
        low += position[c].lowIndex * stride;
        // On a sample or a clamped code the step is 0, so both corners read the same cell and none
        // lies outside the cube.
        step[c] = (position[c].highIndex - position[c].lowIndex) * stride;
    }
    const auto& table = transformationLookupTable();
    const CCFRGBTriplet* corner[8];
    // Bit 0 of k takes the high red sample, bit 1 the high green and bit 2 the high blue: corner 5
    // is high red, low green, high blue.
    for (unsigned k = 0; k < 8; ++k)
        corner[k] = &table[low + ((k & 1) ? step[0] : 0) + ((k & 2) ? step[1] : 0) + ((k & 4) ? step[2] : 0)];
    const double fr = position[0].fraction, fg = position[1].fraction, fb = position[2].fraction;
    auto lerp = [](double a, double b, double f) { return a + (b - a) * f; };
    auto channel = [&](uint64_t CCFRGBTriplet::*component) {
        auto v = [&](unsigned k) { return static_cast<double>(corner[k]->*component); };
        return lerp(lerp(lerp(v(0), v(1), fr), lerp(v(2), v(3), fr), fg),
                    lerp(lerp(v(4), v(5), fr), lerp(v(6), v(7), fr), fg), fb);
    };
    output[0] = channel(&CCFRGBTriplet::red);
    output[1] = channel(&CCFRGBTriplet::green);
    output[2] = channel(&CCFRGBTriplet::blue);
}

// Goes from the input depth to the shaper depth, blends at the table depth and returns to the
// input depth. Each output depends on all three inputs, so the values are overwritten only after
// the blend.
void CCFCubicColorTransformer::correctRedValue(int* red, int* green, int* blue, int inputBitDepth) const
{
    if (!red || !green || !blue || inputBitDepth < 1 || inputBitDepth > 31 ||
        !allNeededTablesHaveBeenConstructed())
        return;
    const auto depth = static_cast<uint64_t>(inputBitDepth);
    int* values[3] = {red, green, blue};
    AxisPosition positions[3];
    // Negative codes count as 0, since the cast to unsigned would make them huge.
    for (size_t c = 0; c < 3; ++c)
        positions[c] = positionOfCode(CCFColorCode::convertCodeDepth(
                static_cast<uint64_t>(std::max(*values[c], 0)), depth, shaperDepth_));
    double output[3];
    blend(positions, output);
    for (size_t c = 0; c < 3; ++c)
        *values[c] = static_cast<int>(
                CCFColorCode::roundedCodeDepth(output[c], colorBitDepthOfTransformationTable(), depth));
}

void CCFCubicColorTransformer::prepareEightBitTables()
{
    // Each input byte's samples as cell offsets along its channel's axis, and the cube's codes
    // scaled to bytes, so a pixel costs three look-ups, eight cell reads and seven blends.
    const uint64_t edge = faceLength_;
    const uint64_t strideOfSlot[3] = {edge * edge, edge, 1};
    for (size_t c = 0; c < 3; ++c) {
        const uint64_t stride = strideOfSlot[slots_[c]];
        for (uint64_t x = 0; x < 256; ++x) {
            // The same conversion and pair look-up as in correctRedValue, so both paths place a
            // byte at the same point of the axis.
            const AxisPosition p = positionOfCode(CCFColorCode::convertCodeDepth(x, 8, shaperDepth_));
            byteAxes_[c][x] = {static_cast<uint32_t>(p.lowIndex * stride),
                               static_cast<uint32_t>((p.highIndex - p.lowIndex) * stride),
                               static_cast<float>(p.fraction)};
        }
    }
    const uint64_t maximum = CCFColorCode::maximumCode(colorBitDepthOfTransformationTable());
    // A maximum of 0 would divide by zero; every cell then becomes 0.
    const double scale = maximum == 0 ? 0.0 : 255.0 / static_cast<double>(maximum);
    const auto& table = transformationLookupTable();
    eightBitCube_.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        eightBitCube_[i] = {{static_cast<float>(static_cast<double>(table[i].red) * scale),
                             static_cast<float>(static_cast<double>(table[i].green) * scale),
                             static_cast<float>(static_cast<double>(table[i].blue) * scale), 0.0f}};
    }
}

// Needs the byte tables to be made. Byte 0 of an output pixel is not written, so a caller working
// in place keeps its alpha.
void CCFCubicColorTransformer::correctARGBRow(const uint8_t* in, uint8_t* out, size_t width) const
{
    const EightBitCell* cube = eightBitCube_.data();
    auto cell = [cube](uint32_t index) {
        Float4 v;
        __builtin_memcpy(&v, cube[index].value, sizeof v);
        return v;
    };
    const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    const Float4 top = {255.0f, 255.0f, 255.0f, 255.0f};
    for (size_t i = 0; i < width; ++i, in += kBytesPerARGBPixel, out += kBytesPerARGBPixel) {
        const ByteAxis& r = byteAxes_[0][in[1]];
        const ByteAxis& g = byteAxes_[1][in[2]];
        const ByteAxis& b = byteAxes_[2][in[3]];
        // Low plus step is a channel's high sample, so no sum below passes the last cell.
        const uint32_t base = r.low + g.low + b.low;
        const Float4 fr = {r.fraction, r.fraction, r.fraction, r.fraction};
        const Float4 fg = {g.fraction, g.fraction, g.fraction, g.fraction};
        const Float4 fb = {b.fraction, b.fraction, b.fraction, b.fraction};
        auto alongRed = [&](uint32_t at) {
            const Float4 low = cell(at);
            return low + (cell(at + r.step) - low) * fr;
        };
        // The first digit stands for the green sample and the second for the blue: c10 is high
        // green, low blue.
        const Float4 c00 = alongRed(base);
        const Float4 c10 = alongRed(base + g.step);
        const Float4 c01 = alongRed(base + b.step);
        const Float4 c11 = alongRed(base + g.step + b.step);
        const Float4 c0 = c00 + (c10 - c00) * fg;
        const Float4 c1 = c01 + (c11 - c01) * fg;
        // The conversion below truncates, so the added half makes it round: 99.6 becomes 100.1 and
        // then 100.
        Float4 v = c0 + (c1 - c0) * fb + half;
        v = v < top ? v : top; // the nearest byte; values are never negative
        const Int4 bytes = __builtin_convertvector(v, Int4);
        out[1] = static_cast<uint8_t>(bytes[0]);
        out[2] = static_cast<uint8_t>(bytes[1]);
        out[3] = static_cast<uint8_t>(bytes[2]);
    }
}

// The slice height is rounded down, so there can be more slices than processors: 1080 rows on 16
// processors make 17 slices, 16 of 67 rows and a last one of 8. Slices never overlap.
void CCFCubicColorTransformer::runRowRanges(size_t height,
                                            const std::function<void(size_t, size_t)>& rowRange) const
{
    if (height == 0)
        return;
    // hardware_concurrency may return 0, which would divide by zero below.
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t rowsPerSlice = std::max<size_t>(1, height / processors);
    const size_t slices = (height + rowsPerSlice - 1) / rowsPerSlice;
    parallelFor(slices, [&](size_t k) {
        const size_t start = k * rowsPerSlice;
        rowRange(start, std::min(start + rowsPerSlice, height));
    });
}

} // namespace pellix
