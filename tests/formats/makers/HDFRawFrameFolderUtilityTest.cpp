/*
 * Checks the utilities that treat a folder of raw frames as one clip, for ARRIRAW and CinemaDNG.
 * Recognition counts frames of the utility's own extension; metadata then comes from a frame's
 * header and from an XML sidecar named after the folder. The helpers at the top turn callback
 * answers into return values. One ARRI test installs a fake backend that supplies headers by file
 * name, while others make small frame folders to be read. Where names and counts are enough, the
 * files hold filler text.
 */
#include "formats/HDFFormatAggregate.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/makers/adobe/HDFAdobeCinemaDNGUtility.h"
#include "formats/makers/arri/HDFARRIRawUtility.h"
#include "media/image/AVMImage.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/arri/FakeARRBackend.h"
#include "readers/dng/DNGFixtures.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <future>

namespace pellix {
namespace {

std::shared_ptr<AVMImage> posterOf(const HDFDecoderUtility& utility, const HDFURL& url)
{
    // A promise cannot be copied, so the callback holds it through a shared pointer and keeps it
    // alive until the answer is set.
    auto answer = std::make_shared<std::promise<std::shared_ptr<AVMImage>>>();
    auto future = answer->get_future();
    utility.asynchronuslyCreatePosterImageForVideoFileAtURL(
            url, [answer](auto image) { answer->set_value(image); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

// Makes a one-byte file, enough for checks that go by name; the folder must exist already, since
// ofstream creates none.
void touch(const std::filesystem::path& path)
{
    std::ofstream(path) << "x";
}

// The local is captured by reference, so this relies on the callback running before the call
// returns. If it never runs, the answer stays 99, which no test expects.
HDFNodeType nodeTypeOf(const HDFUtility& utility, const HDFURL& url)
{
    HDFNodeType answer = 99;
    utility.determineMediaPlaybackLevelOfItemAtURL(url, [&](HDFNodeType type) { answer = type; });
    return answer;
}

// Two frames of the utility's own extension (any case) make a clip; other files never do.
TEST(HDFRawFrameFolders, TwoFramesOfTheirOwnKindAreAClip)
{
    const std::shared_ptr<HDFRawImageSequenceUtility> utilities[] = {
            HDFARRIRawUtility::sharedInstance(), HDFAdobeCinemaDNGUtility::sharedInstance()};
    for (const auto& utility : utilities) {
        const bool arri = utility->rawImageFileExtension() == "ARI";
        const std::string ext = arri ? "ari" : "dng", mixedCase = arri ? "F1.Ari" : "F1.Dng";
        SCOPED_TRACE(ext);
        const auto clip = test::rawScratchFolder("clip");
        touch(clip / ("f10." + ext));
        EXPECT_EQ(nodeTypeOf(*utility, clip), kHDFNodeTypeNone); // one frame is no clip
        // Decoys: another picture type, a name whose frame extension is not last, and a sound
        // file. The folder still counts one frame.
        touch(clip / "f9.tif");
        touch(clip / ("f2." + ext + ".txt"));
        touch(clip / "sound.wav");
        EXPECT_EQ(nodeTypeOf(*utility, clip), kHDFNodeTypeNone);
        // F1.Ari or F1.Dng is the second frame, so the extension has to be compared without case.
        touch(clip / mixedCase);
        EXPECT_EQ(nodeTypeOf(*utility, clip), kHDFNodeTypeImageSequence);
        // The frames hold one letter each, so ARRI, which goes by the folder here, says yes and
        // CinemaDNG says no.
        EXPECT_EQ(utility->fileAtURLHasVideoTrack(clip), arri); // DNG frames must also read
        EXPECT_EQ(nodeTypeOf(*utility, clip / ("f10." + ext)), kHDFNodeTypeNone);
        touch(clip / ("f3." + ext));
        // Frames are ordered by number and not as text: F1, f3, f10, where text order would put
        // f10 before f3.
        EXPECT_EQ(utility->orderedRawImageSequenceURLsAtURL(clip),
                  (std::vector<HDFURL>{clip / mixedCase, clip / ("f3." + ext), clip / ("f10." + ext)}));
        EXPECT_EQ(utility->orderedRawImageSequenceFilesAtURL(clip, 1)->size(), 1u);
        EXPECT_TRUE(utility->orderedRawImageSequenceFilesAtURL(clip / "gone", 5)->empty());

        // A folder of a hundred JPEG pictures is a plain sequence, not a raw clip.
        const auto pictures = test::rawScratchFolder("pictures");
        for (int i = 0; i < 100; ++i)
            touch(pictures / fmt::format("p{:03}.jpg", i));
        EXPECT_EQ(nodeTypeOf(*utility, pictures), kHDFNodeTypeNone);
        EXPECT_EQ(nodeTypeOf(*HDFRawImageSequenceUtility::sharedInstance(), pictures),
                  kHDFNodeTypeImageSequence);
    }
}

// The player's recognition (the first match of the discovery list) names the right utility.
TEST(HDFRawFrameFolders, RecognitionFindsTheFrameFolderUtility)
{
    const auto aggregate = HDFFormatAggregate::sharedInstance();
    // get() blocks until the callback has run. A promise can be set once, so a second callback
    // would throw: the search has to report exactly one answer, with a null utility turned into an
    // empty name.
    auto firstMatch = [&](const HDFURL& url) {
        std::promise<std::string> answer;
        aggregate->discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
                url, aggregate->orderedUtilitiesByFormatDiscoverySpeed(),
                [&](HDFUtilityRef utility, const HDFURL&, HDFNodeType) {
                    answer.set_value(utility ? utility->name() : "");
                });
        return answer.get_future().get();
    };
    EXPECT_EQ(firstMatch(test::makeARRIFolder("A001", 2)), "ARRI Alexa Raw");
    EXPECT_EQ(firstMatch(test::makeDNGFolder("D001", 2)), "Adobe CinemaDNG");
}

TEST(HDFARRIRawUtility, HeaderGivesRateDurationTimecodeAndTheRest)
{
    auto backend = std::make_shared<test::FakeARRBackend>();
    auto header = test::fakeHeader(25000, 2880, 1620);
    // One plain binary byte per field: 0A, 1E, 0F and 05 are 10, 30, 15 and 5, read back below as
    // 10:30:15:05.
    header.cameraDeviceInfo.Master_TC.TimeCode = 0x0A1E0F05;
    header.cameraDeviceInfo.Master_TC.TimeBase = 25000;
    header.imageDataInfo.ImageDataSize = 1234;
    header.cameraDeviceInfo.CameraModel = "ALEXA";
    const auto folder = test::rawScratchFolder("CLIP");
    // 1000 frames at 25000 / 1000 = 25 a second last 40 seconds, the duration expected below. The
    // fake backend keys its headers by file name, so each frame gets its own entry.
    for (int i = 0; i < 1000; ++i) {
        const auto name = fmt::format("CLIP_{:07}.ari", i);
        std::ofstream(folder / name) << "frame";
        backend->headers[name] = header;
    }
    test::InstalledARRBackend installed(backend);

    const auto metadata = HDFARRIRawUtility::sharedInstance()->metadataDictionaryForFileAtURL(folder);
    EXPECT_EQ(metadata.path(kHDFMediaMetadataFileURL), folder);
    EXPECT_DOUBLE_EQ(metadata.doubleValue(kHDFMediaMetadataDuration), 40.0);
    // The mask keeps the whole-number rate and drops higher flag bits, such as 0x70000 at 25.
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate) & 0xFFF, 25u);
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions), (Size{2880, 1620}));
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "10:30:15:05");
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataDropFrame), 0u);
    EXPECT_FALSE(metadata.contains(kHDFMediaMetadataSize));
    EXPECT_FALSE(metadata.contains(kHDFMediaMetadataMediaFormat));
    const Dictionary* additional = metadata.dictionary(kHDFMediaMetadataAdditionalMetadata);
    ASSERT_TRUE(additional);
    EXPECT_EQ(additional->unsignedIntegerValue("ImageDataSize"), 1234u);
    EXPECT_EQ(additional->string("Camera Model"), "ALEXA");
    EXPECT_FALSE(additional->contains("Width"));

    EXPECT_TRUE(HDFARRIRawUtility::sharedInstance()
                        ->metadataDictionaryForFileAtURL(test::rawScratchFolder("none"))
                        .empty());
}

