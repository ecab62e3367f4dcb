/*
 * Checks how a load request or an open-panel choice becomes a playback item, and which reader
 * family then plays it. fromRequest takes the clip path, optional metadata, the utility list and,
 * if there is one, a recognition result. From the item, options() gives the dictionary of player
 * keys and route() the reader family. The last test goes straight to PXPPlayerChoice with pairs of
 * playback and media utilities and a color transformer flag. Chosen utilities are compared by
 * pointer with the shared instances.
 */
#include "app/PXPPlaybackItem.h"
#include "app/PXPPlayerChoice.h"

#include "base/Log.h"

#include "formats/HDFFormatAggregate.h"
#include "formats/digital/HDFDPXUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/makers/HDFMakerUtilities.h"
#include "media/io/AVMOptionKeys.h"

#include "AppFixtureClips.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pellix {
namespace {

// The list in which fromRequest and utilityNamed look up the utility names found in the metadata.
HDFUtilityList discoveryList()
{
    return HDFFormatAggregate::sharedInstance()->orderedUtilitiesByFormatDiscoverySpeed();
}

TEST(PXPPlaybackItem, WithoutMetadataHoldsTheClipAndTheDefaultsOnly)
{
    const Dictionary item = PXPPlaybackItem::fromRequest("/clips/a.mov", nullptr, discoveryList()).options();
    EXPECT_EQ(item.path(kPXPVideoURLKey), std::filesystem::path("/clips/a.mov"));
    ASSERT_NE(item.list(kPXPAudioURLsKey), nullptr);
    EXPECT_TRUE(item.list(kPXPAudioURLsKey)->empty());
    EXPECT_TRUE(item.boolValue(kAVMUseGPUAccelerationKey));
    EXPECT_TRUE(item.boolValue(kAVMConfigureForVideoPlaybackKey));
    // With the size pinned at four, the item can hold no utility, metadata or color transformer
    // key in this case.
    EXPECT_EQ(item.size(), 4u);
    // An empty dictionary is what the bus carries for "no metadata".
    const Dictionary empty;
    EXPECT_EQ(PXPPlaybackItem::fromRequest("/clips/a.mov", &empty, discoveryList()).options(), item);
}

TEST(PXPPlaybackItem, CarriesTheParentsChoicesAndNamedUtilities)
{
    // The entries are checked below under the item's own keys. "red" and "RED" both find the same
    // utility, so letter case does not count in a name.
    const Dictionary metadata{
            {"Decoder Utility", "red"},
            {"Format Utility", "RED"},
            {"gpuAcceleration", false},
            {"loopPlaybackKey", true},
            {"scaleFactor", 0.5},
            {"playbackSizing", "halfSize"},
            {"timeDisplayKey", int64_t{4}},
            {"audioURLs", List{Value("/a/one.wav"), Value("file:///a/two%20b.wav"), Value(int64_t{3})}},
            {"colorTransformer", "/no/such/file.cube"}};
    EXPECT_FALSE(PXPPlaybackItem::lutFileIn(&metadata)); // no file there
    const Dictionary item =
            PXPPlaybackItem::fromRequest("/clips/r.R3D", &metadata, discoveryList()).options();
    EXPECT_EQ(item.object<HDFUtility>(kPXPPlaybackUtilityKey), HDFRedUtility::sharedInstance());
    EXPECT_EQ(item.object<HDFUtility>(kPXPMediaUtilityKey), HDFRedUtility::sharedInstance());
    EXPECT_FALSE(item.boolValue(kAVMUseGPUAccelerationKey, true));
    EXPECT_TRUE(item.boolValue(kAVMLoopPlaybackKey));
    EXPECT_EQ(item.doubleValue(kAVMScaleFactorKey), 0.5);
    EXPECT_EQ(item.string(kAVMPlaybackSizingKey), "halfSize");
    EXPECT_EQ(item.unsignedIntegerValue(kAVMTimeDisplayTypeKey), 4u);
    EXPECT_FALSE(item.contains(kAVMColorTransformerKey));
    // The request's metadata travels along whole, including the LUT path and the number that the
    // item's own keys leave out.
    ASSERT_NE(item.dictionary(kPXPMetadataKey), nullptr);
    EXPECT_EQ(*item.dictionary(kPXPMetadataKey), metadata);
    // The plain path and the file URI both end up as paths, the URI with %20 decoded to a space.
    const List& audio = *item.list(kPXPAudioURLsKey);
    ASSERT_EQ(audio.size(), 2u); // the number is not a file
    EXPECT_EQ(audio[1].path(), std::filesystem::path("/a/two b.wav"));
}

TEST(PXPPlaybackItem, UnknownUtilityNamesMatchNothingAndLutFilesAreKept)
{
    // The file has to exist, because lutFileIn gives nothing for a path with no file behind it.
    const auto lut = test::ownTempPath("pellix-app-test.cube");
    // Two points per side make 2 x 2 x 2 = 8 rows, red changing fastest, each corner mapped to
    // itself.
    std::ofstream(lut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const Dictionary metadata{{"Decoder Utility", "No Such Utility"}, {"colorTransformer", lut.string()}};
    EXPECT_EQ(PXPPlaybackItem::lutFileIn(&metadata), lut);
    {
        // A relative LUT path names nothing: played without it, and said so once.
        LogCapture log;
        // The log capture ends with this block, so the count of one line covers this call alone.
        const Dictionary relative{{"colorTransformer", "looks/pellix-app-test.cube"}};
        EXPECT_FALSE(PXPPlaybackItem::lutFileIn(&relative));
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("looks/pellix-app-test.cube"));
    }
    const Dictionary item = PXPPlaybackItem::fromRequest("/c.mov", &metadata, discoveryList()).options();
    // A name that matches no utility leaves its key out of the item altogether.
    EXPECT_FALSE(item.contains(kPXPPlaybackUtilityKey));
    EXPECT_FALSE(item.contains(kPXPMediaUtilityKey));
    EXPECT_EQ(PXPPlaybackItem::utilityNamed(discoveryList(), std::nullopt), nullptr);
    std::filesystem::remove(lut);
}

// The core search passes over DPX folders: whether the parent names only the format or the
// recognition finds no core utility, the frame folder plays through its format utility.
TEST(PXPPlaybackItem, AFrameFolderKnownByItsFormatAlonePlaysAsAnImageVolume)
{
    const Dictionary named{{"Format Utility", "DPX"}};
    const PXPPlaybackItem fromParent = PXPPlaybackItem::fromRequest("/clips/SHOT", &named, discoveryList());
    // The DPX format utility doubles as the playback utility, and that is enough for route() to
    // reach the image sequence family.
    EXPECT_EQ(fromParent.playbackUtility, HDFDPXUtility::sharedInstance());
    EXPECT_EQ(fromParent.route()->id, ReaderFamilyID::imageSequence);
    const PXPClipRecognition found{HDFDPXUtility::sharedInstance(), nullptr, {}, {}};
    // With no metadata, the recognition result supplies the format utility, and its null core
    // utility is filled from it as above.
    EXPECT_EQ(PXPPlaybackItem::fromRequest("/clips/SHOT", nullptr, discoveryList(), &found).route()->id,
              ReaderFamilyID::imageSequence);
    EXPECT_EQ(PXPPlaybackItem::fromOpenPanel("/clips/SHOT", found).route()->id,
              ReaderFamilyID::imageSequence);
    // A named decoder is kept, and a format that is no frame folder gives no decoder.
    const Dictionary both{{"Format Utility", "DPX"}, {"Decoder Utility", "FFmpeg Utility"}};
    EXPECT_EQ(PXPPlaybackItem::fromRequest("/clips/SHOT", &both, discoveryList()).playbackUtility,
              HDFFFmpegUtility::sharedInstance());
    const Dictionary movie{{"Format Utility", "RED"}};
    EXPECT_EQ(PXPPlaybackItem::fromRequest("/clips/r.R3D", &movie, discoveryList()).playbackUtility, nullptr);
}

// A frame-folder format no family reads.
class UnreadFrameFolderUtility : public HDFRawImageSequenceUtility {
public:
    // Nothing but the name is changed from the base class, yet this utility must get route 3 where
    // the base's shared instance gets 2. Being derived from the image sequence utility is
    // therefore not enough to find a reader.
    UnreadFrameFolderUtility() { setName("Unread Frames"); }
};

TEST(PXPPlayerChoice, FirstMatchingRowWins)
{
    const auto arri = HDFARRIRawUtility::sharedInstance();
    const auto dng = HDFAdobeCinemaDNGUtility::sharedInstance();
    const auto images = HDFRawImageSequenceUtility::sharedInstance();
    const auto dpx = HDFDPXUtility::sharedInstance();
    const auto red = HDFRedUtility::sharedInstance();
    const auto redOne = HDFRedONEUtility::sharedInstance();
    const auto apple = HDFAppleAVUtility::sharedInstance();
    const auto ffmpeg = HDFFFmpegUtility::sharedInstance();
    // The rows below hold raw pointers, so this object and the references above have to outlive
    // the loop.
    const UnreadFrameFolderUtility unread;
    struct Case {
        const HDFUtility* playback;
        const HDFUtility* media;
        bool transformer;
        int route; // as the test probe reports it; 3: no family reads the folder
    };
    // ARRI for playback wins over RED as the media utility. RED gives 4 only in the media place:
    // as the playback utility alone it gives 6. The transformer flag decides between the two Apple
    // rows, 5 with it and 6 without, while FFmpeg stays at 6 even with it. No utilities at all
    // also give 6.
    const Case cases[] = {
            {arri.get(), red.get(), true, 0},
            {dng.get(), nullptr, false, 1},
            {images.get(), nullptr, false, 2},
            {dpx.get(), nullptr, false, 2},
            {&unread, nullptr, false, 3},
            {apple.get(), red.get(), true, 4}, // RED wins over the platform
            {ffmpeg.get(), redOne.get(), false, 4},
            {red.get(), nullptr, false, 6},
            {apple.get(), apple.get(), true, 5},
            {apple.get(), apple.get(), false, 6},
            {ffmpeg.get(), nullptr, true, 6},
            {nullptr, nullptr, false, 6},
    };
    // The family is turned into a route number so that the table can also express that no family
    // was found.
    for (const Case& c : cases)
        EXPECT_EQ(PXPPlayerChoice::routeNumber(
                          PXPPlayerChoice::readerFamily(c.playback, c.media, c.transformer)),
                  c.route)
                << (c.playback ? c.playback->name() : "none") << " / "
                << (c.media ? c.media->name() : "none");
}

} // namespace
} // namespace pellix
