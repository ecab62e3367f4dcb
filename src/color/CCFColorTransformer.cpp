#include "color/CCFColorTransformer.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "color/CCFColorLUTFile.h"
#include "color/CCFCubicColorTransformer.h"
#include "color/CCFIntegerMath.h"

#include <algorithm>

namespace pellix {

namespace {

constexpr uint64_t kMaximumTableBitDepth = 32;
constexpr size_t kBytesPerARGBPixel = 4;

// True when the first plane holds height rows of width 4-byte pixels.
bool holdsARGBPixels(const PixelBuffer& buffer, size_t width, size_t height)
{
    size_t rowBytes = 0;
    return buffer.baseAddress() != nullptr && !__builtin_mul_overflow(width, kBytesPerARGBPixel, &rowBytes)
           && buffer.bytesPerRow() >= rowBytes && buffer.heightOfPlane(0) >= height;
}

// The depth of a cube's output codes: the scale of a table of fractions, else the bits its
// largest code needs.
uint64_t cubicTableBitDepth(const CCFColorLUTFile& file, const std::vector<CCFColorDictionary>& rows)
{
    if (file.largestNumericEntryValue() <= 1.0) return file.entryBitDepth();
    double largest = 0;
    for (const auto& row : rows) largest = std::max({largest, row.r, row.g, row.b});
    return CCFIntegerMath::nearestInclusiveBaseTwoPowerForInteger(CCFIntegerMath::codeFromValue(largest));
}

} // namespace

CCFColorTransformer::CCFColorTransformer()
    : transformationQueue_(SerialQueue::make("color transformation queue"))
{
}

CCFColorTransformer::~CCFColorTransformer() = default;

void CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(const std::filesystem::path& url,
                                                                                  const Completion& completion)
{
    if (!completion) return;
    if (url.empty()) {
        logLine("No LUT file given for a colour transformer");
        completion(nullptr);
        return;
    }
    const auto file = CCFColorLUTFile::colorLUTFileFromURL(url);
    file->loadColorLUTFileEssenceWithLoadCompletionHandler([&] {
        if (!file->fileIsLoaded()) {
            completion(nullptr);
            return;
        }
        const auto rows = file->normalizedRGBLutValueDictionaries();
        if (file->dimensions() == kCCFColorLUTDimensionsCubic) {
            completion(CCFCubicColorTransformer::cubicColorTransformerFromRGBDictionaries(
                rows, cubicTableBitDepth(*file, rows), file->samplingIntervals(), file->samplingIntervalBitDepth()));
            return;
        }
        completion(colorTransformerFromRGBDictionaries(rows, file->entryBitDepth()));
    });
}

void CCFColorTransformer::createColorTransformerFromColorLUTFileAtURL(const std::filesystem::path& url,
                                                                      const Completion& completion)
{
    asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(url, completion);
}

std::shared_ptr<CCFColorTransformer> CCFColorTransformer::colorTransformerFromRGBDictionaries(
    const std::vector<CCFColorDictionary>& rows, uint64_t bitDepth)
{
    if (rows.empty() || bitDepth > kMaximumTableBitDepth) {
        logf("No colour transformer from {} rows at {} bits", rows.size(), bitDepth);
        return nullptr;
    }
    auto transformer = std::make_shared<CCFColorTransformer>();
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

bool CCFColorTransformer::fillColorTransformerColorTransformationTable(const std::vector<CCFColorDictionary>& rows)
{
    if (rows.size() > table_.size()) return false;
    const uint64_t maximum = CCFIntegerMath::maximumCode(tableDepth_);
    auto code = [maximum](double v) { return std::min(CCFIntegerMath::codeFromValue(v), maximum); };
    for (size_t i = 0; i < rows.size(); ++i) table_[i] = {code(rows[i].r), code(rows[i].g), code(rows[i].b)};
    return true;
}

uint64_t CCFColorTransformer::tableIndexForCode(uint64_t code, uint64_t codeDepth) const
{
    const uint64_t count = table_.size();
    if (count == 0) return 0;
    uint64_t index = 0;
    if (count == uint64_t{1} << tableDepth_) {
        index = CCFIntegerMath::convertCodeDepth(code, codeDepth, tableDepth_);
    } else if (const uint64_t maximum = CCFIntegerMath::maximumCode(codeDepth); maximum > 0) {
        // A table of another size spans the input range evenly.
        index = (std::min(code, maximum) * (count - 1) + maximum / 2) / maximum;
    }
    return std::min(index, count - 1);
}

void CCFColorTransformer::prepareEightBitMap()
{
    for (uint64_t x = 0; x < 256; ++x) {
        const CCFRGBTriplet& entry = table_[tableIndexForCode(x, 8)];
        const uint64_t values[3] = {entry.red, entry.green, entry.blue};
        for (size_t channel = 0; channel < 3; ++channel)
            eightBitMap_[channel][x] = static_cast<uint8_t>(CCFIntegerMath::convertCodeDepth(values[channel], tableDepth_, 8));
    }
}

void CCFColorTransformer::correctRedValue(int* red, int* green, int* blue, int inputBitDepth) const
{
    if (!red || !green || !blue || inputBitDepth < 1 || inputBitDepth > 31 || table_.empty()) return;
    const auto depth = static_cast<uint64_t>(inputBitDepth);
    auto correct = [&](int* value, uint64_t CCFRGBTriplet::*component) {
        const uint64_t code = static_cast<uint64_t>(std::max(*value, 0));
        const uint64_t output = table_[tableIndexForCode(code, depth)].*component;
        *value = static_cast<int>(CCFIntegerMath::convertCodeDepth(output, tableDepth_, depth));
    };
    correct(red, &CCFRGBTriplet::red);
    correct(green, &CCFRGBTriplet::green);
    correct(blue, &CCFRGBTriplet::blue);
}

void CCFColorTransformer::correctARGBRow(const uint8_t* in, uint8_t* out, size_t width) const
{
    for (size_t i = 0; i < width; ++i, in += kBytesPerARGBPixel, out += kBytesPerARGBPixel) {
        out[1] = eightBitMap_[0][in[1]];
        out[2] = eightBitMap_[1][in[2]];
        out[3] = eightBitMap_[2][in[3]];
    }
}

void CCFColorTransformer::runRowRanges(size_t height, const std::function<void(size_t, size_t)>& rowRange) const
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
    if (width == 0 || height == 0) return;
    if (!holdsARGBPixels(source, width, height) || !holdsARGBPixels(destination, width, height)) {
        logf("Colour transform skipped: a {}x{} buffer does not hold 32-bit pixels", width, height);
        return;
    }
    source.lockBaseAddress(kPixelBufferLockReadOnly);
    destination.lockBaseAddress();
    const auto* in = static_cast<const uint8_t*>(source.baseAddress());
    auto* out = static_cast<uint8_t*>(destination.baseAddress());
    const size_t inStride = source.bytesPerRow();
    const size_t outStride = destination.bytesPerRow();
    runRowRanges(height, [&](size_t start, size_t end) {
        for (size_t y = start; y < end; ++y) correctARGBRow(in + y * inStride, out + y * outStride, width);
    });
    destination.unlockBaseAddress();
    source.unlockBaseAddress(kPixelBufferLockReadOnly);
}

void CCFColorTransformer::asynchronuslyTransformColorsInPixelBuffer(PixelBufferRef buffer,
                                                                    std::function<void()> completion) const
{
    transformationQueue_->async([self = shared_from_this(), buffer = std::move(buffer),
                                 completion = std::move(completion)] {
        if (buffer) self->transformColorsInPixelBuffer(*buffer);
        if (completion) completion();
    });
}

} // namespace pellix
