// Card layouts whose movies the platform probe answers for: real movies made by ffmpeg, so the
// probe runs (a fixture that cannot be made fails the test instead of skipping it).
#include "CardFixtures.h"
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/HDFUtility.h"
#include "formats/makers/canon/HDFCanonEOSConsumerUtility.h"
#include "formats/makers/gopro/HDFGoProHeroUtility.h"
#include "formats/makers/jvc/HDFJVCProHDProResUtility.h"
#include "formats/makers/panasonic/HDFPanasonicP2Utility.h"
#include "formats/makers/panasonic/HDFPanasonicVaricamUtility.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;
using test::Fixture;

struct PlacedMovie {
    const HDFUtility& utility;
    const char* where;
    Fixture fixture;
    uint64_t level;
    uint64_t nodeType;
};

TEST(PlatformCardMovies, NodeTypesComeFromThePlatformProbeInPlace)
{
    const HDFGoProHeroUtility gopro;
    const HDFCanonEOSConsumerUtility eos;
    const HDFJVCProHDProResUtility jvc;
    const HDFPanasonicP2Utility p2;
    const HDFPanasonicVaricamUtility varicam;
    const PlacedMovie cases[] = {
            // GoPro passes the platform's answer through: 9 video, 2 audio only, 0 not a movie.
            {gopro, "dcim/100gopro/GOPR0001.MP4", Fixture::MP4, 9, 9},
            {gopro, "dcim/100gopro/GOPR0002.M4A", Fixture::M4ACoverArt, 2, 2},
            {gopro, "dcim/100gopro/GOPR0003.MP4", Fixture::MKV, 0, 0},
            {gopro, "dcim/100gopro/sub/GOPR0004.MP4", Fixture::MP4, 0, 0},
            // EOS consumer and JVC QuickTime clips: 137 for a playable movie in place.
            {eos, "dcim/100eos5d/MVI_0001.MOV", Fixture::MOVTimecode, 137, 0},
            {eos, "dcim/100canon/MVI_0002.MOV", Fixture::MOVTimecode, 0, 0},
            {eos, "dcim/100eos5d/MVI_0003.MOV", Fixture::WAV, 0, 0},
            {jvc, "PRIVATE/JVC/CQAV/CLIP/CLIP0001.MOV", Fixture::MOVTimecode, 137, 0},
            {jvc, "private/jvc/cqav/clip/CLIP0002.MOV", Fixture::MOVTimecode, 137, 0},
            {jvc, "PRIVATE/JVC/CQAV/INFO/CLIP0003.MOV", Fixture::MOVTimecode, 0, 0},
            // P2 and VariCam proxies: 257 from both probes when the platform plays them.
            {p2, "CONTENTS/PROXY/0001AB.MP4", Fixture::MP4, 257, 257},
            {p2, "CONTENTS/PROXY/0002AB.MP4", Fixture::RandomBytes, 0, 0},
            {varicam, "CONTENTS/PROXY/0003AB.MOV", Fixture::MOVTimecode, 257, 257},
    };
    const auto card = test::scratchFolder("platform-card");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto file = card / c.where;
        ASSERT_TRUE(test::placeCopy(test::fixture(c.fixture), file)) << test::fixtureName(c.fixture);
        EXPECT_EQ(test::levelOf(c.utility, file), c.level);
        EXPECT_EQ(test::nodeTypeOf(c.utility, file), c.nodeType);
    }
}

TEST(PlatformCardMovies, MetadataIsThePlatformsWithTheCardsOwnStartTimecode)
{
    const auto card = test::scratchFolder("platform-card-metadata");
    const auto movie = test::fixture(Fixture::MOVTimecode); // timecode track 10:00:00:00
    const auto gopro = card / "DCIM/100GOPRO/GOPR0001.MP4";
    const auto eos = card / "DCIM/100EOS5D/MVI_0001.MOV";
    const auto jvc = card / "PRIVATE/JVC/CQAV/CLIP/CLIP0001.MOV";
    const auto jvcWithoutInfo = card / "PRIVATE/JVC/CQAV/CLIP/CLIP0002.MOV";
    for (const auto& file : {gopro, eos, jvc, jvcWithoutInfo})
        ASSERT_TRUE(test::placeCopy(movie, file));
    test::writeText(card / "PRIVATE/JVC/CQAV/INFO/CLIP0001.XML",
                    "<Info><TimeCode startTc=\"01000000\" DROPFRAME=\"TRUE\"/></Info>\n");

    const HDFGoProHeroUtility goproUtility;
    const HDFCanonEOSConsumerUtility eosUtility;
    const HDFJVCProHDProResUtility jvcUtility;
    const struct {
        const HDFUtility& utility;
        fs::path file;
        const char* start;
        bool dropFrame;
    } cases[] = {
            {goproUtility, gopro, "10:00:00:00", false},
            {eosUtility, eos, "10:00:00:00", false},
            // The INFO file's start timecode replaces the movie's own.
            {jvcUtility, jvc, "01:00:00:00", true},
            {jvcUtility, jvcWithoutInfo, "10:00:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const Dictionary metadata = c.utility.metadataDictionaryForFileAtURL(c.file);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataMediaFormat), "Apple");
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), c.start);
        EXPECT_EQ(metadata.boolValue(kHDFMediaMetadataDropFrame), c.dropFrame);
        ASSERT_TRUE(metadata.size(kHDFMediaMetadataDimensions));
        EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions)->width, 64);
    }
}

} // namespace
} // namespace pellix
