// A colour transformer over a three-dimensional table: a cube of N x N x N output colours
// sampled on a grid of input codes (the shaper), with a pair table mapping every input code to
// the samples around it. Pixels are blended trilinearly; rows are corrected in parallel slices.
#pragma once

#include "color/CCFColorTransformer.h"
#include "color/CCFCubicColorAssistant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pellix {

// The samples around one input code: the sample at or below it and the one at or above it.
struct CCFLowHighPair {
    uint64_t lowValue = 0;
    uint64_t lowIndex = 0;
    uint64_t highValue = 0;
    uint64_t highIndex = 0;
};

class CCFCubicColorTransformer : public CCFColorTransformer {
public:
    // A cube from N^3 rows in file order (N >= 2) whose samples along each axis are the N
    // strictly ascending shaper codes of shaperBitDepth bits (1 to 22). nullptr and a log line
    // for anything else. Codes outside the shaper's range clamp to its first or last sample.
    static std::shared_ptr<CCFCubicColorTransformer>
    cubicColorTransformerFromRGBDictionaries(const std::vector<CCFColorDictionary>& rows,
                                             uint64_t tableBitDepth, const std::vector<int>& shaperValues,
                                             uint64_t shaperBitDepth);
    static std::vector<int> defaultCubicShaperValues();
    static constexpr uint64_t defaultCubicShaperBitDepth() { return 10; }

    const std::vector<int32_t>& oneDimensionalShaperLookupTable() const { return shaper_; }
    uint64_t numberOfEntriesInShaperTable() const { return shaper_.size(); }
    uint64_t shaperTableColorBitDepth() const { return shaperDepth_; }
    const std::vector<CCFLowHighPair>& lowHighPairsForShaperTable() const { return pairs_; }
    uint64_t numberOfLowHighEntries() const { return pairs_.size(); }
    uint64_t cubicFaceLength() const { return faceLength_; }
    // Axis slot of each input channel in the cell index: 0 slowest (weight N^2), 2 fastest.
    uint64_t redSlowestDeltaToFastestIndex() const { return slots_[0]; }
    uint64_t greenSlowestDeltaToFastestIndex() const { return slots_[1]; }
    uint64_t blueSlowestDeltaToFastestIndex() const { return slots_[2]; }
    bool allNeededTablesHaveBeenConstructed() const override;

    void correctRedValue(int* red, int* green, int* blue, int inputBitDepth) const override;

    // The bare blend: three codes at the shaper depth to three codes at the table depth.
    void interpolateRGBValues(const int* input, int* output) const;

    // The per-format row path: 32 (ARGB), 'b64a' (16-bit big-endian ARGB), 'y416', '2vuy' and
    // 'v216' have a row worker that corrects each pixel exactly as the transformer's own walk of
    // that format does. Configuring chooses the worker; another format keeps none.
    void configureAssistantWithPixelFormat(uint32_t pixelFormat, uint64_t imageWidth, uint64_t bytesPerRow);
    // Corrects the buffer in place on the caller's thread, configuring first when its format or
    // geometry differs from the last one. A format without a worker, or a first plane too small
    // for the buffer's size, leaves it unchanged with a log line.
    void testTransform(PixelBuffer& buffer);
    // Row workers over rows [firstRow, endRow) of a buffer laid out as configured.
    void argbTransformation(uint8_t* baseAddress, int firstRow, int endRow) const;
    void yuv4444Transformation(uint8_t* baseAddress, int firstRow, int endRow) const;
    void yuv422Transformation(uint8_t* baseAddress, int firstRow, int endRow) const;
    const CCFCubicColorAssistant& assistant() const { return assistant_; }
    int64_t squaredDimensions() const { return squaredDimensions_; }

protected:
    void correctARGBRow(const uint8_t* in, uint8_t* out, size_t width) const override;
    // Slices of rows spread over the compute pool; returns when every slice is done.
    void runRowRanges(size_t height, const std::function<void(size_t, size_t)>& rowRange) const override;

private:
    // Where an input code lies along an axis: the samples around it and how far between them.
    struct AxisPosition {
        uint64_t lowIndex = 0;
        uint64_t highIndex = 0;
        double fraction = 0;
    };

    void constructLowHighTable();
    AxisPosition positionOfCode(uint64_t shaperCode) const;
    // Trilinear blend of the output codes (at the table depth) around one input colour.
    void blend(const AxisPosition (&red_green_blue)[3], double output[3]) const;
    // The tables of the 8-bit pixel path, made once by the builder.
    void prepareEightBitTables();

    // Where an input byte lies along its channel's axis, as cell offsets in the cube.
    struct ByteAxis {
        uint32_t low = 0;  // offset of the sample at or below the byte
        uint32_t step = 0; // offset from there to the sample at or above it
        float fraction = 0;
    };
    // One cube cell as output bytes (red, green, blue, unused), not yet rounded.
    struct alignas(16) EightBitCell {
        float value[4];
    };

    // Calls rowWorker for rows from the base address, each of the configured bytes per row.
    void forEachRow(uint8_t* baseAddress, int firstRow, int endRow,
                    const std::function<void(uint8_t*)>& rowWorker) const;

    std::mutex assistantMutex_; // one per-format run at a time
    CCFCubicColorAssistant assistant_;
    int64_t squaredDimensions_ = 0;
    void (CCFCubicColorTransformer::*conversionMethodCallBlock_)(uint8_t*, int, int) const = nullptr;
    std::vector<int32_t> shaper_;
    uint64_t shaperDepth_ = 0;
    std::vector<CCFLowHighPair> pairs_;
    uint64_t faceLength_ = 0;
    uint64_t slots_[3] = {0, 1, 2};
    std::array<std::array<ByteAxis, 256>, 3> byteAxes_{}; // per input channel, of every byte
    std::vector<EightBitCell> eightBitCube_;
};

} // namespace pellix
