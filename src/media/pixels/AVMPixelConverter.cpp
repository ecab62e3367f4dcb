/*
 * Picks a conversion function for a pair of pixel formats and runs it on picture planes. The
 * factory intersects the registry lists of both formats, prefers a GPU function if asked to, and
 * stores its choice in the converter. The two conversion calls then wrap the planes in an essence
 * and pass it to that function, one writing into a new image and the other into the caller's
 * memory. A converter without a function is still returned, and its conversions fail. Only the
 * candidate list is guarded by a mutex. The remaining static methods answer questions about
 * formats, mostly from the format tables.
 */
#include "media/pixels/AVMPixelConverter.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"

#include <algorithm>
#include <cmath>

namespace pellix {
namespace {

// Compares function addresses with the fixed GPU list, a linear search that is cheap at this
// length.
bool isGPUMethod(AVMPixelConversionMethod m)
{
    const auto& gpu = AVMGPUAcceleratedConversionMethods();
    return std::find(gpu.begin(), gpu.end(), m) != gpu.end();
}

// Keeps the order of the list, which matters because the factory takes the front element as its
// choice.
AVMPixelConversionMethodList filtered(const AVMPixelConversionMethodList& list, bool gpu)
{
    AVMPixelConversionMethodList out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                 [gpu](AVMPixelConversionMethod m) { return isGPUMethod(m) == gpu; });
    return out;
}

// Halves go away from zero, so 2.5 gives 3. The value must be finite and fit in 64 bits, because
// the cast is undefined otherwise.
int64_t roundHalfAway(double v)
{
    return int64_t(std::round(v));
}

} // namespace

std::vector<AVMPixelFormat> AVMPixelConverter::allPixelFormats()
{
    return {kAVMAllPixelFormats.begin(), kAVMAllPixelFormats.end()};
}

// The answer is zero for each format word, known or not.
uint64_t AVMPixelConverter::paddingBitsForPixelFormat(AVMPixelFormat)
{
    return 0;
}

AVMPixelFormat AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(uint32_t fourCC)
{
    return AVMPixelFormatFromFourCC(fourCC);
}

uint32_t AVMPixelConverter::pixelFormatDefinitionForPixelFormat(AVMPixelFormat format)
{
    return AVMPixelFormatFourCC(format);
}

// This is the code that new images are created with, looked up separately from the definition code
// above.
uint32_t AVMPixelConverter::coreVideoPixelFormatForPixelFormat(AVMPixelFormat format)
{
    return AVMPlatformFourCCForPixelFormat(format);
}

// Takes a four-character code, not a format word; the two must not be mixed.
bool AVMPixelConverter::coreVideoNativelySupportsOutputFormat(uint32_t fourCC)
{
    return fourCC == kAVMFourCC_32ARGB || fourCC == kAVMFourCC_2vuy || fourCC == kAVMFourCC_b64a ||
           fourCC == kAVMFourCC_v408;
}

// The completion runs before this method returns, once, with the plane sizes or with nothing.
void AVMPixelConverter::imageCreationDataForPlanarPixelFormat(
        AVMPixelFormat format, double width, double height,
        const std::function<void(const std::optional<AVMPlanarImageData>&)>& completion)
{
    // Calling an empty std::function would throw.
    if (!completion) {
        return;
    }
    // '420v' and '420f' differ only in bit 4.
    if ((format | 0x10) != kAVMPixelFormat_420v || !std::isfinite(width) || !std::isfinite(height)) {
        // Infinite and NaN sizes end here too, since casting them to an integer below would be
        // undefined.
        completion(std::nullopt);
        return;
    }
    AVMPlanarImageData data;
    // For 1920 x 1080 the planes are 1920 x 1080 luma samples and 960 x 540 chroma pairs. An odd
    // width of 5 gives 3 pairs, so the last column keeps its chroma.
    data.widths = {int64_t(width), roundHalfAway(width * 0.5)};
    data.heights = {int64_t(height), roundHalfAway(height * 0.5)};
    // A chroma pair is two bytes, so 960 pairs need 1920 bytes, the same as the luma row.
    data.bytesPerRow = {int64_t(width), roundHalfAway(width)};
    completion(data);
}

// Any depth other than 16, 10 included, gets the 8-bit function.
AVMColorTripletFunction AVMPixelConverter::rgbToYUVConversionMethodForBitDepth(int64_t depth)
{
    return depth == 16 ? SixteenBit_RGB_To_SixteenBit_YUV : EightBitRGB_ToEightBitYUV_HQ;
}

