/*
 * Builds small copies of Sony and JVC camera cards in scratch folders and checks how the maker
 * utilities classify, group and describe the clips. Recognition turns largely on the folders and
 * names around a file, so the clips are copies of a few shared media fixtures. Sidecar XML written
 * beside the MP4s supplies start timecodes, read back as text or BCD words. Tests that need real
 * media skip when a fixture is not there, and recognition is repeated on a lower-cased copy of the
 * tree.
 */
#include "CardFixtures.h"
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/makers/jvc/HDFJVCProHDXDCAMUtility.h"
#include "formats/makers/sony/HDFSonyXAVCMXFUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMExUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMHDUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMUtility.h"
#include "media/timecode/AVMTimeCode.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;
using test::Fixture;

using test::names;

// Lets expected values be written as labels; the invalid word becomes "none", which no timecode
// text can equal.
std::string startText(AVMBCDTimecode word)
{
    return word == kInvalidBCDTimecode ? "none" : AVMTimeCode::textualTimecodeFromBCDTimecode(word);
}

// An XDCAM EX card: two clip folders under BPAV/CLPR, each with its MP4 and sidecar XML, and
// the same layout under PRIVATE/JVC for the JVC utility.
struct XDCAMExCard {
    // Members are initialised in the order they are declared, so root has to stay ahead of the
    // paths built from it.
    fs::path root = test::scratchFolder("xdcam-ex-card");
    fs::path clip1 = root / "BPAV/CLPR/339_0123_01/339_0123_01.MP4";
    fs::path clip2 = root / "BPAV/CLPR/339_0123_02/339_0123_02.MP4";
    fs::path jvc = root / "jvc/PRIVATE/JVC/BPAV/CLPR/CLIP0001/CLIP0001.MP4";
    bool made = false;

    XDCAMExCard()
    {
        const auto mp4 = test::fixture(Fixture::MP4);
        made = test::placeCopy(mp4, clip1) && test::placeCopy(mp4, clip2) && test::placeCopy(mp4, jvc);
        // The LTC digits run frames, seconds, minutes, hours: 45302001 is frames 45, seconds 30,
        // minutes 20, hours 01. Taking the flag 40 off the frames leaves 05, so the clip starts at
        // 01:20:30:05.
        test::writeText(clip1.parent_path() / "339_0123_01M01.XML", test::xdcamSidecar("45302001", "30"));
        test::writeText(clip2.parent_path() / "339_0123_02M01.XML", test::xdcamSidecar("10000002", "25"));
        test::writeText(jvc.parent_path() / "CLIP0001M01.XML", test::xdcamSidecar("00000010", "25"));
    }
};

TEST(SonyCards, XDCAMExAndJVCClipsAreTheirOwnUtilitysWhateverTheCaseOfTheTree)
{
    XDCAMExCard card;
    if (!card.made)
        GTEST_SKIP() << "ffmpeg made no MP4";
    const auto lower =
            test::copyTreeRenamed(card.root, test::scratchFolder("xdcam-ex-lower") / "card", test::lowerCase);
    const auto relocate = [&](const fs::path& file) {
        return test::renamedPath(file, card.root, lower, test::lowerCase);
    };
    const auto& ex = *HDFSonyXDCAMExUtility::sharedInstance();
    const auto& jvc = *HDFJVCProHDXDCAMUtility::sharedInstance();
    // Rows give a path and the level expected from the EX and the JVC utility. A clip gets 137
    // from its own utility and 0 from the other; a sidecar and a clip folder get 0 from both.
    for (const auto& [clip, exLevel, jvcLevel] : std::vector<std::tuple<fs::path, uint64_t, uint64_t>>{
                 {card.clip1, 137, 0},
                 {card.jvc, 0, 137},
                 {card.clip1.parent_path() / "339_0123_01M01.XML", 0, 0},
                 {card.clip1.parent_path(), 0, 0}}) {
        EXPECT_EQ(test::levelOf(ex, clip), exLevel) << clip;
        EXPECT_EQ(test::levelOf(jvc, clip), jvcLevel) << clip;
        EXPECT_EQ(test::levelOf(ex, relocate(clip)), exLevel) << relocate(clip);
        EXPECT_EQ(test::levelOf(jvc, relocate(clip)), jvcLevel) << relocate(clip);
    }
    // A clip copied out of its clip folder is no card clip.
    const auto loose = test::scratchFolder("xdcam-ex-loose") / "BPAV/CLPR/339_0123_01.MP4";
    // The bytes are those of a recognised clip; what is missing is the folder named after the clip
    // between CLPR and the file.
    test::placeCopy(card.clip1, loose);
    EXPECT_EQ(test::levelOf(ex, loose), 0u);
}

