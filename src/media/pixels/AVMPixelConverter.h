// Connects a decoder's pixel layout to the layout presentation wants: the format queries, the
// registry lookups, and converter objects that choose one conversion for a pair of formats.
#pragma once

#include "base/Dictionary.h"
#include "media/pixels/AVMColorArithmetic.h"
#include "media/pixels/AVMPixelConversionEssence.h"
#include "media/pixels/AVMPixelConversionRegistry.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMRatio.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class AVMImage;

// Plane geometry of a bi-planar image: widths, heights and bytes per row (luma plane first).
struct AVMPlanarImageData {
    std::vector<int64_t> widths;
    std::vector<int64_t> heights;
    std::vector<int64_t> bytesPerRow;
};

class AVMPixelConverter {
public:
    AVMPixelConverter() = default;

    // Format queries.
    static std::vector<AVMPixelFormat> allPixelFormats();
    static uint64_t paddingBitsForPixelFormat(AVMPixelFormat format);
    static AVMPixelFormat pixelFormatFromFourCharCodeDefinition(uint32_t fourCC);
    static uint32_t pixelFormatDefinitionForPixelFormat(AVMPixelFormat format);
    static uint32_t coreVideoPixelFormatForPixelFormat(AVMPixelFormat format);
    static bool coreVideoNativelySupportsOutputFormat(uint32_t fourCC);
    // Calls completion once, synchronously: with the geometry for a bi-planar 4:2:0 word, with
    // nothing for every other word.
    static void imageCreationDataForPlanarPixelFormat(
            AVMPixelFormat format, double width, double height,
            const std::function<void(const std::optional<AVMPlanarImageData>&)>& completion);
    static AVMColorTripletFunction rgbToYUVConversionMethodForBitDepth(int64_t depth);
    static AVMColorTripletFunction yuvToRGBConversionMethodForBitDepth(int64_t depth);
    // Bytes per pixel as the table gives it (numerator over denominator).
    static AVMRatio bytesPerPixelsForPixelFormat(AVMPixelFormat format);
    // width x numerator / denominator, truncated; 0 for a word without a denominator.
    static uint64_t bytesPerImageRowForPixelFormat(AVMPixelFormat format, uint64_t width);
    static uint64_t numberOfDataPlanesInPixelFormat(AVMPixelFormat format);

    // Registry lookups.
    static std::optional<AVMPixelFormatConversionMethods>
    conversionMethodsDictionaryForPixelFormat(AVMPixelFormat format);
    // Output-list order, duplicates kept; nothing when either format has no entry.
    static std::optional<AVMPixelConversionMethodList>
    intersectionOfInputMethodsForPixelFormat(AVMPixelFormat input, AVMPixelFormat output);
    static AVMPixelConversionMethodList gpuAcceleratedConversionMethods();
    static AVMPixelConversionMethodList
    gpuAcceleratedConversionMethodsInList(const AVMPixelConversionMethodList& list);
    static AVMPixelConversionMethodList
    nonGPUAccleratedConversionMethodsInList(const AVMPixelConversionMethodList& list);
    static AVMPixelConversionMethodList gpuConversionMethodsInList(const AVMPixelConversionMethodList& list);
    static AVMPixelConversionEssence essenceFromInputPlanes(std::initializer_list<const uint8_t*> inputPlanes,
                                                            std::initializer_list<uint64_t> inputLineSizes,
                                                            std::initializer_list<uint8_t*> outputPlanes,
                                                            std::initializer_list<uint64_t> outputLineSizes,
                                                            int64_t width, uint64_t height,
                                                            uint64_t bytesPerPixel);

    // A converter for the pair; never null. Its conversionMethod is null when nothing fits. With
    // GPU use, a GPU function is preferred; otherwise the first CPU function of the output list.
    static std::shared_ptr<AVMPixelConverter>
    pixelConverterWithInputPixelFormat(AVMPixelFormat input, AVMPixelFormat output,
                                       bool useGPUAcceleration = true);

    AVMPixelConversionMethod conversionMethod() const { return conversionMethod_; }
    void setConversionMethod(AVMPixelConversionMethod method) { conversionMethod_ = method; }
    AVMPixelFormat inputPixelFormat() const { return inputPixelFormat_; }
    void setInputPixelFormat(AVMPixelFormat format) { inputPixelFormat_ = format; }
    AVMPixelFormat outputPixelFormat() const { return outputPixelFormat_; }
    void setOutputPixelFormat(AVMPixelFormat format) { outputPixelFormat_ = format; }
    const std::optional<Dictionary>& converionInfo() const { return converionInfo_; }
    void setConverionInfo(std::optional<Dictionary> info) { converionInfo_ = std::move(info); }
    std::optional<AVMPixelConversionMethodList> allRelevantConversionMethods() const;
    void setAllRelevantConversionMethods(std::optional<AVMPixelConversionMethodList> methods);

    // Stores "imageWidth" and "imageHeight" in converionInfo while it exists.
    void addDimensionsToTheConversionInfoDictionary(double width, double height);

    // A new image in the output format's platform type holding the converted picture; nullptr when
    // there is no function, no image can be made, or the function could not convert the sources.
    std::shared_ptr<AVMImage>
    coreVideoCapableImageFromSourceDataPlanes(const std::vector<AVMPixelPlaneRef>& sources, double width,
                                              double height) const;

    // Runs the chosen function from the source planes into the destination planes (destination
    // rows at their natural size). False when there is no function or it could not convert.
    bool convert(std::initializer_list<AVMPixelPlaneRef> sources,
                 std::initializer_list<AVMMutablePixelPlaneRef> destinations, uint64_t width,
                 uint64_t height) const;

private:
    AVMPixelConversionMethod conversionMethod_ = nullptr;
    AVMPixelFormat inputPixelFormat_ = 0;
    AVMPixelFormat outputPixelFormat_ = 0;
    std::optional<Dictionary> converionInfo_;
    mutable std::mutex methodsMutex_;
    std::optional<AVMPixelConversionMethodList> allRelevantConversionMethods_;
};

} // namespace pellix
