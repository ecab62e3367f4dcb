// Pictures are shown in the colours the stream is tagged with, with or without a LUT.
#include "color/CCFColorTransformer.h"
#include "media/image/AVMImageBitmap.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pellix {
namespace {

using test::FixtureClip;

std::shared_ptr<CCFColorTransformer> identityTable()
{
    std::vector<CCFColorDictionary> rows;
    rows.reserve(256);
    for (int i = 0; i < 256; ++i) {
        rows.push_back({double(i), double(i), double(i)});
    }
    return CCFColorTransformer::colorTransformerFromRGBDictionaries(rows, 8);
}

// The RGB of the middle of each bar of the first picture, as the view and snapshots see it.
std::vector<std::array<int, 3>> barColours(const std::filesystem::path& clip, const AVMReaderOptions& options)
{
    auto setup = test::makeReader(clip, AVMMediaTypeVideo, options);
    const auto frames = setup.reader->nextDecodedAndTransformedFrames();
    if (frames.empty()) {
        return {};
    }
    const auto image = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames.front())->coreVideoCapableImage();
    const auto bitmap = AVMImageBitmap::bitmapImageRepWithImage(*image);
    if (!bitmap) {
        return {};
    }
    std::vector<std::array<int, 3>> colours;
    const size_t width = bitmap->width();
    for (size_t bar = 0; bar < 8; ++bar) {
        const size_t x = width / 8 * bar + width / 16;
        const uint8_t* pixel = bitmap->rgb().data() + (bitmap->height() / 2 * width + x) * 3;
        colours.push_back({pixel[0], pixel[1], pixel[2]});
    }
    return colours;
}

// Each clip's tags decide the matrix and range, also against what its size suggests; an
// untagged clip goes by its size; RGB pictures (PNG, which FFmpeg marks full range) show their
// own colours whatever they are marked with. An identity LUT leaves every bar within one code,
// and pictures asked for as 8-bit ARGB, whole or reduced to half size, show the same colours.
TEST(FFMVideoColor, BarsShowTheirTaggedColoursWithAndWithoutALUT)
{
    const Dictionary plain;
    const AVMReaderOptions withLUT(Dictionary(), identityTable());
    const Dictionary argb{{kAVMDesiredOutputAVMPixelFormatKey, Value(uint64_t(kAVMPixelFormat_32ARGB))}};
    for (FixtureClip kind : {FixtureClip::Bt709BarsSd, FixtureClip::Bt601BarsHd, FixtureClip::Bt709FullBarsSd,
                             FixtureClip::UntaggedBarsSd, FixtureClip::PngBarsMov,
                             FixtureClip::PngAlphaBarsMov, FixtureClip::Png16BarsMov}) {
        const auto clip = test::fixtureClip(kind);
        if (!clip) {
            continue;
        }
        SCOPED_TRACE(clip->filename().string());
        const bool hd = kind == FixtureClip::Bt601BarsHd || kind == FixtureClip::PngBarsMov ||
                        kind == FixtureClip::PngAlphaBarsMov || kind == FixtureClip::Png16BarsMov;
        const Size size = hd ? Size{1280, 720} : Size{320, 240};
        // RGB made 8-bit video-range Y'CbCr costs a code more.
        const int rgbCost = hd && kind != FixtureClip::Bt601BarsHd ? 1 : 0;
        Dictionary halfARGB = argb;
        halfARGB.set(kAVMResizeDetailsKey,
                     Value(AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(
                             size, Size{size.width / 2, size.height / 2}, AVMImageResizeTypeStretch)));
        const auto shown = barColours(*clip, &plain);
        ASSERT_EQ(shown.size(), 8u);
        for (size_t bar = 0; bar < 8; ++bar) {
            for (size_t c = 0; c < 3; ++c) {
                // Coding in 8-bit Y'CbCr costs the source up to two codes.
                EXPECT_LE(std::abs(shown[bar][c] - test::kFixtureBarColours[bar][c]), 2 + rgbCost)
                        << "bar " << bar << " component " << c;
            }
        }
        const struct {
            const char* name;
            AVMReaderOptions options;
            int tolerance;
        } others[] = {{"identity LUT", withLUT, 1}, {"ARGB", argb, 2}, {"half-size ARGB", halfARGB, 2}};
        for (const auto& other : others) {
            const auto colours = barColours(*clip, other.options);
            ASSERT_EQ(colours.size(), 8u) << other.name;
            for (size_t bar = 0; bar < 8; ++bar) {
                for (size_t c = 0; c < 3; ++c) {
                    EXPECT_LE(std::abs(colours[bar][c] - shown[bar][c]), other.tolerance + rgbCost)
                            << other.name << ", bar " << bar << " component " << c;
                }
            }
        }
    }
}

// The stream's colour tags and display turn reach the players through the reader's facts.
TEST(FFMVideoColor, FactsCarryTheTagsAndTheTurn)
{
    struct Case {
        FixtureClip clip;
        VideoColorTags tags;
        int rotation;
    };
    const Case cases[] = {
            {FixtureClip::Bt601BarsHd, {VideoColorStandard::BT601, VideoColorRange::Limited}, 0},
            {FixtureClip::Bt709FullBarsSd, {VideoColorStandard::BT709, VideoColorRange::Full}, 0},
            {FixtureClip::UntaggedBarsSd, {std::nullopt, VideoColorRange::Limited}, 0},
            {FixtureClip::RotatedPhoneMp4, {std::nullopt, VideoColorRange::Limited}, 90},
    };
    for (const Case& c : cases) {
        const auto clip = test::fixtureClip(c.clip);
        if (!clip) {
            continue;
        }
        SCOPED_TRACE(clip->filename().string());
        const auto setup = test::makeReader(*clip, AVMMediaTypeVideo);
        const AVMTrackReaderFacts facts = setup.reader->readerFacts();
        EXPECT_EQ(facts.colorTags, c.tags);
        EXPECT_EQ(facts.rotationDegrees, c.rotation);
    }
}

} // namespace
} // namespace pellix