AVMColorTripletFunction AVMPixelConverter::yuvToRGBConversionMethodForBitDepth(int64_t depth)
{
    return depth == 16 ? SixteenBit_YUV444toSixteenBit_RGB : EightBitYUV_To_EightBitRGB_HQ;
}

// Kept as a fraction so that a size that is not a whole number of bytes is not rounded.
AVMRatio AVMPixelConverter::bytesPerPixelsForPixelFormat(AVMPixelFormat format)
{
    return {AVMPixelFormatBytesPerPixelNumerator(format), AVMPixelFormatBytesPerPixelDenominator(format)};
}

uint64_t AVMPixelConverter::bytesPerImageRowForPixelFormat(AVMPixelFormat format, uint64_t width)
{
    return AVMPixelFormatBytesPerRow(format, width);
}

uint64_t AVMPixelConverter::numberOfDataPlanesInPixelFormat(AVMPixelFormat format)
{
    return AVMPixelFormatPlaneCount(format);
}

std::optional<AVMPixelFormatConversionMethods>
AVMPixelConverter::conversionMethodsDictionaryForPixelFormat(AVMPixelFormat format)
{
    return AVMPixelConversionRegistryEntry(format);
}

// Nothing means that a format has no entry; an empty list means that both have one but share no
// method. The outer loop runs over the output list, so its order decides: output A, B, C with
// input C, A gives A, C.
std::optional<AVMPixelConversionMethodList>
AVMPixelConverter::intersectionOfInputMethodsForPixelFormat(AVMPixelFormat input, AVMPixelFormat output)
{
    const auto in = AVMPixelConversionRegistryEntry(input);
    const auto out = AVMPixelConversionRegistryEntry(output);
    if (!in || !out) {
        return std::nullopt;
    }
    AVMPixelConversionMethodList result;
    for (AVMPixelConversionMethod o : out->outputMethods) {
        for (AVMPixelConversionMethod i : in->inputMethods) {
            if (i == o) {
                result.push_back(o);
            }
        }
    }
    return result;
}

AVMPixelConversionMethodList AVMPixelConverter::gpuAcceleratedConversionMethods()
{
    return AVMGPUAcceleratedConversionMethods();
}

AVMPixelConversionMethodList
AVMPixelConverter::gpuAcceleratedConversionMethodsInList(const AVMPixelConversionMethodList& list)
{
    return filtered(list, true);
}

// The complement of the GPU filter: each method of the list lands in exactly one of the two
// results.
AVMPixelConversionMethodList
AVMPixelConverter::nonGPUAccleratedConversionMethodsInList(const AVMPixelConversionMethodList& list)
{
    return filtered(list, false);
}

// Gives the same result as gpuAcceleratedConversionMethodsInList.
AVMPixelConversionMethodList
AVMPixelConverter::gpuConversionMethodsInList(const AVMPixelConversionMethodList& list)
{
    return filtered(list, true);
}

// The width must not be negative, as the cast to unsigned would turn -1 into the largest 64-bit
// value.
AVMPixelConversionEssence AVMPixelConverter::essenceFromInputPlanes(
        std::initializer_list<const uint8_t*> inputPlanes, std::initializer_list<uint64_t> inputLineSizes,
        std::initializer_list<uint8_t*> outputPlanes, std::initializer_list<uint64_t> outputLineSizes,
        int64_t width, uint64_t height, uint64_t bytesPerPixel)
{
    return AVMPixelConversionEssenceMake(inputPlanes, inputLineSizes, outputPlanes, outputLineSizes,
                                         uint64_t(width), height, bytesPerPixel);
}

// Never returns null. When no method fits, the converter has a null method and its conversions
// fail, so callers learn of it there.
std::shared_ptr<AVMPixelConverter>
AVMPixelConverter::pixelConverterWithInputPixelFormat(AVMPixelFormat input, AVMPixelFormat output,
                                                      bool useGPUAcceleration)
{
    auto converter = std::make_shared<AVMPixelConverter>();
    const auto candidates = intersectionOfInputMethodsForPixelFormat(input, output);
    AVMPixelConversionMethod choice = nullptr;
    if (candidates && !candidates->empty()) {
        if (useGPUAcceleration) {
            const auto gpu = gpuAcceleratedConversionMethodsInList(*candidates);
            if (!gpu.empty() && gpu.front() != nullptr) {
                choice = gpu.front();
            }
        }
        // Reached without a GPU request or when the pair has no GPU method. If only GPU methods
        // fit and none was asked for, the choice stays null.
        if (choice == nullptr) {
            const auto cpu = nonGPUAccleratedConversionMethodsInList(*candidates);
            choice = cpu.empty() ? nullptr : cpu.front();
        }
    }
    converter->setAllRelevantConversionMethods(candidates);
    converter->conversionMethod_ = choice;
    converter->inputPixelFormat_ = input;
    converter->outputPixelFormat_ = output;
    return converter;
}

