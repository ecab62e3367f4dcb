/*
 * Checks how a converter chooses its conversion function for a pair of pixel formats, and what
 * callers get when it is used. The candidates are the functions that the lists of the input and
 * the output format have in common; the GPU flag then decides which of them is preferred, and
 * convert() and the image call work through that choice. The tests move from the selection and the
 * list filters to the optional info dictionary and real conversions. Throughout, a conversion that
 * cannot be done has to end in a null or false result.
 */
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/image/AVMImage.h"

#include "PixelTestPlanes.h"
#include "base/Log.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::TestPlane;

// Expected outcome for one format pair. The candidate count is the length of the common list, so a
// function listed twice counts twice.
struct Choice {
    AVMPixelFormat in, out;
    AVMPixelConversionMethod withGPU, withoutGPU;
    size_t candidates;
};

TEST(AVMPixelConverter, ChoosesGPUFirstWhenAskedElseFirstCPUFunctionOfTheOutputList)
{
    // Where both columns name the same function, asking for the GPU falls back to the CPU choice.
    // 'P410' to ARGB shows the difference: of four candidates, the GPU converter takes the 2D one
    // and the other takes the multi-core one.
    const Choice choices[] = {
            {kAVMPixelFormat_2vuy, kAVMPixelFormat_420v, Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar,
             Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar, 3},
            {kAVMPixelFormat_p442, kAVMPixelFormat_2vuy, Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2,
             Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2, 2},
            {kAVMPixelFormat_p442, kAVMPixelFormat_32ARGB,
             YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
             YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved, 2},
            {kAVMPixelFormat_y420, kAVMPixelFormat_2vuy, YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2,
             YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2, 2},
            {kAVMPixelFormat_y420, kAVMPixelFormat_32ARGB, YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
             YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved, 2},
            {kAVMPixelFormat_p411, kAVMPixelFormat_32ARGB,
             YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
             YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved, 2},
            {kAVMPixelFormat_P210, kAVMPixelFormat_2vuy,
             YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2,
             YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2, 2},
            {kAVMPixelFormat_P210, kAVMPixelFormat_v216, YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved,
             YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved, 2},
            {kAVMPixelFormat_P410, kAVMPixelFormat_32ARGB,
             YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
             YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_MultiCore, 4},
            {kAVMPixelFormat_24RGB, kAVMPixelFormat_32ARGB,
             RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU,
             RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved, 2},
            {kAVMPixelFormat_r48p, kAVMPixelFormat_32ARGB, RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
             RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved, 4},
            {kAVMPixelFormat_BGRA, kAVMPixelFormat_2vuy, BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved,
             BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved, 1},
            {kAVMPixelFormat_y420, kAVMPixelFormat_420f, YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar,
             YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar, 1},
    };
    for (const Choice& c : choices) {
        const auto gpu = AVMPixelConverter::pixelConverterWithInputPixelFormat(c.in, c.out, true);
        const auto cpu = AVMPixelConverter::pixelConverterWithInputPixelFormat(c.in, c.out, false);
        // Functions are compared by address, so a different function with identical output would
        // still fail. This pins the selection order, not just the result.
        EXPECT_EQ(gpu->conversionMethod(), c.withGPU) << std::hex << c.in << " -> " << c.out;
        EXPECT_EQ(cpu->conversionMethod(), c.withoutGPU) << std::hex << c.in << " -> " << c.out;
        // The optional is dereferenced on the next line, so a missing list has to stop the test
        // here.
        ASSERT_TRUE(gpu->allRelevantConversionMethods().has_value());
        EXPECT_EQ(gpu->allRelevantConversionMethods()->size(), c.candidates);
        EXPECT_EQ(gpu->inputPixelFormat(), c.in);
        EXPECT_EQ(gpu->outputPixelFormat(), c.out);
    }
    // The common list is not a set: a function registered twice for this pair appears twice, which
    // is why the table above expects two candidates for it.
    const auto twice = AVMPixelConverter::intersectionOfInputMethodsForPixelFormat(kAVMPixelFormat_P210,
                                                                                   kAVMPixelFormat_v216);
    ASSERT_TRUE(twice && twice->size() == 2);
    EXPECT_EQ((*twice)[0], (*twice)[1]);
}

