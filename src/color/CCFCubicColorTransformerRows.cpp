// The cubic transformer's per-format row path and its bare blend.
#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "color/CCFCubicColorTransformer.h"
#include "color/CCFPixelFormatCorrection.h"
#include "media/pixels/AVMPixelConverter.h"

#include <cmath>

namespace pellix {

namespace {

// Configuring and the size check both read these entries, so the depth, byte count and worker of a
// format have to agree.
struct FormatRow {
    uint32_t pixelFormat;
    uint64_t sourceBitDepth;
    bool isYCbCr;
    size_t bytesPerPixel; // per pixel pair for 4:2:2
    void (CCFCubicColorTransformer::*worker)(uint8_t*, int, int) const;
};

constexpr FormatRow kFormatRows[] = {
        {32, 8, false, 4, &CCFCubicColorTransformer::argbTransformation},
        {fourCharCode("b64a"), 16, false, 8, &CCFCubicColorTransformer::argbTransformation},
        {fourCharCode("2vuy"), 8, true, 4, &CCFCubicColorTransformer::yuv422Transformation},
        {fourCharCode("v216"), 16, true, 8, &CCFCubicColorTransformer::yuv422Transformation},
        {fourCharCode("y416"), 16, true, 8, &CCFCubicColorTransformer::yuv4444Transformation},
};

// Null means that the format has no worker.
const FormatRow* formatRowFor(uint64_t pixelFormat)
{
    for (const FormatRow& row : kFormatRows) {
        if (row.pixelFormat == pixelFormat)
            return &row;
    }
    return nullptr;
}

// Bytes one row of width pixels of the format takes.
size_t rowBytesFor(const FormatRow& format, size_t width)
{
    // The worker tells the 4:2:2 formats apart. They store pixels in pairs and an odd width rounds
    // up: 5 pixels of '2vuy' take 3 * 4 = 12 bytes.
    const bool pairs = format.worker == &CCFCubicColorTransformer::yuv422Transformation;
    return (pairs ? (width + 1) / 2 : width) * format.bytesPerPixel;
}

} // namespace

// Shares positionOfCode and blend with correctRedValue but converts no depths. All input is read
// before output is written, so both may be the same array. Null pointers or missing tables leave
// output untouched.
void CCFCubicColorTransformer::interpolateRGBValues(const int* input, int* output) const
{
    if (!input || !output || !allNeededTablesHaveBeenConstructed())
        return;
    AxisPosition positions[3];
    for (size_t c = 0; c < 3; ++c)
        positions[c] = positionOfCode(static_cast<uint64_t>(std::max(input[c], 0)));
    double blended[3];
    blend(positions, blended);
    for (size_t c = 0; c < 3; ++c)
        output[c] = static_cast<int>(std::lround(blended[c]));
}

// Takes no lock itself: testTransform calls it while holding assistantMutex_, which cannot be
// locked twice by one thread. A direct call must therefore not overlap a running transform, whose
// workers read these fields.
void CCFCubicColorTransformer::configureAssistantWithPixelFormat(uint32_t pixelFormat, uint64_t imageWidth,
                                                                 uint64_t bytesPerRow)
{
    const FormatRow* format = formatRowFor(pixelFormat);
    // An unknown format counts as 8-bit here and gets neither conversions nor a worker.
    const uint64_t depth = format ? format->sourceBitDepth : 8;
    assistant_.pixelFormat = pixelFormat;
    assistant_.imageWidth = imageWidth;
    assistant_.bytesPerRow = bytesPerRow;
    // At 16 bits a row of 7680 bytes holds 7680 / 2 = 3840 components.
    assistant_.componentsPerRow = bytesPerRow / (depth / 8);
    assistant_.sourceBitDepth = depth;
    const bool yuv = format && format->isYCbCr;
    assistant_.yuvToRGBConversionMethod =
            yuv ? AVMPixelConverter::yuvToRGBConversionMethodForBitDepth(int64_t(depth)) : nullptr;
    assistant_.rgbToYUVConversionMethod =
            yuv ? AVMPixelConverter::rgbToYUVConversionMethodForBitDepth(int64_t(depth)) : nullptr;
    squaredDimensions_ = int64_t(faceLength_ * faceLength_);
    conversionMethodCallBlock_ = format ? format->worker : nullptr;
}

void CCFCubicColorTransformer::testTransform(PixelBuffer& buffer)
{
    // Held for the whole run, because the workers take width, stride and depth from assistant_ and
    // another buffer could change them.
    std::lock_guard lock(assistantMutex_);
    const uint32_t pixelFormat = buffer.pixelFormatType();
    // A fresh assistant holds kUnset, which no 32-bit format code equals, so the first buffer
    // configures it.
    if (pixelFormat != assistant_.pixelFormat || buffer.width() != assistant_.imageWidth ||
        buffer.bytesPerRow() != assistant_.bytesPerRow)
        configureAssistantWithPixelFormat(pixelFormat, buffer.width(), buffer.bytesPerRow());
    const FormatRow* format = formatRowFor(pixelFormat);
    if (!conversionMethodCallBlock_ || !format || !allNeededTablesHaveBeenConstructed()) {
        logf("Colour transform skipped: pixel format 0x{:08X} has no row path", pixelFormat);
        return;
    }
    // The workers check neither width nor stride, so a row must hold all its pixels here. They
    // count rows in int, hence the limit on the height.
    if (buffer.baseAddress() == nullptr || buffer.bytesPerRow() < rowBytesFor(*format, buffer.width()) ||
        buffer.heightOfPlane(0) < buffer.height() || buffer.height() > size_t(INT32_MAX)) {
        logf("Colour transform skipped: a {}x{} buffer is too small for its format", buffer.width(),
             buffer.height());
        return;
    }
    // The early returns all come before this lock, so none of them leaves the buffer locked.
    buffer.lockBaseAddress();
    (this->*conversionMethodCallBlock_)(static_cast<uint8_t*>(buffer.baseAddress()), 0, int(buffer.height()));
    buffer.unlockBaseAddress();
}

// Rows are found by the configured stride, so padding at a row's end is stepped over. An endRow at
// or below firstRow does nothing.
void CCFCubicColorTransformer::forEachRow(uint8_t* baseAddress, int firstRow, int endRow,
                                          const std::function<void(uint8_t*)>& rowWorker) const
{
    // A negative row would turn into a huge offset once cast to size_t.
    if (baseAddress == nullptr || firstRow < 0)
        return;
    for (int row = firstRow; row < endRow; ++row)
        rowWorker(baseAddress + size_t(row) * assistant_.bytesPerRow);
}

// Serves both ARGB depths; the configured depth decides between the 16-bit big-endian walk and the
// byte tables.
void CCFCubicColorTransformer::argbTransformation(uint8_t* baseAddress, int firstRow, int endRow) const
{
    const size_t width = assistant_.imageWidth;
    if (assistant_.sourceBitDepth == 16) {
        forEachRow(baseAddress, firstRow, endRow,
                   [&](uint8_t* row) { CCFPixelFormatCorrection::correctARGB64Row(*this, row, width); });
        return;
    }
    // Input and output are the same row, which works because each pixel is read before it is
    // written.
    forEachRow(baseAddress, firstRow, endRow, [&](uint8_t* row) { correctARGBRow(row, row, width); });
}

void CCFCubicColorTransformer::yuv4444Transformation(uint8_t* baseAddress, int firstRow, int endRow) const
{
    const size_t width = assistant_.imageWidth;
    forEachRow(baseAddress, firstRow, endRow,
               [&](uint8_t* row) { CCFPixelFormatCorrection::correctYUV4444Row(*this, row, width); });
}

// The width stays in pixels; the row method rounds it up to pairs itself.
void CCFCubicColorTransformer::yuv422Transformation(uint8_t* baseAddress, int firstRow, int endRow) const
{
    const size_t width = assistant_.imageWidth;
    const int depth = int(assistant_.sourceBitDepth);
    forEachRow(baseAddress, firstRow, endRow,
               [&](uint8_t* row) { CCFPixelFormatCorrection::correctYUV422Row(*this, row, width, depth); });
}

} // namespace pellix
