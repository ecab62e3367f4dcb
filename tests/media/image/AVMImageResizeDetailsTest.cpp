/*
 * Checks how a source size, an output size, a resize type and an anchor turn into a scaled size,
 * an origin and a source rectangle. One table drives the factory through types 0 to 4, an unknown
 * type and a negative output, and reads each result back through the getters. The shorter tests
 * cover the bounding box query, the round trip through an archive, which drops fractions, and
 * copies, which keep them. The tests share no state.
 */
#include "media/image/AVMImageAnchor.h"
#include "media/image/AVMImageResizeDetails.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(AVMImageResizeDetails, DerivesTheGeometryOfEachType)
{
    // output is the size asked for, finalOutput the size reported afterwards. In this table they
    // differ just for type 4, which shrinks the output to the scaled picture: 3000x2000 halves
    // once to 1500x1000 to fit 1920x1080, and that becomes the output.
    struct Case {
        const char* name;
        Size source, output;
        int64_t type, anchor;
        // Type 1 halves both sides until they fit: 4096x2160 gives 2048x1080, still too wide, then
        // 1024x540. Type 2 takes the output width and halves the height alone; the negative output
        // case shows its bound, 64 halvings, which leave 64 / 2^64.
        Size preserved, finalOutput;
        // Type 1 centres the picture and rounds each coordinate down to an even number: 6 spare
        // pixels give 3, stored as 2, and 1080 - 543 = 537 gives 268.5, stored as 268.
        Point origin;
        // In source coordinates. A far anchor gives source minus output (3840 - 1920 = 1920), a
        // middle one half of that, no anchor 0. The result is not clamped, so a crop wider than
        // its source starts at (1000 - 1920) / 2 = -460.
        Rect box;
    };
    const int64_t mid = AVMImageAnchorMidX | AVMImageAnchorMidY;
    const Case cases[] = {
            {"fit, 4K DCI into HD",
             {4096, 2160},
             {1920, 1080},
             1,
             0,
             {1024, 540},
             {1920, 1080},
             {448, 270},
             {}},
            {"fit, UHD into HD", {3840, 2160}, {1920, 1080}, 1, 0, {1920, 1080}, {1920, 1080}, {0, 0}, {}},
            {"fit never enlarges",
             {1000, 1000},
             {1920, 1080},
             1,
             0,
             {1000, 1000},
             {1920, 1080},
             {460, 40},
             {}},
            {"fit, 6 spare pixels centre at 2",
             {1080, 1080},
             {1086, 1086},
             1,
             0,
             {1080, 1080},
             {1086, 1086},
             {2, 2},
             {}},
            {"fit, halved size of 543 rows",
             {1920, 1086},
             {1920, 1080},
             1,
             0,
             {960, 543},
             {1920, 1080},
             {480, 268},
             {}},
            {"fit height",
             {1920, 2160},
             {1920, 1080},
             2,
             mid,
             {1920, 1080},
             {1920, 1080},
             {0, 0},
             {0, 540, 1920, 1080}},
            {"crop, far x near y",
             {3840, 2160},
             {1920, 1080},
             3,
             AVMImageAnchorMaxX | AVMImageAnchorMinY,
             {},
             {1920, 1080},
             {0, 0},
             {1920, 0, 1920, 1080}},
            {"crop, no anchor",
             {3840, 2160},
             {1920, 1080},
             3,
             0,
             {},
             {1920, 1080},
             {0, 0},
             {0, 0, 1920, 1080}},
            {"crop larger than the source",
             {1000, 500},
             {1920, 1080},
             3,
             mid,
             {},
             {1920, 1080},
             {0, 0},
             {-460, -290, 1920, 1080}},
            {"shrink", {3000, 2000}, {1920, 1080}, 4, 0, {1500, 1000}, {1500, 1000}, {0, 0}, {}},
            {"stretch", {3000, 2000}, {1920, 1080}, 0, 0, {1920, 1080}, {1920, 1080}, {0, 0}, {}},
            {"unknown type stretches",
             {3000, 2000},
             {1920, 1080},
             99,
             0,
             {1920, 1080},
             {1920, 1080},
             {0, 0},
             {}},
            // Halving can never fit a negative output: it stops instead of looping for ever.
            {"negative output ends",
             {64, 64},
             {-1, -1},
             2,
             0,
             {-1, 64.0 / 1.8446744073709552e19},
             {-1, -1},
             {0, 0},
             {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto details = AVMImageResizeDetails::resizeDetailsWithOriginalImageDimensions(c.source, c.output,
                                                                                       c.type, c.anchor);
        EXPECT_EQ(details->originalImageDimensions(), c.source);
        EXPECT_EQ(details->preservedRatioDimensions(), c.preserved);
        EXPECT_EQ(details->outputDimensions(), c.finalOutput);
        EXPECT_EQ(details->preservedImageOrigin(), c.origin);
        EXPECT_EQ(details->originalImageBoundingBox(), c.box);
        EXPECT_EQ(details->resizeType(), c.type);
        EXPECT_EQ(details->cropAnchor(), c.anchor);
    }
    // With an anchor for y alone, x stays at 0 and y becomes 200 - 50 = 150.
    auto cropped = AVMImageResizeDetails::croppedResizeDetailsWithOriginalImageDimensions(
            {400, 200}, {100, 50}, AVMImageAnchorMaxY);
    EXPECT_EQ(cropped->resizeType(), AVMImageResizeTypeCrop);
    EXPECT_EQ(cropped->originalImageBoundingBox(), (Rect{0, 150, 100, 50}));
    // The form without an anchor parameter must store 0, not a default such as the middle.
    EXPECT_EQ(AVMImageResizeDetails::resizeDetailsWithOriginalDimensions({400, 200}, {100, 50}, 1)
                      ->cropAnchor(),
              0);
}

// The answer depends on the type alone and does not tell whether the derived box is filled: type 3
// gets a box in the table above, yet answers false here. The values -1 and 5 lie just outside the
// known types.
TEST(AVMImageResizeDetails, OnlyFittingTypesNeedABoundingBox)
{
    for (int64_t type : {-1, 0, 1, 2, 3, 4, 5})
        EXPECT_EQ(AVMImageResizeDetails::resizeTypeNeedsBoundingBox(type), type == 1 || type == 2) << type;
}

TEST(AVMImageResizeDetails, ArchivesWholeNumbersAndCopiesEveryField)
{
    auto details = AVMImageResizeDetails::resizeDetailsWithOriginalImageDimensions({1080, 640}, {67.5, 40}, 2,
                                                                                   AVMImageAnchorMaxX);
    // Set explicitly, so that the 67 expected in the archive does not rest on how type 2 derives
    // this size.
    details->setPreservedRatioDimensions({67.5, 40});
    Dictionary archive;
    details->encodeWithCoder(archive);
    // Three sizes and an origin of two numbers each, a box of four, the type and the anchor make
    // 14. A new archived field has to change this count.
    EXPECT_EQ(archive.size(), 14u);
    EXPECT_EQ(archive.integerValue("preservedW"), 67);
    // The far x anchor starts the box at 1080 - 67.5 = 1012.5, and the archive cuts the fraction
    // off.
    EXPECT_EQ(archive.integerValue("originalStartX"), 1012);

    auto restored = AVMImageResizeDetails::initWithCoder(archive);
    EXPECT_EQ(restored->preservedRatioDimensions(), (Size{67, 40}));
    EXPECT_EQ(restored->outputDimensions(), (Size{67, 40}));
    EXPECT_EQ(restored->originalImageBoundingBox(), (Rect{1012, 0, 67, 40}));
    EXPECT_EQ(restored->resizeType(), 2);
    EXPECT_EQ(restored->cropAnchor(), AVMImageAnchorMaxX);

    // The copy must keep 67.5, so it cannot be made by way of the archive.
    auto copy = details->copy();
    details->setOutputDimensions({1, 1});
    EXPECT_EQ(copy->outputDimensions(), (Size{67.5, 40}));
    // These comparisons run after the output of the source object changed, so they also need that
    // setter to leave the origin and the box as they were derived.
    EXPECT_EQ(copy->preservedImageOrigin(), details->preservedImageOrigin());
    EXPECT_EQ(copy->originalImageBoundingBox(), details->originalImageBoundingBox());

    // It travels in option dictionaries as an object.
    Dictionary options{{"resizeDetails", Value(copy)}};
    // Compares pointers: the dictionary hands back the same object, not an equal one.
    EXPECT_EQ(options.object<AVMImageResizeDetails>("resizeDetails"), copy);
}

} // namespace
} // namespace pellix
