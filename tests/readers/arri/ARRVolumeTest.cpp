/*
 * Checks how a folder, or one frame inside it, is turned into a volume: which files are found, in
 * what order, and when there is no volume at all.
 */
#include "readers/arri/ARRIFixtures.h"
#include "readers/arri/ARRVolume.h"
#include "readers/dng/DNGFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pellix {
namespace {

TEST(ARRVolume, ListsFramesAndTheFirstSoundAndXMLFiles)
{
    const auto folder = test::rawScratchFolder("A001C003");
    // Frame 2 is written before frame 1 and with an upper-case extension, so the expected list
    // shows that the order follows the names and that the extension's case does not matter.
    ASSERT_TRUE(test::writeARRIFrame(folder / "A001C003_0000002.ARI", {}));
    ASSERT_TRUE(test::writeARRIFrame(folder / "A001C003_0000001.ari", {}));
    ASSERT_TRUE(test::writeARRIFrame(folder / "B002_0000001.ari", {}));
    std::ofstream(folder / "a.wav") << "RIFF";
    std::ofstream(folder / "b.wav") << "RIFF";
    std::ofstream(folder / "clip.xml") << "<xml/>";

    auto volume = ARRVolume::volumeForURL(folder);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->rawFrameURLs(),
              (ARRVolume::FrameList{folder / "A001C003_0000001.ari", folder / "A001C003_0000002.ARI",
                                    folder / "B002_0000001.ari"}));
    EXPECT_EQ(volume->audioFileURL(), folder / "a.wav");
    EXPECT_EQ(volume->xmlFileURL(), folder / "clip.xml");
    EXPECT_EQ(volume->volumeId(), "A001C003");

    // A path to a single frame stands for its whole folder, so all three frames are listed and not
    // just the one named.
    auto fromFrame = ARRVolume::volumeForURL(folder / "A001C003_0000002.ARI");
    ASSERT_TRUE(fromFrame);
    EXPECT_EQ(fromFrame->volumeURL(), folder);
    EXPECT_EQ(fromFrame->rawFrameURLs().size(), 3u);

    // This list leaves out the B002 frame although the limit of 10 has room for it, unlike
    // rawFrameURLs. The last argument caps the number of names.
    EXPECT_EQ(ARRVolume::orderedArriRawFilesForVolumeAtURL(folder, 10),
              (std::vector<std::string>{"A001C003_0000001.ari", "A001C003_0000002.ARI"}));
    EXPECT_EQ(ARRVolume::orderedArriRawFilesForVolumeAtURL(folder, 1)->size(), 1u);
}

TEST(ARRVolume, EmptyAndMissingFolders)
{
    const auto folder = test::rawScratchFolder("empty");
    std::ofstream(folder / "sound.wav") << "RIFF";
    // A folder without frames still gives a volume, so callers must check the frame list as well;
    // only a missing path gives null, with or without a frame extension.
    auto volume = ARRVolume::volumeForURL(folder);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->rawFrameURLs().empty());
    EXPECT_FALSE(ARRVolume::volumeForURL(folder / "missing"));
    EXPECT_FALSE(ARRVolume::volumeForURL(folder / "missing.ari"));
    EXPECT_STREQ(ARRVolume::rawImageFileExtension(), "ARI");
}

} // namespace
} // namespace pellix
