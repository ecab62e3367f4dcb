#include "formats/HDFFormatAggregate.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/makers/red/HDFRedONEUtility.h"
#include "formats/makers/red/HDFRedUtility.h"
#include "media/image/AVMImage.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "readers/r3dsdk/FakeR3D.h"

#include <gtest/gtest.h>

#include <future>

namespace pellix {
namespace {

using test::FakeR3DClip;

HDFNodeType levelOf(const HDFUtility& utility, const HDFURL& url)
{
    int calls = 0;
    HDFNodeType level = 0xFFFF;
    utility.determineMediaPlaybackLevelOfItemAtURL(url, [&](HDFNodeType type) {
        ++calls;
        level = type;
    });
    EXPECT_EQ(calls, 1) << url;
    return level;
}

class HDFRedUtilityTest : public ::testing::Test {
protected:
    test::TempDir dir;
    HDFRedUtility red;
    HDFRedONEUtility redOne;
};

TEST_F(HDFRedUtilityTest, LoadableR3DFilesAreRecognised)
{
    const auto clip = dir.write("clip.r3d", FakeR3DClip{}.text());
    const auto movie = dir.write("movie.R3D", "a movie under another name");
    const auto folder = dir.mkdir("folder.R3D");
    EXPECT_EQ(levelOf(red, clip), kHDFNodeTypeRedFile);
    EXPECT_EQ(levelOf(red, movie), kHDFNodeTypeNone);
    EXPECT_EQ(levelOf(red, folder), kHDFNodeTypeNone);
    EXPECT_TRUE(red.fileAtURLHasVideoTrack(clip));
    EXPECT_FALSE(red.fileAtURLHasAudioTrack(clip));
    EXPECT_FALSE(red.fileAtURLHasVideoTrack(movie));
    // The RED ONE utility takes every R3D file without asking the decoder; a folder is nothing.
    EXPECT_EQ(levelOf(redOne, movie), 137u);
    EXPECT_EQ(levelOf(redOne, clip), 137u);
    EXPECT_EQ(levelOf(redOne, folder), kHDFNodeTypeNone);
    // A movie outside a clip folder of a magazine is no proxy.
    const auto loose = dir.write("Y.RDC/proxy.mov", "moov");
    const auto unfiled = dir.write("X.RDM/Y/proxy.mov", "moov");
    EXPECT_EQ(levelOf(redOne, loose), kHDFNodeTypeNone);
    EXPECT_EQ(levelOf(redOne, unfiled), kHDFNodeTypeNone);
}

TEST_F(HDFRedUtilityTest, MetadataComesFromTheClip)
{
    FakeR3DClip fake;
    fake.frames = 240;
    const auto clip = dir.write("A001.RDM/A001_C001_0101AB.RDC/A001_C001_0101AB_001.R3D", fake.text());
    const Dictionary metadata = red.metadataDictionaryForFileAtURL(clip);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTotalFrames), "240");
    EXPECT_EQ(metadata.string(kHDFMediaMetadataFrameCount), "240");
    EXPECT_NEAR(metadata.doubleValue(kHDFMediaMetadataDuration), 10.01, 0.001);
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate),
              uint64_t(AVMFrameRate::videoFrameRateFromFloatingPointRate(23.976)));
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "01:00:00:00");
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataEncodedStartTimecode),
              uint64_t(AVMTimeCode::bcdTimecodeFromTextualTimecode("01:00:00:00")));
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions), (Size{64, 32}));
    EXPECT_EQ(metadata.string(kHDFMediaMetadataManufacturer), "RED");
    EXPECT_EQ(metadata.path(kHDFMediaMetadataFileURL), clip);
    ASSERT_TRUE(metadata.dictionary(kHDFMediaMetadataAdditionalMetadata));
    EXPECT_EQ(metadata.dictionary(kHDFMediaMetadataAdditionalMetadata)->string("UUID"), fake.uuid);

    // No timecode, and a timecode text whose frames the clip's 24 frames a second never reach;
    // where the rate cannot be read, three-digit frames (a high-rate clip's) are kept unchecked.
    const struct {
        const char* fps;
        const char* timecode;
        bool kept;
    } cases[] = {{"23.976", "", false}, {"23.976", "01:00:00:24", false}, {"x", "01:00:00:119", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.timecode) + " at " + c.fps);
        fake.fps = c.fps;
        fake.timecode = c.timecode;
        const auto file = dir.write(std::string("untimed") + c.fps + c.timecode + ".R3D", fake.text());
        const Dictionary read = red.metadataDictionaryForFileAtURL(file);
        EXPECT_EQ(read.contains(kHDFMediaMetadataTextualStartTimecode), c.kept);
        EXPECT_EQ(read.unsignedIntegerValue(kHDFMediaMetadataEncodedStartTimecode),
                  c.kept ? uint64_t(AVMTimeCode::bcdTimecodeFromHours(1, 0, 0, 119)) : 0u);
    }
}