// Frames as LibRaw reads them: the header gives the size and the camera model and nothing else,
// so rate, start timecode and drop frame come from the sidecar or are left out, never made 0.
TEST(HDFARRIRawUtility, FieldsTheHeaderDoesNotGiveComeFromTheSidecarOrStayOut)
{
    const auto folder = test::makeARRIFolder("CLIP", 48, {96, 64, 0});
    const auto utility = HDFARRIRawUtility::sharedInstance();
    auto metadata = utility->metadataDictionaryForFileAtURL(folder);
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions), (Size{96, 64}));
    // No sidecar exists yet. Without a rate the duration is unknown as well, although the 48
    // frames can be counted.
    for (const char* absent :
         {kHDFMediaMetadataFrameRate, kHDFMediaMetadataDuration, kHDFMediaMetadataTextualStartTimecode,
          kHDFMediaMetadataEncodedStartTimecode, kHDFMediaMetadataDropFrame})
        EXPECT_FALSE(metadata.contains(absent)) << absent;
    const Dictionary* additional = metadata.dictionary(kHDFMediaMetadataAdditionalMetadata);
    ASSERT_TRUE(additional);
    EXPECT_EQ(additional->string("Camera Model"), "Pellix Test Camera");
    EXPECT_TRUE(additional->contains("ImageDataSize"));
    for (const char* absent : {"Camera Serial Number", "Lens Serial Number", "Camera ID", "Flipped", "Tint",
                               "Sharpness", "Camera Sensor FPS", "Camera Firmware Version"})
        EXPECT_FALSE(additional->contains(absent)) << absent;

    std::ofstream(folder / "CLIP.XML")
            << "<clip><input_rate>24</input_rate><start_tc>01:00:00:00</start_tc></clip>";
    metadata = utility->metadataDictionaryForFileAtURL(folder);
    // This mask also keeps 0x1000, a bit the 29.97 codes below carry, so the result shows it is
    // clear at 24. The 48 frames / 24 give the 2 seconds.
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate) & 0x1FFF, 24u);
    EXPECT_DOUBLE_EQ(metadata.doubleValue(kHDFMediaMetadataDuration), 2.0);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "01:00:00:00");
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataEncodedStartTimecode), 0x1000000000u);
    EXPECT_FALSE(metadata.contains(kHDFMediaMetadataDropFrame));
}

