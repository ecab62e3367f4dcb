// The image-sequence family: the composition of a volume, the filling of numbering gaps, and the
// reader's synchronous frames, skips and reduced sizes over a generated picture sequence.
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"
#include "readers/image/AVPImageVolumeTrackIOPipeline.h"
#include "readers/image/AVPImageVolumeVideoTrackReader.h"
#include "support/ImageSequenceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellix {
namespace {

using test::ScratchFolder;

// Builds volumes from lists of picture paths and checks what is derived from them: a composition's
// length, the names missing from a numbered run, and the frames a reader decodes. The composition
// checks use paths under a folder that need not exist, because the length follows from the number
// of paths and the volume's rate. The reader check generates real pictures whose grey level tells
// their number, so a frame's content can be compared with its index after reads and skips.
TEST(AVPImageVolumeTest, CompositionLastsOneFramePerPicture)
{
    std::vector<std::filesystem::path> frames(240, "f.png");
    auto volume = AVPImageVolume::imageVolumeAtURL("/nowhere", frames);
    volume->setVideoFrameRate(0x40018); // 24 progressive
    auto composition = AVPImageVolumeIOPipeline::assetForImageVolume(volume);
    ASSERT_TRUE(composition);
    EXPECT_NEAR(AVMTimeRangeSecondsRepresented(composition->naturalTimeRange()), 10.0, 1e-9);

    // With no rate set, building the composition also writes the default rate back into the
    // volume. 240 pictures at 30000/1001 per second last 8.008 s.
    auto unrated = AVPImageVolume::imageVolumeAtURL("/nowhere", frames);
    ASSERT_TRUE(AVPImageVolumeIOPipeline::assetForImageVolume(unrated));
    EXPECT_EQ(unrated->videoFrameRate(), AVPImageVolumeIOPipeline::kDefaultImageVolumeFrameRate);
    EXPECT_NEAR(AVMTimeRangeSecondsRepresented(
                        AVPImageVolumeIOPipeline::assetForImageVolume(unrated)->naturalTimeRange()),
                240 * 1001.0 / 30000.0, 1e-9);

    // An empty list gives no composition, and the volume's rate stays 0: the default is not
    // written on this path.
    auto empty = AVPImageVolume::imageVolumeAtURL("/nowhere", {});
    EXPECT_FALSE(AVPImageVolumeIOPipeline::assetForImageVolume(empty));
    EXPECT_EQ(empty->videoFrameRate(), 0u);

    auto pipeline = std::make_shared<AVPImageVolumeTrackIOPipeline>();
    pipeline->setAssetTrack(composition->tracks().at(0));
    EXPECT_EQ(pipeline->mediaFramesNeededForSmoothPlayback(), 0u);
    EXPECT_EQ(pipeline->cachedMediaFramesNeededForSmoothPlayback(), 48u);
}

TEST(AVPImageVolumeTest, NumberingGapsAreFilledWithTheMissingNames)
{
    // Between 0002 and 0005 the names 0003 and 0004 are added with the same zero padding. Nothing
    // is added from a_0005 to b_0009, where the prefix changes, nor from 0009 to 10, which are
    // neighbours despite their different widths.
    const std::vector<std::filesystem::path> frames{"/s/a_0001.png", "/s/a_0002.png", "/s/a_0005.png",
                                                    "/s/b_0009.png", "/s/b_10.png"};
    EXPECT_EQ(AVPImageVolume::frameURLsFillingNumberingGaps(frames),
              (std::vector<std::filesystem::path>{"/s/a_0001.png", "/s/a_0002.png", "/s/a_0003.png",
                                                  "/s/a_0004.png", "/s/a_0005.png", "/s/b_0009.png",
                                                  "/s/b_10.png"}));
}

TEST(AVPImageVolumeVideoTrackReaderTest, ScaleDivisors)
{
    // A factor between two divisors takes the larger one (0.3 gives 4, not 2), 0.1 stops at 8, and
    // NaN also ends at 8. Factors of 1 and above never enlarge.
    const struct {
        double factor;
        uint64_t divisor;
    } cases[] = {{0.5, 2}, {0.3, 4}, {0.1, 8}, {NAN, 8}, {1.0, 1}, {2.0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AVPImageVolumeVideoTrackReader::scaleDivisorForScaleFactor(c.factor), c.divisor)
                << c.factor;
}

TEST(AVPImageVolumeVideoTrackReaderTest, SynchronousReadsSkipsAndReducedSizes)
{
    ScratchFolder folder("reader");
    PELLIX_REQUIRE_FFMPEG(test::makeGreySequence(folder.path(), "s_%03d.png", 12, 64, 36, "rgb24"));
    auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(), test::sortedListing(folder.path()));
    EXPECT_EQ(volume->nativeSize(), (Size{64, 36}));
    AVPImageVolumeVideoTrackReader reader;
    Dictionary options;
    options.set(kAVPImageVolumeObjectKey, std::static_pointer_cast<Object>(volume));
    options.set(kAVMScaleFactorKey, 0.5);
    // The callback sets a local by reference and the flag is read straight afterwards, so it has
    // to run before the configure call returns.
    bool configured = false;
    reader.configureReaderWithVolumeAtURL({}, &options, [&] { configured = true; });
    EXPECT_TRUE(configured);
    EXPECT_EQ(reader.scaledWidth(), 32u);
    auto first = reader.nextDecodedAndTransformedFrames();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(test::greyPictureNumber(first[0]), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<AVMVideoMediaFrame>(first[0])->coreVideoCapableImage()->dimensions(),
              (Size{32, 18}));
    reader.nextDecodedAndTransformedFrames(); // 1
    reader.nextDecodedAndTransformedFrames(); // 2
    // Frames 0 to 2 are read, so the next index is 3; passing over five (3 to 7) decodes 8 and
    // leaves 9 next.
    auto skipped = reader.nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(5);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]->naturalTimeRange().start, 8u);
    EXPECT_EQ(test::greyPictureNumber(skipped[0]), 8);
    EXPECT_EQ(reader.nextIndexToDecode(), 9u);
    // A skip beyond the twelve pictures returns no frame and leaves the index at 13, not at 9 plus
    // 200.
    EXPECT_TRUE(reader.nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(200).empty());
    EXPECT_EQ(reader.nextIndexToDecode(), 13u);

    AVPImageVolumeVideoTrackReader unconfigured;
    unconfigured.configureReaderWithVolumeAtURL({}, nullptr, nullptr);
    EXPECT_TRUE(unconfigured.nextDecodedAndTransformedFrames().empty());
}

} // namespace
} // namespace pellix
