// A colour transformer: corrects 32-bit ARGB pixel buffers in place through a table built from
// a LUT file. This class holds a one-dimensional table (each channel corrected on its own);
// the cubic subclass blends through a three-dimensional one. Immutable once built.
#pragma once

#include "base/Object.h"
#include "base/PixelBuffer.h"
#include "color/CCFColorDictionary.h"
#include "media/io/AVMColorCorrecting.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pellix {

class SerialQueue;

// The component names the builders read; the same texts as the LUT file's row keys.
inline constexpr std::string_view KRVPixelTransformerRedKey = kCCFRedComponentKey;
inline constexpr std::string_view KRVPixelTransformerGreenKey = kCCFGreenComponentKey;
inline constexpr std::string_view KRVPixelTransformerBlueKey = kCCFBlueComponentKey;

// One table entry: the output codes of the three channels at the table's bit depth.
struct CCFRGBTriplet {
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
};

class CCFColorTransformer : public Object,
                            public AVMColorCorrecting,
                            public std::enable_shared_from_this<CCFColorTransformer> {
public:
    static constexpr size_t kBytesPerARGBPixel = 4; // alpha, red, green, blue
    using Completion = std::function<void(std::shared_ptr<CCFColorTransformer>)>;

    CCFColorTransformer();
    ~CCFColorTransformer() override;
    CCFColorTransformer(const CCFColorTransformer&) = delete;
    CCFColorTransformer& operator=(const CCFColorTransformer&) = delete;

    // Reads the LUT file and builds a cubic transformer for a cube, a one-dimensional one
    // otherwise. Runs on the calling thread and calls completion once before returning, with
    // nullptr when the file is missing or yields no usable table.
    static void asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(const std::filesystem::path& url,
                                                                        const Completion& completion);
    static void createColorTransformerFromColorLUTFileAtURL(const std::filesystem::path& url,
                                                            const Completion& completion);
    // The same build off the caller's thread (on the global queue): returns at once and calls
    // completion there, once, with the transformer or nullptr.
    static void buildColorTransformerFromColorLUTFileAtURLInBackground(const std::filesystem::path& url,
                                                                       Completion completion);

    // One entry per row at the given depth; nullptr (and a log line) for no rows or a depth
    // above 32 bits. Codes are truncated and clamped to the depth. A table of 2^depth entries
    // maps each input code to its own entry; a table of another size spans the input codes
    // evenly and blends neighbouring entries.
    static std::shared_ptr<CCFColorTransformer>
    colorTransformerFromRGBDictionaries(const std::vector<CCFColorDictionary>& rows, uint64_t bitDepth);
    static std::vector<CCFColorDictionary> defaultRGBDictionaries();
    static constexpr uint64_t defaultTransformationColorDepth() { return 8; }

    const std::vector<CCFRGBTriplet>& transformationLookupTable() const { return table_; }
    uint64_t numberOfEntriesInTransformationTable() const { return table_.size(); }
    uint64_t colorBitDepthOfTransformationTable() const { return tableDepth_; }
    const std::shared_ptr<SerialQueue>& transformationQueue() const { return transformationQueue_; }
    virtual bool allNeededTablesHaveBeenConstructed() const { return !table_.empty(); }

    // Corrects bytes 1-3 (red, green, blue) of the first width pixels of every row; byte 0 is
    // left alone. A buffer whose first plane cannot hold width 4-byte pixels is left unchanged.
    void transformColorsInPixelBuffer(PixelBuffer& buffer) const override;
    // Corrects source into destination (bytes 1-3 only); nothing happens unless both can hold
    // the source's width and height.
    void transformColorsInPixelBuffer(PixelBuffer& source, PixelBuffer& destination) const;
    // Corrects on transformationQueue, then calls completion (when given) there.
    void asynchronuslyTransformColorsInPixelBuffer(PixelBufferRef buffer,
                                                   std::function<void()> completion) const;

    // Corrects a buffer walked by the given pixel format: 32 (ARGB, as above), 'b64a', 'y416',
    // '2vuy' and 'v216' (see CCFPixelFormatCorrection). Any other format, the bi-planar
    // '420f'/'420v' and the packed 10-bit 'v210' among them, is left unchanged with a log line.
    void transformColorsInPixelBuffer(PixelBuffer& buffer, uint32_t pixelType) const override;
    // The 8-bit 4:2:2 walk for a depth of 8, the 16-bit one for any other.
    void transformColorsInYUV422PixelBuffer(PixelBuffer& buffer, int bitDepth) const;

    // Corrects one colour whose codes have inputBitDepth bits (1 to 32); results are clamped to
    // that depth.
    virtual void correctRedValue(int* red, int* green, int* blue, int inputBitDepth) const;

protected:
    // Fills the table from rows at the given depth; false when the rows outnumber the table.
    bool fillColorTransformerColorTransformationTable(const std::vector<CCFColorDictionary>& rows);
    void constructTransformationTableOfSize(uint64_t count) { table_.assign(count, {}); }
    void setColorBitDepthOfTransformationTable(uint64_t depth) { tableDepth_ = depth; }

    // Corrects width pixels of one row from in to out (which may be the same row).
    virtual void correctARGBRow(const uint8_t* in, uint8_t* out, size_t width) const;
    // Runs rowRange over [0, height) on the caller's thread; the cubic transformer slices it.
    virtual void runRowRanges(size_t height, const std::function<void(size_t, size_t)>& rowRange) const;

private:
    // One channel of one code of codeDepth bits through the table, as a code of codeDepth bits.
    uint64_t correctedCode(uint64_t code, uint64_t codeDepth, uint64_t CCFRGBTriplet::*component) const;
    void prepareEightBitMap();

    std::vector<CCFRGBTriplet> table_;
    uint64_t tableDepth_ = 0;
    std::array<std::array<uint8_t, 256>, 3> eightBitMap_{}; // per channel, input byte -> output byte
    std::shared_ptr<SerialQueue> transformationQueue_;
};

} // namespace pellix