// The LTC frames byte shows its drop-frame flag as 40 in the frames' digits: dropped at any rate
// up to 30; at 29.97 the flag makes the count drop labels, whose skipped labels are refused.
TEST(SonyCards, SidecarStartTimecodeDropsTheLTCFlag)
{
    const auto folder = test::scratchFolder("xdcam-sidecar");
    // The frames 45 give 05 at 30 and at 25. At 29.97 the flag in 42000100 gives frame 02, the
    // first label kept after the skip at minute 1, while 10000002 has frames 10 without the flag
    // and keeps them. Seven digits, or characters that are no digits, give no timecode.
    const struct {
        std::string ltc, fps, expected;
        bool increment = true;
    } cases[] = {
            {"45302001", "30", "01:20:30:05"},
            {"45302001", "25", "01:20:30:05"},
            {"41000100", "29.97", "none"}, // 00:01:00;01, a label the count skips
            {"42000100", "29.97", "00:01:00:02"},
            {"01000100", "29.97", "00:01:00:01"}, // no flag: every label counts
            {"00306101", "25", "none"},           // 61 minutes
            {"10000002", "29.97", "02:00:00:10"},
            {"45302001", "30", "none", false},
            {"4530200", "30", "none"},
            {"garbage!", "30", "none"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder per case keeps one row's sidecar from being found for the next row's clip.
        const auto clip = folder / ("C" + std::to_string(n++)) / "CLIP.MP4";
        test::writeText(clip, "not read");
        // The sidecar's name differs from the clip's in case, clipM01.xml beside CLIP.MP4, and
        // must still be found.
        test::writeText(clip.parent_path() / "clipM01.xml", test::xdcamSidecar(c.ltc, c.fps, c.increment));
        EXPECT_EQ(startText(HDFSonyXDCAMUtility().bcdStartTimecodeForVideoFileAtURL(clip)), c.expected)
                << c.ltc << " at " << c.fps;
    }
    // No sidecar, a damaged one, an empty one: no start timecode and an empty sidecar dictionary.
    const auto bare = folder / "bare/CLIP.MP4";
    test::writeText(bare, "x");
    EXPECT_EQ(HDFSonyXDCAMUtility().bcdStartTimecodeForVideoFileAtURL(bare), kInvalidBCDTimecode);
    // The XML breaks off inside an attribute, is empty, or is 5000 bytes that are not valid UTF-8.
    const std::string damagedSidecars[] = {
            "<NonRealTimeMeta><LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"0\" value=", "",
            std::string(5000, '\xFF')};
    for (const auto& damaged : damagedSidecars) {
        test::writeText(bare.parent_path() / "CLIPM01.XML", damaged);
        EXPECT_EQ(HDFSonyXDCAMUtility().bcdStartTimecodeForVideoFileAtURL(bare), kInvalidBCDTimecode);
        EXPECT_TRUE(HDFSonyXDCAMUtility().metadataDictionaryForFileAtURL(bare).empty());
    }
}

TEST(SonyCards, XDCAMExMetadataTakesTheSidecarTimecodeOverFFmpegs)
{
    XDCAMExCard card;
    if (!card.made)
        GTEST_SKIP();
    const Dictionary ex = HDFSonyXDCAMExUtility().metadataDictionaryForFileAtURL(card.clip1);
    EXPECT_EQ(ex.string(kHDFMediaMetadataTextualStartTimecode), "01:20:30:05");
    EXPECT_NE(ex.string(kHDFMediaMetadataDimensions), "Unknown");
    // The JVC clip's sidecar timecode is the clip's own too.
    const Dictionary jvc = HDFJVCProHDXDCAMUtility().metadataDictionaryForFileAtURL(card.jvc);
    EXPECT_EQ(jvc.string(kHDFMediaMetadataTextualStartTimecode), "10:00:00:00");
    // The direct timecode query and the metadata text have to agree; the sidecar's 00000010 is
    // hour 10 with the rest zero.
    EXPECT_EQ(startText(HDFJVCProHDXDCAMUtility().bcdStartTimecodeForVideoFileAtURL(card.jvc)),
              "10:00:00:00");
}

TEST(SonyCards, XDCAMExVolumeAndSpans)
{
    XDCAMExCard card;
    if (!card.made)
        GTEST_SKIP();
    const auto& ex = *HDFSonyXDCAMExUtility::sharedInstance();
    // Volume and span are asked for from different clips and give the same ordered list, whichever
    // clip is passed in. The two names share their first eight characters, 339_0123.
    EXPECT_EQ(names(ex.orderedVolumeURLsForVideoFile(card.clip1)), "339_0123_01.MP4 339_0123_02.MP4");
    EXPECT_EQ(names(ex.orderedSpanURLsForVideoFile(card.clip2)), "339_0123_01.MP4 339_0123_02.MP4");
    // A card of one clip has no volume.
    EXPECT_EQ(names(ex.orderedVolumeURLsForVideoFile(card.jvc)), "");
    // Names shorter than eight characters span nothing.
    const auto shortNames = test::scratchFolder("xdcam-short") / "CLPR";
    test::writeText(shortNames / "A1/A1.MP4", "x");
    test::writeText(shortNames / "A2/A2.MP4", "x");
    EXPECT_EQ(names(ex.orderedVolumeURLsForVideoFile(shortNames / "A1/A1.MP4")), "A1.MP4 A2.MP4");
    EXPECT_EQ(names(ex.orderedSpanURLsForVideoFile(shortNames / "A1/A1.MP4")), "");
}

TEST(SonyCards, XAVCAndXDCAMHDTellClipsFromProxiesByFolderAndXDROOT)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    const auto audioOnly = test::fixture(Fixture::MXFAudioOnly);
    if (mxf.empty() || audioOnly.empty())
        GTEST_SKIP();
    const auto root = test::scratchFolder("sony-mxf");
    // Under XDROOT the XAVC utility gives 137 in Clip and 273 in Sub; without XDROOT the XDCAM HD
    // utility takes the Clip folder. The audio-only file gets 0 from both even in the right
    // folder, so contents count too.
    const struct {
        fs::path file;
        fs::path source;
        uint64_t xavc, hd;
    } cases[] = {
            {root / "card/XDROOT/Clip/C0001.MXF", mxf, 137, 0},
            {root / "card/XDROOT/Clip/C0002.MXF", mxf, 137, 0},
            {root / "card/XDROOT/Sub/C0001S01.MXF", mxf, 273, 0},
            {root / "card/XDROOT/Clip/A0001.MXF", audioOnly, 0, 0},
            {root / "disc/Clip/C0001.MXF", mxf, 0, 137},
            {root / "disc/Other/C0001.MXF", mxf, 0, 0},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(test::placeCopy(c.source, c.file));
    const auto lower =
            test::copyTreeRenamed(root, test::scratchFolder("sony-mxf-lower") / "r", test::lowerCase);
    for (const auto& c : cases) {
        const auto lowered = test::renamedPath(c.file, root, lower, test::lowerCase);
        for (const auto& file : {c.file, lowered}) {
            EXPECT_EQ(test::levelOf(HDFSonyXAVCMXFUtility(), file), c.xavc) << file;
            EXPECT_EQ(test::levelOf(HDFSonyXDCAMHDUtility(), file), c.hd) << file;
        }
    }
    // A volume gathers the Clip folder's MXF files named with "clip"; one file is no volume.
    test::writeText(root / "card/XDROOT/Clip/Clip0001.MXF", "x");
    test::writeText(root / "card/XDROOT/Clip/clip0002.mxf", "x");
    // The clip asked about, C0001.MXF, is not in the list itself because its name lacks "clip";
    // the match ignores case.
    EXPECT_EQ(names(HDFSonyXAVCMXFUtility().orderedVolumeURLsForVideoFile(cases[0].file)),
              "Clip0001.MXF clip0002.mxf");
    test::writeText(root / "disc/Clip/CLIP0001.MXF", "x");
    EXPECT_EQ(names(HDFSonyXDCAMHDUtility().orderedVolumeURLsForVideoFile(cases[4].file)), "");
    const Dictionary metadata = HDFSonyXAVCMXFUtility().metadataDictionaryForFileAtURL(cases[0].file);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "01:00:00:00");
}

} // namespace
} // namespace pellix
