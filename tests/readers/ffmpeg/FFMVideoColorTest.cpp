// Pictures are shown in the colours the stream is tagged with, with or without a LUT.
#include "color/CCFColorTransformer.h"
#include "media/image/AVMImageBitmap.h"
#include "media/io/AVMOptionKeys.h"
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
std::vector<std::array<int, 3>> barColours(const std::filesystem::path& clip, const Dictionary* options)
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
// untagged clip goes by its size. An identity LUT leaves every bar within one code.
TEST(FFMVideoColor, BarsShowTheirTaggedColoursWithAndWithoutALUT)
{
    const Dictionary plain;
    Dictionary withLUT;
    withLUT.set(kAVMColorTransformerKey, std::shared_ptr<Object>(identityTable()));
    for (FixtureClip kind : {FixtureClip::Bt709BarsSd, FixtureClip::Bt601BarsHd, FixtureClip::Bt709FullBarsSd,
                             FixtureClip::UntaggedBarsSd}) {
        const auto clip = test::fixtureClip(kind);
        if (!clip) {
            continue;
        }
        SCOPED_TRACE(clip->filename().string());
        const auto shown = barColours(*clip, &plain);
        const auto corrected = barColours(*clip, &withLUT);
        ASSERT_EQ(shown.size(), 8u);
        ASSERT_EQ(corrected.size(), 8u);
        for (size_t bar = 0; bar < 8; ++bar) {
            for (size_t c = 0; c < 3; ++c) {
                SCOPED_TRACE(testing::Message() << "bar " << bar << " component " << c);
                // Coding in 8-bit Y'CbCr costs the source up to two codes.
                EXPECT_LE(std::abs(shown[bar][c] - test::kFixtureBarColours[bar][c]), 2);
                EXPECT_LE(std::abs(corrected[bar][c] - shown[bar][c]), 1);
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