// The sidecar's "<start_tc>" as a BCD word: ARRIRAW and CinemaDNG folders take proper timecode
// texts only.
TEST(HDFRawFrameFolders, StartTimecodeFromTheSidecar)
{
    constexpr AVMBCDTimecode kNone = kInvalidBCDTimecode;
    // In the word, hours, minutes and seconds take two digits each and frames five: 10:20:30:12 is
    // 10 20 30 00012. Blanks around the text are dropped, an hour of one digit is accepted, and
    // frame 25 is refused at rate 25, whose labels end at 24.
    const struct {
        const char* sidecar; // nullptr: none
        AVMBCDTimecode word;
    } cases[] = {
            {nullptr, kNone},
            {"<clip><input_rate>25</input_rate></clip>", kNone},
            {"<clip><start_tc>01:00:00:00</start_tc></clip>", 0x1000000000},
            {"<clip><input_rate>29.97</input_rate><start_tc> 23:59:59;29\n</start_tc></clip>", 0x23595900029},
            {"<clip><start_tc>10:20:30:12</start_tc></clip>", 0x10203000012},
            {"<clip><start_tc>1:00:00:00</start_tc></clip>", 0x1000000000},
            {"<clip><start_tc>10:20</start_tc></clip>", kNone},
            {"<clip><input_rate>25</input_rate><start_tc>10:20:30:25</start_tc></clip>", kNone},
    };
    const std::shared_ptr<HDFRawImageSequenceUtility> arri = HDFARRIRawUtility::sharedInstance();
    const std::shared_ptr<HDFRawImageSequenceUtility> dng = HDFAdobeCinemaDNGUtility::sharedInstance();
    const auto folder = test::rawScratchFolder("CLIP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sidecar ? c.sidecar : "no sidecar");
        // Clears the previous row's sidecar; remove does nothing when the file is absent.
        std::filesystem::remove(folder / "CLIP.XML");
        if (c.sidecar)
            std::ofstream(folder / "CLIP.XML") << c.sidecar;
        EXPECT_EQ(arri->bcdStartTimecodeForVideoFileAtURL(folder), c.word);
        EXPECT_EQ(dng->bcdStartTimecodeForVideoFileAtURL(folder), c.word);
    }
}

// A drop-frame start at 29.97 makes the clip's rate drop-frame; at 25 it is a plain label.
TEST(HDFAdobeCinemaDNGUtility, DropFrameStartMakesTheRateDropFrame)
{
    const auto folder = test::makeDNGFolder("CLIP", 2);
    // The code is the rate number plus flag bits. At 29.97 the separator decides between 0x2000
    // for a semicolon and 0x4000 for a colon, giving 0x4301E and 0x4501E. At 25 the code is
    // 0x70019 and the text comes back with a colon.
    const struct {
        const char* rate;
        const char* start;
        AVMVideoFrameRate code;
        bool dropFrame;
        const char* text;
    } cases[] = {
            {"29.97", "01:00:00;02", 30 | 0x1000 | 0x2000 | 0x40000, true, "01:00:00;02"},
            {"29.97", "01:00:00:02", 30 | 0x1000 | 0x4000 | 0x40000, false, "01:00:00:02"},
            {"25", "01:00:00;02", 25 | 0x70000, false, "01:00:00:02"}, // a plain label at 25
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The temporary stream closes at the end of the statement, so the sidecar is written out
        // before the metadata is read.
        std::ofstream(folder / "CLIP.XML") << fmt::format(
                "<clip><input_rate>{}</input_rate><start_tc>{}</start_tc></clip>", c.rate, c.start);
        const auto metadata =
                HDFAdobeCinemaDNGUtility::sharedInstance()->metadataDictionaryForFileAtURL(folder);
        EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate), c.code);
        EXPECT_EQ(metadata.boolValue(kHDFMediaMetadataDropFrame), c.dropFrame);
        if (!c.text) {
            EXPECT_FALSE(metadata.contains(kHDFMediaMetadataEncodedStartTimecode));
            continue;
        }
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), c.text);
        // The word is the same in each row: it holds the label's digits, and drop frame shows in
        // the rate code and the flag.
        EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataEncodedStartTimecode), 0x1000000002u);
    }
}