// Returns a copy made under the lock, so the caller can walk it while another thread sets a new
// list.
std::optional<AVMPixelConversionMethodList> AVMPixelConverter::allRelevantConversionMethods() const
{
    std::lock_guard lock(methodsMutex_);
    return allRelevantConversionMethods_;
}

// Replacing the list does not change the method already chosen.
void AVMPixelConverter::setAllRelevantConversionMethods(std::optional<AVMPixelConversionMethodList> methods)
{
    std::lock_guard lock(methodsMutex_);
    allRelevantConversionMethods_ = std::move(methods);
}

// Without an info dictionary the sizes are dropped.
void AVMPixelConverter::addDimensionsToTheConversionInfoDictionary(double width, double height)
{
    if (converionInfo_) {
        converionInfo_->set("imageWidth", Value(width));
        converionInfo_->set("imageHeight", Value(height));
    }
}

std::shared_ptr<AVMImage>
AVMPixelConverter::coreVideoCapableImageFromSourceDataPlanes(const std::vector<AVMPixelPlaneRef>& sources,
                                                             double width, double height) const
{
    if (conversionMethod_ == nullptr) {
        return nullptr;
    }
    // Written as a negated range so that NaN, which fails each comparison, is refused as well. The
    // upper bound is two to the power of 31.
    if (!(width >= 1.0 && width < 2147483648.0 && height >= 1.0 && height < 2147483648.0)) {
        logf("pixel converter: no image of {} x {}", width, height);
        return nullptr;
    }
    // Fractions are cut off: 1920.7 becomes 1920. The check above keeps both values at 1 or more.
    const auto w = uint64_t(width), h = uint64_t(height);
    auto image = AVMImage::imageWithWidth(w, h, coreVideoPixelFormatForPixelFormat(outputPixelFormat_));
    if (!image || !image->pixelBuffer()) {
        return nullptr;
    }
    AVMPixelConversionEssence essence;
    // Sources beyond the plane limit are ignored, and slots without a source keep their default
    // values.
    for (size_t i = 0; i < sources.size() && i < kAVMMaxPixelPlanes; ++i) {
        essence.inputPlanes[i] = sources[i].base;
        essence.inputLineSizes[i] = sources[i].lineSize;
        essence.inputPlaneBytes[i] = sources[i].bytes;
    }
    // The image's own row steps, so that padded rows are honoured.
    const auto& planes = image->pixelBuffer()->planes();
    for (size_t i = 0; i < planes.size() && i < kAVMMaxPixelPlanes; ++i) {
        essence.outputPlanes[i] = static_cast<uint8_t*>(planes[i].baseAddress);
        essence.outputLineSizes[i] = planes[i].bytesPerRow;
        // The size counts row padding: 1080 rows with a step of 7744 bytes give 8363520, even if
        // only 7680 bytes of each row hold pixels.
        essence.outputPlaneBytes[i] = planes[i].bytesPerRow * planes[i].height;
    }
    essence.hasOutputLineSizes = true;
    essence.imageWidth = w;
    essence.imageHeight = h;
    // On failure the local pointer is the last one held here, so a partly written image is not
    // handed out.
    return conversionMethod_(&essence, 1, nullptr) ? image : nullptr;
}

// Writes straight into the caller's planes. The sizes are not checked here, so the plane checks of
// the chosen method are what keeps it within them, and false can mean either no method or a
// refusal by it.
bool AVMPixelConverter::convert(std::initializer_list<AVMPixelPlaneRef> sources,
                                std::initializer_list<AVMMutablePixelPlaneRef> destinations, uint64_t width,
                                uint64_t height) const
{
    if (conversionMethod_ == nullptr) {
        return false;
    }
    AVMPixelConversionEssence essence =
            AVMPixelConversionEssenceFromPlanes(sources, destinations, false, width, height);
    return conversionMethod_(&essence, 1, nullptr);
}

} // namespace pellix