TEST(AVMPixelConverter, PairsWithoutAFunction)
{
    // No entry for the input: nothing at all.
    const auto r10k = AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_R10k,
                                                                            kAVMPixelFormat_32ARGB);
    // An unknown input format gives no dictionary at all, so the candidate list is absent. That is
    // a different answer from the empty list expected below, and callers have to handle both.
    EXPECT_FALSE(
            AVMPixelConverter::conversionMethodsDictionaryForPixelFormat(kAVMPixelFormat_R10k).has_value());
    EXPECT_FALSE(r10k->allRelevantConversionMethods().has_value());
    EXPECT_EQ(r10k->conversionMethod(), nullptr);
    // Both entries, nothing in common: an empty list.
    const auto argb = AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_32ARGB,
                                                                            kAVMPixelFormat_2vuy);
    ASSERT_TRUE(argb->allRelevantConversionMethods().has_value());
    EXPECT_TRUE(argb->allRelevantConversionMethods()->empty());
    EXPECT_EQ(argb->conversionMethod(), nullptr);
    // With no method chosen, convert() must return false and not call through the null pointer.
    EXPECT_FALSE(argb->convert({}, {}, 4, 4));
    // Formats that are never written.
    for (AVMPixelFormat out :
         {kAVMPixelFormat_y420, kAVMPixelFormat_24RGB, kAVMPixelFormat_BGRA, kAVMPixelFormat_P410}) {
        // Tries each listed input format against these outputs, so registering a function that
        // writes one of them makes this test fail.
        for (AVMPixelFormat in : AVMPixelConverter::allPixelFormats()) {
            EXPECT_EQ(AVMPixelConverter::pixelConverterWithInputPixelFormat(in, out)->conversionMethod(),
                      nullptr);
        }
    }
}

TEST(AVMPixelConverter, GPUListFilters)
{
    // One CPU function comes first and two GPU functions follow, so the filters have to skip an
    // entry as well as keep some.
    const AVMPixelConversionMethodList mixed = {YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved,
                                                YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
                                                RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU};
    // The exact count has to be raised here whenever a GPU function is added to the converter's
    // list.
    EXPECT_EQ(AVMPixelConverter::gpuAcceleratedConversionMethods().size(), 8U);
    // The filter keeps the order of the list it is given, which matters because the choice of a
    // method depends on that order.
    EXPECT_EQ(AVMPixelConverter::gpuAcceleratedConversionMethodsInList(mixed),
              (AVMPixelConversionMethodList{mixed[1], mixed[2]}));
    EXPECT_EQ(AVMPixelConverter::gpuConversionMethodsInList(mixed),
              AVMPixelConverter::gpuAcceleratedConversionMethodsInList(mixed));
    // The filters are complements: an entry of the mixed list lands in exactly one of the two
    // results.
    EXPECT_EQ(AVMPixelConverter::nonGPUAccleratedConversionMethodsInList(mixed),
              (AVMPixelConversionMethodList{mixed[0]}));
}

TEST(AVMPixelConverter, ConversionInfoOnlyWhenPresent)
{
    AVMPixelConverter converter;
    // Without a dictionary the call must do nothing, and in particular must not create one.
    converter.addDimensionsToTheConversionInfoDictionary(10, 20);
    EXPECT_FALSE(converter.converionInfo().has_value());
    // An empty dictionary is enough: what counts is that one is present, not that it has entries.
    converter.setConverionInfo(Dictionary{});
    converter.addDimensionsToTheConversionInfoDictionary(10, 20);
    EXPECT_EQ(converter.converionInfo()->doubleValue("imageWidth"), 10.0);
    EXPECT_EQ(converter.converionInfo()->doubleValue("imageHeight"), 20.0);
}

