/*
 * Checks the values that choose the player's button images and the library that draws those
 * images. Two transformers map a value to an image name, and the image library turns a name into a
 * pixmap of the requested size. The name tests need no application, but the pixmap test does. The
 * shuttle transformer gives a null result for each value tried.
 */
#include "app/ui/PXPImageLibrary.h"
#include "app/ui/PXPPlayPauseImageTransformer.h"
#include "app/ui/PXPPlaybackLoopingImageTransformer.h"
#include "app/ui/PXPShuttleValueTransformer.h"
#include "UiTestApp.h"
#include "base/Dictionary.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

// One pixel that is not fully transparent is enough. A null image has no rows and counts as blank.
bool drawsSomething(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// Holds one value with the name expected from each transformer, as the two do not agree on every
// kind of value.
struct TransformCase {
    const char* what;
    Value value;
    const char* playPause;
    const char* looping;
};

// Any nonzero number counts as true, even 0.5, while a missing value or a list counts as false.
// Text is where they differ: "YES" switches the play image but leaves the looping image at its off
// state.
TEST(PXPValueTransformersTest, ImageNamesFollowTheValue)
{
    const TransformCase cases[] = {
            {"nothing", Value(), "pause-01", "looping-1"},
            {"NO", Value(false), "pause-01", "looping-1"},
            {"YES", Value(true), "play white-01", "looping d-1"},
            {"number 1", Value(1), "play white-01", "looping d-1"},
            {"number 0", Value(0), "pause-01", "looping-1"},
            {"double 0.5", Value(0.5), "play white-01", "looping d-1"},
            {"text YES", Value("YES"), "play white-01", "looping-1"},
            {"text NO", Value("NO"), "pause-01", "looping-1"},
            {"a list", Value(List{Value(true)}), "pause-01", "looping-1"},
    };
    for (const TransformCase& c : cases) {
        EXPECT_EQ(PXPPlayPauseImageTransformer::imageName(c.value).toStdString(), c.playPause) << c.what;
        EXPECT_EQ(PXPPlaybackLoopingImageTransformer::imageName(c.value).toStdString(), c.looping) << c.what;
    }
    EXPECT_FALSE(PXPPlayPauseImageTransformer::allowsReverseTransformation());
    EXPECT_FALSE(PXPPlaybackLoopingImageTransformer::allowsReverseTransformation());
}

TEST(PXPValueTransformersTest, ShuttleTransformerAnswersNothing)
{
    const PXPShuttleValueTransformer shuttle;
    for (const Value& value : {Value(), Value(1.5), Value("x"), Value(true)})
        EXPECT_TRUE(shuttle.transformedValue(value).isNull());
    EXPECT_FALSE(PXPShuttleValueTransformer::allowsReverseTransformation());
}

TEST(PXPImageLibraryTest, EveryImageThePlayerNamesIsDrawn)
{
    test::uiTestApp();
    // Includes the four names the transformers above can answer in these cases, so a renamed image
    // would fail here.
    const char* names[] = {"Play",
                           "Pause",
                           "play white-01",
                           "pause-01",
                           "looping-1",
                           "looping d-1",
                           "white diamond-01",
                           "circle slide-01 white",
                           "no volume-01",
                           "volume down-01 white",
                           "volume two-01",
                           "volume up-01 white"};
    for (const char* name : names) {
        const QPixmap image = PXPImageLibrary::imageNamed(QString::fromUtf8(name), QSize(12, 15));
        ASSERT_FALSE(image.isNull()) << name;
        // Compares the size in logical points, which holds whatever pixel ratio the pixmap was
        // made for.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(12, 15)) << name;
        EXPECT_TRUE(drawsSomething(image.toImage())) << name;
    }
    // An unknown name gives a null pixmap, which callers can test for.
    EXPECT_TRUE(PXPImageLibrary::imageNamed(QStringLiteral("no such image")).isNull());
}

} // namespace
} // namespace pellix
