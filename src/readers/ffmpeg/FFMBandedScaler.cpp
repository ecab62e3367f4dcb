/*
 * Splits a same-size pixel format conversion into bands of rows that can run in parallel. The
 * factory fixes all that depends on formats and size: the row shift of each plane, the band edges,
 * and either one direct row conversion shared by the bands or a scaler context for each. A
 * conversion then only moves the plane pointers to each band's first row, so the planes passed in
 * must match the formats and size given at creation. One failed band fails the picture, though
 * other bands may already have written their rows.
 */
#include "readers/ffmpeg/FFMBandedScaler.h"

#include "base/ParallelFor.h"
#include "media/pixels/AVMPixelConversions.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <thread>

namespace pellix {

namespace {

// Pictures smaller than this are converted in one band; no band is thinner than kMinimumBandRows.
constexpr int64_t kMinimumPixelsForBands = 256 * 256;
constexpr int kMinimumBandRows = 64;

// Rows per plane row for each plane of the format (chroma planes of subsampled formats).
bool rowShifts(int format, int shifts[4])
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (!descriptor) {
        return false;
    }
    const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(format));
    for (int p = 0; p < 4; ++p) {
        // Only chroma planes can have fewer rows than the picture: 4:2:0 gives {0, 1, 1, 0} with
        // three planes and {0, 1, 0, 0} with two, and packed UYVY gives all zeros.
        shifts[p] =
                (planes > 2 && (p == 1 || p == 2)) || (planes == 2 && p == 1) ? descriptor->log2_chroma_h : 0;
    }
    return true;
}

// The row conversion of the project's own for a pair libswscale only has its slow general path
// for; null for every other pair (and for odd widths, whose last pixel it would leave unwritten).
AVMPixelConversionMethod directConversionFor(int inputFormat, int outputFormat, int width)
{
    if (inputFormat == AV_PIX_FMT_YUV420P10LE && outputFormat == AV_PIX_FMT_UYVY422 && width % 2 == 0) {
        return YUV420_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<FFMBandedScaler> FFMBandedScaler::make(int inputFormat, int outputFormat, int width,
                                                       int height, int flags)
{
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    std::unique_ptr<FFMBandedScaler> scaler(new FFMBandedScaler());
    scaler->direct_ = directConversionFor(inputFormat, outputFormat, width);
    scaler->width_ = width;
    if (!rowShifts(inputFormat, scaler->inputRowShift_) ||
        !rowShifts(outputFormat, scaler->outputRowShift_)) {
        return nullptr;
    }
    // Band edges fall on whole rows of every subsampled plane.
    int unit = 2;
    for (int p = 0; p < 4; ++p) {
        unit = std::max({unit, 1 << scaler->inputRowShift_[p], 1 << scaler->outputRowShift_[p]});
    }
    size_t count = 1;
    if (int64_t(width) * height >= kMinimumPixelsForBands) {
        // hardware_concurrency may return 0, and a wide picture under 64 rows makes height /
        // kMinimumBandRows 0. Both are raised to 1, which keeps the clamp range valid and the
        // division below defined.
        count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                   std::max<size_t>(1, size_t(height / kMinimumBandRows)));
    }
    // Rounded up to the unit, so the last band takes what is left. With 1080 rows, 8 threads and a
    // unit of 2, 1080 / 8 = 135 becomes 136: seven bands of 136 rows and one of 128.
    const int rowsPerBand = (height / int(count) + unit - 1) / unit * unit;
    for (int first = 0; first < height; first += rowsPerBand) {
        const int rows = std::min(rowsPerBand, height - first);
        if (scaler->direct_) {
            scaler->bands_.push_back({first, rows, nullptr});
            continue;
        }
        // Each band is a picture of its own to libswscale, as high going in as coming out. A
        // context holds working state and cannot serve two threads at once, hence one per band.
        FFMScaleContextPtr context(sws_getContext(width, rows, static_cast<AVPixelFormat>(inputFormat), width,
                                                  rows, static_cast<AVPixelFormat>(outputFormat), flags,
                                                  nullptr, nullptr, nullptr));
        if (!context) {
            return nullptr;
        }
        scaler->bands_.push_back({first, rows, std::move(context)});
    }
    return scaler;
}

bool FFMBandedScaler::scale(const uint8_t* const input[], const int inputStride[], uint8_t* const output[],
                            const int outputStride[]) const
{
    // One char per band, not vector<bool>, whose packed bits would have different threads writing
    // to the same byte.
    std::vector<char> done(bands_.size(), 0);
    auto run = [&](size_t index) {
        const Band& band = bands_[index];
        done[index] = direct_ ? convertBandDirectly(band, input, inputStride, output, outputStride)
                              : scaleBand(band, input, inputStride, output, outputStride);
    };
    if (bands_.size() == 1) {
        run(0);
    } else {
        parallelFor(bands_.size(), run);
    }
    return std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; });
}

bool FFMBandedScaler::scaleBand(const Band& band, const uint8_t* const input[], const int inputStride[],
                                uint8_t* const output[], const int outputStride[]) const
{
    const uint8_t* in[4] = {};
    uint8_t* out[4] = {};
    for (int p = 0; p < 4; ++p) {
        if (input[p]) {
            in[p] = input[p] + ptrdiff_t(band.firstRow >> inputRowShift_[p]) * inputStride[p];
        }
        if (output[p]) {
            out[p] = output[p] + ptrdiff_t(band.firstRow >> outputRowShift_[p]) * outputStride[p];
        }
    }
    // The slice starts at row 0 because the pointers already stand at the band. The result is the
    // number of rows written, negative on error.
    return sws_scale(band.scaler.get(), in, inputStride, 0, band.rows, out, outputStride) > 0;
}

bool FFMBandedScaler::convertBandDirectly(const Band& band, const uint8_t* const input[],
                                          const int inputStride[], uint8_t* const output[],
                                          const int outputStride[]) const
{
    // Three planes in, one packed plane out; each plane's extent is the rows of the band.
    AVMPixelConversionEssence essence;
    for (int p = 0; p < 3; ++p) {
        // Strides become unsigned below, so a negative one (rows stored bottom-up) is refused
        // here, while scaleBand passes it on.
        if (!input[p] || inputStride[p] <= 0) {
            return false;
        }
        const int shift = inputRowShift_[p];
        // The end is rounded up so that an odd last row keeps its chroma: 5 rows from row 0 with
        // shift 1 give (5 + 1) >> 1 = 3 plane rows.
        const int rows = ((band.firstRow + band.rows + (1 << shift) - 1) >> shift) - (band.firstRow >> shift);
        essence.inputPlanes[p] = input[p] + ptrdiff_t(band.firstRow >> shift) * inputStride[p];
        essence.inputLineSizes[p] = uint64_t(inputStride[p]);
        essence.inputPlaneBytes[p] = uint64_t(rows) * uint64_t(inputStride[p]);
    }
    if (!output[0] || outputStride[0] <= 0) {
        return false;
    }
    essence.outputPlanes[0] = output[0] + ptrdiff_t(band.firstRow) * outputStride[0];
    essence.outputLineSizes[0] = uint64_t(outputStride[0]);
    essence.outputPlaneBytes[0] = uint64_t(band.rows) * uint64_t(outputStride[0]);
    essence.hasOutputLineSizes = true;
    essence.imageWidth = uint64_t(width_);
    essence.imageHeight = uint64_t(band.rows);
    return direct_(&essence, 0, nullptr);
}

} // namespace pellix