TEST(AVMPixelConverter, AListedConversionThatCannotBePerformedIsNotReportedAsDone)
{
    const auto converter =
            AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_P210, kAVMPixelFormat_v410);
    // A method is chosen even though the conversion cannot be carried out, so a non-null
    // conversionMethod() is no promise that convert() will succeed.
    ASSERT_NE(converter->conversionMethod(), nullptr);
    std::vector<TestPlane> src, dst;
    // The planes have valid sizes but no set contents, so that the refusal comes from the
    // conversion itself and not from a plane that is too small.
    for (auto s : test::sourceShapes(kAVMPixelFormat_P210, 8, 2)) {
        src.emplace_back(s);
    }
    dst.emplace_back(test::destinationShapes(kAVMPixelFormat_v410, 8, 2)[0]);
    // The capture has to exist before convert() runs, or the message checked below would be
    // missed.
    LogCapture log;
    EXPECT_FALSE(converter->convert({src[0].ref(), src[1].ref(), src[2].ref()}, {dst[0].mutableRef()}, 8, 2));
    EXPECT_TRUE(log.contains("not available"));
}

TEST(AVMPixelConverter, ImageFromSourcePlanes)
{
    // The odd height makes the last 4:2:0 chroma row serve only one picture row.
    const uint64_t w = 6, h = 3;
    std::vector<TestPlane> src;
    for (auto s : test::sourceShapes(kAVMPixelFormat_y420, w, h)) {
        src.emplace_back(s, 3);
        src.back().randomise(9);
    }
    // The refs are taken after the loop, once the planes are final, and src must stay alive as
    // long as they are used.
    const std::vector<AVMPixelPlaneRef> refs = {src[0].ref(), src[1].ref(), src[2].ref()};
    for (AVMPixelFormat out : {kAVMPixelFormat_2vuy, kAVMPixelFormat_32ARGB}) {
        const auto converter =
                AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_y420, out);
        // The height is passed as 3.7 and must be cut to 3. Rounding it to 4 would ask for more
        // rows than the source planes hold.
        const auto image =
                converter->coreVideoCapableImageFromSourceDataPlanes(refs, double(w), double(h) + 0.7);
        ASSERT_NE(image, nullptr);
        // The reference comes from the same converter's convert(), so this checks how the image is
        // sized and filled, not the colours.
        TestPlane expected(test::destinationShapes(out, w, h)[0]);
        ASSERT_TRUE(converter->convert({refs[0], refs[1], refs[2]}, {expected.mutableRef()}, w, h));
        const auto& plane = image->pixelBuffer()->planes()[0];
        const uint64_t rowBytes = AVMPixelFormatBytesPerRow(out, w);
        // Rows are compared one at a time because the image's rows may be longer than the pixels
        // need, while the expected plane is packed. At width 6 only 12 bytes are compared per
        // '2vuy' row and 24 per ARGB row.
        for (uint64_t r = 0; r < h; ++r) {
            const auto* row = static_cast<const uint8_t*>(plane.baseAddress) + r * plane.bytesPerRow;
            EXPECT_TRUE(std::equal(row, row + rowBytes, expected.base() + r * rowBytes)) << "row " << r;
        }
    }
    LogCapture log;
    const auto none = AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_32ARGB,
                                                                            kAVMPixelFormat_2vuy);
    // The remaining calls must return a null image. In this first one the format pair has no
    // method at all.
    EXPECT_EQ(none->coreVideoCapableImageFromSourceDataPlanes(refs, 6, 3), nullptr);
    const auto unperformed =
            AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_P210, kAVMPixelFormat_v410);
    // Here a method exists but reports failure, and that failure has to reach the caller as a null
    // image, not as an unfilled one.
    EXPECT_EQ(unperformed->coreVideoCapableImageFromSourceDataPlanes(refs, 6, 3), nullptr);
    const auto tooLarge =
            AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_y420, kAVMPixelFormat_2vuy);
    // The planes were made for 6 x 3 pixels, so a width of 64 would read past their rows and has
    // to be refused.
    EXPECT_EQ(tooLarge->coreVideoCapableImageFromSourceDataPlanes(refs, 64, 3), nullptr);
    // A negative size must be caught while it is still a double, as converting it to an unsigned
    // type is undefined in C++.
    EXPECT_EQ(tooLarge->coreVideoCapableImageFromSourceDataPlanes(refs, -1, 3), nullptr);
}

} // namespace
} // namespace pellix
