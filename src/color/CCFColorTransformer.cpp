/*
 * Builds a per-channel colour table from LUT rows and runs pixels through it. The factory fills
 * the table and then derives a byte map from it; ARGB rows read only that map, while
 * correctRedValue goes to the table itself for other code depths. The buffer methods check sizes,
 * lock, and hand row ranges to the virtual runRowRanges and correctARGBRow, which lets a subclass
 * change the slicing or the correction without repeating the checks. Other pixel formats are
 * passed on to CCFPixelFormatCorrection together with this transformer.
 */
#include "color/CCFColorTransformer.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "base/SerialQueue.h"
#include "color/CCFColorLUTFile.h"
#include "color/CCFCubicColorTransformer.h"
#include "color/CCFPixelFormatCorrection.h"
#include "color/CCFColorCode.h"
#include "util/math/KRVMathUtility.h"

#include <algorithm>

namespace pellix {

namespace {

// Keeps 2^depth well inside 64 bits where correctedCode compares it with the number of entries.
constexpr uint64_t kMaximumTableBitDepth = 32;

// True when the first plane holds height rows of width 4-byte pixels.
bool holdsARGBPixels(const PixelBuffer& buffer, size_t width, size_t height)
{
    size_t rowBytes = 0;
    // The multiplication is checked because a huge width could wrap to a small row size and pass
    // the comparison with bytesPerRow.
    return buffer.baseAddress() != nullptr &&
           !__builtin_mul_overflow(width, CCFColorTransformer::kBytesPerARGBPixel, &rowBytes) &&
           buffer.bytesPerRow() >= rowBytes && buffer.heightOfPlane(0) >= height;
}

// The depth of a cube's output codes: the scale of a table of fractions, else the bits its
// largest code needs.
uint64_t cubicTableBitDepth(const CCFColorLUTFile& file, const std::vector<CCFColorDictionary>& rows)
{
    if (file.valuesAreFractions())
        return file.entryBitDepth();
    const double largest = CCFColorLUTFile::largestValueInListOfColorDictionaries(rows);
    return KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(CCFColorCode::codeFromValue(largest));
}

} // namespace

// Each transformer gets its own queue, so its queued corrections run one after another.
CCFColorTransformer::CCFColorTransformer()
    : transformationQueue_(SerialQueue::make("color transformation queue"))
{
}

CCFColorTransformer::~CCFColorTransformer() = default;

void CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
        const std::filesystem::path& url, const Completion& completion)
{
    // The result can only be delivered through the completion, so without one the file is not even
    // opened.
    if (!completion)
        return;
    if (url.empty()) {
        logLine("No LUT file given for a colour transformer");
        completion(nullptr);
        return;
    }
    const auto file = CCFColorLUTFile::colorLUTFileFromURL(url);
    // The handler captures file and completion by reference, so it relies on being run before this
    // function returns.
    file->loadColorLUTFileEssenceWithLoadCompletionHandler([&] {
        if (!file->fileIsLoaded()) {
            completion(nullptr);
            return;
        }
        const auto rows = file->normalizedRGBLutValueDictionaries();
        if (file->dimensions() == kCCFColorLUTDimensionsCubic) {
            completion(CCFCubicColorTransformer::cubicColorTransformerFromRGBDictionaries(
                    rows, cubicTableBitDepth(*file, rows), file->samplingIntervals(),
                    file->samplingIntervalBitDepth()));
            return;
        }
        // The entry depth becomes the table depth. Together with the number of rows it decides
        // whether correctedCode looks codes up directly or blends between entries.
        completion(colorTransformerFromRGBDictionaries(rows, file->entryBitDepth()));
    });
}

void CCFColorTransformer::createColorTransformerFromColorLUTFileAtURL(const std::filesystem::path& url,
                                                                      const Completion& completion)
{
    asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(url, completion);
}

void CCFColorTransformer::buildColorTransformerFromColorLUTFileAtURLInBackground(
        const std::filesystem::path& url, Completion completion)
{
    if (!completion)
        return;
    // The path is copied and the completion moved into the job, because both must outlive the
    // caller's arguments.
    GlobalQueue::shared().async([url, completion = std::move(completion)] {
        asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(url, completion);
    });
}

