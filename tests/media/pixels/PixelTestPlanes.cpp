/*
 * Works out how many bytes and rows each plane of a picture needs, and connects finished planes to
 * a conversion essence. A test sizes its TestPlanes from the two shape functions, fills them, then
 * calls essenceOver. The essence stores bare pointers into those planes, so they must outlive it
 * and must not be resized while it is in use.
 */
#include "PixelTestPlanes.h"

namespace pellix::test {

std::vector<PlaneShape> sourceShapes(AVMPixelFormat f, uint64_t w, uint64_t h)
{
    // Subsampled sizes round up so that a partial group still gets a sample: width 1919 gives 960
    // at half and 480 at quarter resolution, and 3 rows give 2 chroma rows.
    const uint64_t cw2 = (w + 1) / 2, ch2 = (h + 1) / 2, cw4 = (w + 3) / 4;
    switch (f) {
    case kAVMPixelFormat_2vuy:
        return {{2 * w, h}};
    case kAVMPixelFormat_p442:
        return {{w, h}, {cw2, h}, {cw2, h}};
    case kAVMPixelFormat_y420:
        return {{w, h}, {cw2, ch2}, {cw2, ch2}};
    case kAVMPixelFormat_p411:
        return {{w, h}, {cw4, h}, {cw4, h}};
    // Samples take 2 bytes here, so the chroma width is rounded in samples first and then doubled.
    case kAVMPixelFormat_P210:
        return {{2 * w, h}, {2 * cw2, h}, {2 * cw2, h}};
    case kAVMPixelFormat_P410:
    case kAVMPixelFormat_p30g:
    case kAVMPixelFormat_r48p:
        return {{2 * w, h}, {2 * w, h}, {2 * w, h}};
    case kAVMPixelFormat_r55p:
    case kAVMPixelFormat_L555:
        return {{2 * w, h}};
    case kAVMPixelFormat_24RGB:
    case kAVMPixelFormat_24BG:
        return {{3 * w, h}};
    case kAVMPixelFormat_b48r:
        return {{6 * w, h}};
    case kAVMPixelFormat_BGRA:
        return {{4 * w, h}};
    // An unlisted format gets no planes rather than an error, so a new source format needs its own
    // case.
    default:
        return {};
    }
}

std::vector<PlaneShape> destinationShapes(AVMPixelFormat f, uint64_t w, uint64_t h)
{
    if (f == kAVMPixelFormat_420v || f == kAVMPixelFormat_420f) {
        return {{w, h}, {w, (h + 1) / 2}};
    }
    // Other formats are treated as one packed plane.
    return {{AVMPixelFormatBytesPerRow(f, w), h}};
}

bool isTenBit(AVMPixelFormat f)
{
    return f == kAVMPixelFormat_P210 || f == kAVMPixelFormat_P410 || f == kAVMPixelFormat_p30g;
}

AVMPixelConversionEssence essenceOver(const std::vector<TestPlane>& sources,
                                      std::vector<TestPlane>& destinations, uint64_t w, uint64_t h,
                                      bool destinationLineSizes)
{
    AVMPixelConversionEssence e;
    // Planes beyond the fixed slot count are left out, and unused slots keep their defaults.
    for (size_t i = 0; i < sources.size() && i < kAVMMaxPixelPlanes; ++i) {
        e.inputPlanes[i] = sources[i].base();
        e.inputLineSizes[i] = sources[i].lineSize();
        e.inputPlaneBytes[i] = sources[i].bytes();
    }
    for (size_t i = 0; i < destinations.size() && i < kAVMMaxPixelPlanes; ++i) {
        e.outputPlanes[i] = destinations[i].base();
        e.outputLineSizes[i] = destinations[i].lineSize();
        e.outputPlaneBytes[i] = destinations[i].bytes();
    }
    // The output line sizes are filled in either way; this flag says whether they are meant to be
    // used.
    e.hasOutputLineSizes = destinationLineSizes;
    e.imageWidth = w;
    e.imageHeight = h;
    return e;
}

} // namespace pellix::test