TEST(HDFARRIRawUtility, PosterIsAProxyDecodeOfTheFirstFrame)
{
    const auto folder = test::makeARRIFolder("poster", 2);
    auto poster = posterOf(*HDFARRIRawUtility::sharedInstance(), folder);
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->pixelBuffer()->width(), 16u); // quarter of 64 at the default proxy factor
    // An empty folder still gets its callback, with a null image; without it posterOf would keep
    // waiting.
    EXPECT_FALSE(posterOf(*HDFARRIRawUtility::sharedInstance(), test::rawScratchFolder("empty")));
}

TEST(HDFRawFrameFolders, SoundFilesBesideTheFrames)
{
    const auto root = test::rawScratchFolder("root");
    std::filesystem::create_directories(root / "CLIP");
    std::filesystem::create_directories(root / "wav");
    std::ofstream(root / "CLIP" / "a.wav") << "RIFF";
    std::ofstream(root / "CLIP" / "notes.txt") << "x";
    std::ofstream(root / "wav" / "b.wav") << "RIFF";
    // The clip may be given as the folder, with a trailing slash or as a file inside it. ARRI then
    // looks in the clip folder and in the wav folder beside it, CinemaDNG in the clip folder
    // alone.
    for (const HDFURL& clip : {root / "CLIP", root / "CLIP/", root / "CLIP" / "notes.txt"})
        EXPECT_EQ(HDFARRIRawUtility::sharedInstance()->associatedExternalAudioURLsForVideoFileAtURL(clip),
                  (std::vector<HDFURL>{root / "CLIP" / "a.wav", root / "wav" / "b.wav"}))
                << clip;
    EXPECT_EQ(HDFAdobeCinemaDNGUtility::sharedInstance()->associatedExternalAudioURLsForVideoFileAtURL(
                      root / "CLIP"),
              (std::vector<HDFURL>{root / "CLIP" / "a.wav"}));
    // The sibling wav folder exists here too, but a clip that is missing gets no sound files.
    EXPECT_TRUE(HDFARRIRawUtility::sharedInstance()
                        ->associatedExternalAudioURLsForVideoFileAtURL(root / "gone")
                        .empty());
}

TEST(HDFAdobeCinemaDNGUtility, TracksSizeAndPosterComeFromTheFirstFrame)
{
    const auto utility = HDFAdobeCinemaDNGUtility::sharedInstance();
    test::DNGFrameRecipe recipe;
    // Orientation 8 in TIFF is a quarter turn, so width and height swap; the metadata and the
    // poster must both show the turned picture, 48 high.
    recipe.orientation = 8;
    const auto folder = test::makeDNGFolder("dng", 2, recipe);
    EXPECT_TRUE(utility->fileAtURLHasVideoTrack(folder));
    EXPECT_FALSE(utility->fileAtURLHasAudioTrack(folder));
    std::ofstream(folder / "sound.wav") << "RIFF";
    EXPECT_TRUE(utility->fileAtURLHasAudioTrack(folder));
    EXPECT_EQ(utility->metadataDictionaryForFileAtURL(folder).size(kHDFMediaMetadataDimensions),
              (Size{32, 48}));
    auto poster = posterOf(*utility, folder);
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->pixelBuffer()->height(), 48u);

    // Two DNG names would satisfy the count, but neither file reads as a frame. Without a video
    // track the folder reports no audio track either, despite the WAV.
    const auto broken = test::rawScratchFolder("broken");
    std::ofstream(broken / "a.dng") << "not a frame";
    std::ofstream(broken / "b.dng") << "not a frame";
    std::ofstream(broken / "sound.wav") << "RIFF";
    EXPECT_FALSE(utility->fileAtURLHasVideoTrack(broken));
    EXPECT_FALSE(utility->fileAtURLHasAudioTrack(broken));
}

} // namespace
} // namespace pellix