std::shared_ptr<CCFColorTransformer>
CCFColorTransformer::colorTransformerFromRGBDictionaries(const std::vector<CCFColorDictionary>& rows,
                                                         uint64_t bitDepth)
{
    if (rows.empty() || bitDepth > kMaximumTableBitDepth) {
        logf("No colour transformer from {} rows at {} bits", rows.size(), bitDepth);
        return nullptr;
    }
    auto transformer = std::make_shared<CCFColorTransformer>();
    // The order matters: filling needs the table's size and clamps to its depth, and the byte map
    // is computed from the finished table and depth. Filling before the depth is set would clamp
    // the codes to a depth of 0.
    transformer->constructTransformationTableOfSize(rows.size());
    transformer->setColorBitDepthOfTransformationTable(bitDepth);
    transformer->fillColorTransformerColorTransformationTable(rows);
    transformer->prepareEightBitMap();
    return transformer;
}

std::vector<CCFColorDictionary> CCFColorTransformer::defaultRGBDictionaries()
{
    return {CCFColorDictionary{}};
}

bool CCFColorTransformer::fillColorTransformerColorTransformationTable(
        const std::vector<CCFColorDictionary>& rows)
{
    // Fewer rows than entries are accepted, and the remaining entries keep their current values.
    if (rows.size() > table_.size())
        return false;
    const uint64_t maximum = CCFColorCode::maximumCode(tableDepth_);
    auto code = [maximum](double v) { return std::min(CCFColorCode::codeFromValue(v), maximum); };
    for (size_t i = 0; i < rows.size(); ++i)
        table_[i] = {code(rows[i].r), code(rows[i].g), code(rows[i].b)};
    return true;
}

// Picks between two readings of the table. With 256 entries at depth 8 an 8-bit code is its own
// index. With 33 entries at depth 8 the same code is placed along the table: 128 gives position
// 128 * 32 / 255, about 16.06, so the result is entry 16 moved about 6% of the way towards entry
// 17.
uint64_t CCFColorTransformer::correctedCode(uint64_t code, uint64_t codeDepth,
                                            uint64_t CCFRGBTriplet::*component) const
{
    const uint64_t count = table_.size();
    if (count == uint64_t{1} << tableDepth_) {
        // One entry per code of the table depth: the code is widened or narrowed to its index.
        const uint64_t index =
                std::min(CCFColorCode::convertCodeDepth(code, codeDepth, tableDepth_), count - 1);
        return CCFColorCode::convertCodeDepth(table_[index].*component, tableDepth_, codeDepth);
    }
    // A table of another size spans the input range evenly; codes between entries blend them.
    const uint64_t maximum = CCFColorCode::maximumCode(codeDepth);
    // A table with a single entry gives position 0 for every code, so that entry answers them all.
    const double position = maximum == 0
                                    ? 0.0
                                    : static_cast<double>(std::min(code, maximum)) *
                                              static_cast<double>(count - 1) / static_cast<double>(maximum);
    const auto index = std::min(static_cast<uint64_t>(position), count - 1);
    const double low = static_cast<double>(table_[index].*component);
    // At the highest code the position is the last entry, which then serves as its own neighbour
    // instead of reading past the end.
    const double high = static_cast<double>(table_[std::min(index + 1, count - 1)].*component);
    const double value = low + (high - low) * (position - static_cast<double>(index));
    return CCFColorCode::roundedCodeDepth(value, tableDepth_, codeDepth);
}

// Works out all 768 byte results once, so that 8-bit pixels cost one lookup per channel. The map
// does not follow later changes to the table or its depth, so this must run after both are final.
void CCFColorTransformer::prepareEightBitMap()
{
    static constexpr uint64_t CCFRGBTriplet::*kComponents[3] = {&CCFRGBTriplet::red, &CCFRGBTriplet::green,
                                                                &CCFRGBTriplet::blue};
    for (uint64_t x = 0; x < 256; ++x)
        for (size_t channel = 0; channel < 3; ++channel)
            eightBitMap_[channel][x] = static_cast<uint8_t>(correctedCode(x, 8, kComponents[channel]));
}

void CCFColorTransformer::correctRedValue(int* red, int* green, int* blue, int inputBitDepth) const
{
    // All conditions are tested before anything is written, so a refused call leaves the three
    // values as they were. 31 bits is the widest code a non-negative int can hold.
    if (!red || !green || !blue || inputBitDepth < 1 || inputBitDepth > 31 ||
        !allNeededTablesHaveBeenConstructed())
        return;
    const auto depth = static_cast<uint64_t>(inputBitDepth);
    auto correct = [&](int* value, uint64_t CCFRGBTriplet::*component) {
        *value =
                static_cast<int>(correctedCode(static_cast<uint64_t>(std::max(*value, 0)), depth, component));
    };
    correct(red, &CCFRGBTriplet::red);
    correct(green, &CCFRGBTriplet::green);
    correct(blue, &CCFRGBTriplet::blue);
}