TEST_F(HDFRedUtilityTest, SpansAndMagazineVolumes)
{
    const auto first =
            dir.write("A001.RDM/A001_C002_0101AB.RDC/A001_C002_0101AB_001.R3D", FakeR3DClip{}.text());
    const auto second =
            dir.write("A001.RDM/A001_C002_0101AB.RDC/A001_C002_0101AB_002.R3D", FakeR3DClip{}.text());
    const auto other =
            dir.write("A001.RDM/A001_C003_0101CD.RDC/A001_C003_0101CD_001.R3D", FakeR3DClip{}.text());
    dir.write("A001.RDM/A001_C003_0101CD.RDC/A001_C003_0101CD.RTN", "not a clip");
    EXPECT_EQ(red.orderedSpanURLsForVideoFile(first), (std::vector<HDFURL>{first, second}));
    EXPECT_EQ(red.orderedVolumeURLsForVideoFile(first), (std::vector<HDFURL>{first, second, other}));
    // A single-span clip has no span list, yet the magazine's volumes.
    EXPECT_TRUE(red.orderedSpanURLsForVideoFile(other).empty());
    EXPECT_EQ(red.orderedVolumeURLsForVideoFile(other).size(), 3u);
    // Outside a magazine there is neither.
    const auto loose = dir.write("loose/A002_C001_0101AB_001.R3D", FakeR3DClip{}.text());
    EXPECT_TRUE(red.orderedVolumeURLsForVideoFile(loose).empty());
    EXPECT_TRUE(red.orderedSpanURLsForVideoFile(loose).empty());
}

TEST_F(HDFRedUtilityTest, PosterIsTheFirstFrameNoWiderThanAsked)
{
    auto poster = [&](const HDFURL& url, uint64_t maximumWidth) {
        std::promise<std::shared_ptr<AVMImage>> done;
        red.asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
                url, maximumWidth,
                [&done](std::shared_ptr<AVMImage> image) { done.set_value(std::move(image)); });
        return done.get_future().get();
    };
    FakeR3DClip wide;
    wide.width = 2048; // decoded at an eighth: 256 wide
    wide.height = 1024;
    const auto clip = dir.write("clip.R3D", wide.text());
    // Halved until it fits; a narrow enough picture (or no limit) keeps its decoded width.
    const std::pair<uint64_t, int> cases[] = {{100, 64}, {128, 128}, {256, 256}, {1000, 256}};
    for (const auto& [maximum, width] : cases) {
        const auto image = poster(clip, maximum);
        ASSERT_TRUE(image) << maximum;
        EXPECT_EQ(image->dimensions().width, width) << maximum;
    }
    std::promise<std::shared_ptr<AVMImage>> unlimited;
    red.asynchronuslyCreatePosterImageForVideoFileAtURL(
            clip, [&unlimited](std::shared_ptr<AVMImage> image) { unlimited.set_value(std::move(image)); });
    const auto full = unlimited.get_future().get();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->dimensions().width, 256);
    EXPECT_FALSE(poster(dir.write("movie.R3D", "not a clip"), 100));
}

TEST_F(HDFRedUtilityTest, TheAggregateFindsRedClips)
{
    const auto clip =
            dir.write("A001.RDM/A001_C001_0101AB.RDC/A001_C001_0101AB_001.R3D", FakeR3DClip{}.text());
    const auto aggregate = std::make_shared<HDFFormatAggregate>();
    std::promise<std::pair<std::string, HDFNodeType>> found;
    aggregate->discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
            clip, aggregate->orderedUtilitiesByFormatDiscoverySpeed(),
            [&found](HDFUtilityRef utility, const HDFURL&, HDFNodeType type) {
                found.set_value({utility ? utility->name() : "", type});
            });
    const auto [name, type] = found.get_future().get();
    EXPECT_EQ(name, "RED");
    EXPECT_EQ(type, kHDFNodeTypeRedFile);
}

} // namespace
} // namespace pellix