// Each byte is read before the same position is written, so in and out may be one row. out[0] is
// not written, so a separate destination keeps its own alpha and does not receive the source's.
void CCFColorTransformer::correctARGBRow(const uint8_t* in, uint8_t* out, size_t width) const
{
    for (size_t i = 0; i < width; ++i, in += kBytesPerARGBPixel, out += kBytesPerARGBPixel) {
        out[1] = eightBitMap_[0][in[1]];
        out[2] = eightBitMap_[1][in[2]];
        out[3] = eightBitMap_[2][in[3]];
    }
}

// An override may split the rows or run them in parallel, but its ranges must cover [0, height)
// without overlap: in an in-place run, a row visited twice would be corrected twice.
void CCFColorTransformer::runRowRanges(size_t height,
                                       const std::function<void(size_t, size_t)>& rowRange) const
{
    rowRange(0, height);
}

void CCFColorTransformer::transformColorsInPixelBuffer(PixelBuffer& buffer) const
{
    transformColorsInPixelBuffer(buffer, buffer);
}

void CCFColorTransformer::transformColorsInPixelBuffer(PixelBuffer& source, PixelBuffer& destination) const
{
    const size_t width = source.width();
    const size_t height = source.height();
    if (width == 0 || height == 0)
        return;
    if (!allNeededTablesHaveBeenConstructed()) {
        logLine("Colour transform skipped: the transformer has no tables");
        return;
    }
    // The source's size is demanded of both buffers. A larger destination is accepted, and its
    // extra rows and pixels stay untouched.
    if (!holdsARGBPixels(source, width, height) || !holdsARGBPixels(destination, width, height)) {
        logf("Colour transform skipped: a {}x{} buffer does not hold 32-bit pixels", width, height);
        return;
    }
    // For an in-place call both names are the same buffer, which is then locked twice. The unlocks
    // run in reverse order, each with the flags of its lock.
    source.lockBaseAddress(kPixelBufferLockReadOnly);
    destination.lockBaseAddress();
    const auto* in = static_cast<const uint8_t*>(source.baseAddress());
    auto* out = static_cast<uint8_t*>(destination.baseAddress());
    // Rows may be padded differently in the two buffers, so each is stepped by its own stride.
    const size_t inStride = source.bytesPerRow();
    const size_t outStride = destination.bytesPerRow();
    runRowRanges(height, [&](size_t start, size_t end) {
        // Rows are addressed from the top of the buffer and not from the start of the range, so
        // ranges do not depend on each other.
        for (size_t y = start; y < end; ++y)
            correctARGBRow(in + y * inStride, out + y * outStride, width);
    });
    destination.unlockBaseAddress();
    source.unlockBaseAddress(kPixelBufferLockReadOnly);
}

void CCFColorTransformer::transformColorsInPixelBuffer(PixelBuffer& buffer, uint32_t pixelType) const
{
    switch (pixelType) {
    // This format is the plain number 32, not a four-character code like the others.
    case 32:
        transformColorsInPixelBuffer(buffer);
        return;
    case fourCharCode("b64a"):
        CCFPixelFormatCorrection::transformColorsInARGB64PixelBuffer(*this, buffer);
        return;
    case fourCharCode("y416"):
        CCFPixelFormatCorrection::transformColorsInYUV4444PixelBuffer(*this, buffer);
        return;
    case fourCharCode("2vuy"):
        transformColorsInYUV422PixelBuffer(buffer, 8);
        return;
    case fourCharCode("v216"):
        transformColorsInYUV422PixelBuffer(buffer, 16);
        return;
    default:
        logf("Colour transform skipped: pixel format 0x{:08X} is not corrected", pixelType);
    }
}

void CCFColorTransformer::transformColorsInYUV422PixelBuffer(PixelBuffer& buffer, int bitDepth) const
{
    if (bitDepth == 8) {
        CCFPixelFormatCorrection::transformColorsInYUV422_EightBit_PixelBuffer(*this, buffer);
    } else {
        CCFPixelFormatCorrection::transformColorsInYUV422_Sixteen_Bit_PixelBuffer(*this, buffer);
    }
}

// The job holds shared ownership of the transformer, so the caller may drop its own reference at
// once. This needs an object already owned by a shared_ptr; otherwise shared_from_this throws.
void CCFColorTransformer::asynchronuslyTransformColorsInPixelBuffer(PixelBufferRef buffer,
                                                                    std::function<void()> completion) const
{
    transformationQueue_->async(
            [self = shared_from_this(), buffer = std::move(buffer), completion = std::move(completion)] {
                // A null buffer skips the correction but still reaches the completion, so a
                // waiting caller is told either way.
                if (buffer)
                    self->transformColorsInPixelBuffer(*buffer);
                if (completion)
                    completion();
            });
}

} // namespace pellix
