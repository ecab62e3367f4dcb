/*
 * Builds small camera-card folder trees in scratch folders and checks what the Canon, JVC and
 * GoPro utilities make of them: whether a file's place and name are accepted, which neighbours
 * form its volume or span, and which start timecode and drop-frame flag come back. Each test
 * writes its whole tree first and then queries the utilities with paths from it. Only the Canon XF
 * test copies real media, so it skips when the MXF fixture cannot be made; the others get by with
 * one-letter files and short XML texts.
 */
#include "CardFixtures.h"
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/HDFUtility.h"
#include "formats/makers/canon/HDFCanonEOSCinemaUtility.h"
#include "formats/makers/canon/HDFCanonEOSConsumerUtility.h"
#include "formats/makers/canon/HDFCanonXFUtility.h"
#include "formats/makers/gopro/HDFGoProHeroUtility.h"
#include "formats/makers/jvc/HDFJVCProHDProResUtility.h"
#include "media/timecode/AVMTimeCode.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;
using test::Fixture;

using test::names;

TEST(CanonCards, XFAndEOSCinemaSplitClipsByXFInTheirNames)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    if (mxf.empty())
        GTEST_SKIP();
    const auto root = test::scratchFolder("canon-xf") / "card";
    // At most one of the two utilities may claim a file. XF in the clip name gives the level to
    // Canon XF, its absence gives it to EOS Cinema, and the last row shows that the name is not
    // enough: outside CONTENTS/CLIPS001 both answer 0.
    const struct {
        std::string file;
        uint64_t xf, cinema;
    } cases[] = {
            {"CONTENTS/CLIPS001/AA0001/AA0001XF01.MXF", 137, 0},
            {"CONTENTS/CLIPS001/AA0001/AA000101.MXF", 0, 137},
            {"CONTENTS/CLIPS001/AA0001/AA000102.MXF", 0, 137},
            {"CONTENTS/CLIPS001/AA0002/AA000201.MXF", 0, 137},
            {"OTHER/AA0003/AA0003XF01.MXF", 0, 0},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(test::placeCopy(mxf, root / c.file));
    // The same card again with its names in lower case. The loop below asks about both copies, so
    // recognition must not depend on letter case.
    const auto lower =
            test::copyTreeRenamed(root, test::scratchFolder("canon-xf-lower") / "card", test::lowerCase);
    for (const auto& c : cases) {
        for (const auto& file :
             {root / c.file, test::renamedPath(root / c.file, root, lower, test::lowerCase)}) {
            EXPECT_EQ(test::levelOf(HDFCanonXFUtility(), file), c.xf) << file;
            EXPECT_EQ(test::levelOf(HDFCanonEOSCinemaUtility(), file), c.cinema) << file;
        }
    }
    // This clip lies in AA0001. Its volume also takes in AA000201.MXF from the neighbouring clip
    // folder but not the file under OTHER, while its span stays within AA0001. The XF clip comes
    // first, which plain byte order would not give, since "0" sorts before "X".
    const auto clip = root / cases[1].file;
    EXPECT_EQ(names(HDFCanonXFUtility().orderedVolumeURLsForVideoFile(clip)),
              "AA0001XF01.MXF AA000101.MXF AA000102.MXF AA000201.MXF");
    EXPECT_EQ(names(HDFCanonEOSCinemaUtility().orderedSpanURLsForVideoFile(clip)),
              "AA0001XF01.MXF AA000101.MXF AA000102.MXF");
    EXPECT_EQ(names(HDFCanonXFUtility().orderedSpanURLsForVideoFile(root / cases[3].file)), "AA000201.MXF");
    // The Canon XF utility answered level 0 for this clip above, yet it still reads the start
    // timecode. The BCD value and the metadata entry must agree.
    EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecode(
                      HDFCanonXFUtility().bcdStartTimecodeForVideoFileAtURL(clip)),
              "01:00:00:00");
    EXPECT_EQ(HDFCanonXFUtility().metadataDictionaryForFileAtURL(clip).string(
                      kHDFMediaMetadataTextualStartTimecode),
              "01:00:00:00");
}

TEST(CanonCards, EOSConsumerPlaceAndVolume)
{
    const auto folder = test::scratchFolder("canon-eos") / "DCIM/100eos5d";
    test::writeText(folder / "MVI_0001.MOV", "x");
    test::writeText(folder / "MVI_0002.MOV", "x");
    // A folder with a clip's extension: the volume list has to leave it out.
    fs::create_directories(folder / "X.MOV");
    // A sibling folder under the same DCIM, which the volume of 100eos5d must not reach into.
    test::writeText(folder.parent_path() / "100CANON/MVI_0003.MOV", "x");
    EXPECT_EQ(names(HDFCanonEOSConsumerUtility().orderedVolumeURLsForVideoFile(folder / "MVI_0001.MOV")),
              "MVI_0001.MOV MVI_0002.MOV");
    EXPECT_EQ(test::levelOf(HDFCanonEOSConsumerUtility(), folder.parent_path() / "100CANON/MVI_0003.MOV"),
              0u);
    EXPECT_EQ(test::levelOf(HDFCanonEOSConsumerUtility(), folder), 0u);
    // The base of the EOS utilities has no singleton of its own.
    EXPECT_EQ(HDFCanonEOSUtility::sharedInstance(), HDFUtility::sharedInstance());
}

TEST(JVCCards, QuickTimeClipInfoFileGivesStartTimecodeAndDropFrame)
{
    const auto root = test::scratchFolder("jvc-cqav") / "card/PRIVATE/JVC/CQAV";
    // DROPFRAME is TRUE in each sidecar built here, so a clip reports false only when its sidecar
    // is absent or cannot be parsed.
    const auto info = [](const std::string& timeCode) {
        return "<?xml version=\"1.0\"?>\n<Info>\n  <TimeCode startTc=\"" + timeCode +
               "\" DROPFRAME=\"TRUE\"/>\n</Info>\n";
    };
    // The timecode needs eight digits in a row: "TC 12345612 " still gives 12:34:56:12, while
    // "01:00:00:00" gives none. The drop-frame flag is read independently, so it stays true in
    // rows whose timecode is rejected.
    const struct {
        std::string clip, infoText, start;
        bool dropFrame;
    } cases[] = {
            {"CLIP0001.MOV", info("01000000"), "01:00:00:00", true},
            {"CLIP0002.mov", info("TC 12345612 "), "12:34:56:12", true},
            {"CLIP0003.MOV", info("01:00:00:00"), "", true},
            {"CLIP0004.MOV", "<Info><TimeCode startTc=", "", false},
            {"CLIP0005.MOV", "", "", false},
            {"CLIP0006.MOV", info("10612000"), "", true}, // 61 minutes: no timecode
    };
    for (const auto& c : cases) {
        test::writeText(root / "CLIP" / c.clip, "x");
        // CLIP0005 needs a sidecar that exists but is empty, unlike NOINFO.MOV below, which gets
        // none. The first eight characters are the clip name without its extension, so new rows
        // must keep that length.
        if (!c.infoText.empty() || c.clip == "CLIP0005.MOV")
            test::writeText(root / "INFO" / (c.clip.substr(0, 8) + ".XML"), c.infoText);
    }
    test::writeText(root / "CLIP/NOINFO.MOV", "x");
    const HDFJVCProHDProResUtility jvc;
    for (const auto& c : cases) {
        const auto clip = root / "CLIP" / c.clip;
        EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecode(jvc.bcdStartTimecodeForVideoFileAtURL(clip)),
                  c.start)
                << c.clip;
        EXPECT_EQ(jvc.videoFileIsDropFrame(clip), c.dropFrame) << c.clip;
    }
    EXPECT_FALSE(jvc.videoFileIsDropFrame(root / "CLIP/NOINFO.MOV"));
    const Dictionary metadata = jvc.metadataDictionaryForFileAtURL(root / "CLIP/CLIP0001.MOV");
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "01:00:00:00");
    EXPECT_TRUE(metadata.boolValue(kHDFMediaMetadataDropFrame));
    // A missing or broken sidecar does not remove a clip from the volume, and ".mov" counts like
    // ".MOV".
    EXPECT_EQ(names(jvc.orderedVolumeURLsForVideoFile(root / "CLIP/CLIP0001.MOV")),
              "CLIP0001.MOV CLIP0002.mov CLIP0003.MOV CLIP0004.MOV CLIP0005.MOV CLIP0006.MOV NOINFO.MOV");
    EXPECT_EQ(test::levelOf(jvc, root / "INFO/CLIP0001.XML"), 0u);
}

TEST(JVCCards, QuickTimeSpansShareTheNameBeforeTheUnderscore)
{
    const auto folder = test::scratchFolder("jvc-spans") / "PRIVATE/JVC/CQAV/CLIP";
    for (const char* name : {"A001_01.MOV", "A001_02.MOV", "B002_01.MOV"})
        test::writeText(folder / name, "x");
    const HDFJVCProHDProResUtility jvc;
    EXPECT_EQ(names(jvc.orderedSpanURLsForVideoFile(folder / "A001_02.MOV")), "A001_01.MOV A001_02.MOV");
    // A clip without partners gives an empty span here, whereas the Canon XF utility lists a lone
    // clip by itself.
    EXPECT_EQ(names(jvc.orderedSpanURLsForVideoFile(folder / "B002_01.MOV")), "");
}

TEST(GoProCards, PlaceOfTheFileAndItsVolume)
{
    const auto card = test::scratchFolder("gopro") / "card";
    // The refused rows each break one condition: the file name, the depth below the numbered
    // folder, or the DCIM folder at the top.
    const struct {
        std::string file;
        bool accepted;
    } cases[] = {
            {"DCIM/100GOPRO/GOPR0001.MP4", true},   {"dcim/100gopro/gp010001.mp4", true},
            {"DCIM/100GOPRO/clip.mp4", false},      {"DCIM/100GOPRO/sub/GOPR0002.MP4", false},
            {"MEDIA/100GOPRO/GOPR0003.MP4", false},
    };
    for (const auto& c : cases)
        test::writeText(card / c.file, "x");
    const HDFGoProHeroUtility gopro;
    for (const auto& c : cases)
        EXPECT_EQ(gopro.fileIsInGoProPlace(card / c.file), c.accepted) << c.file;
    EXPECT_FALSE(gopro.fileIsInGoProPlace(card / "DCIM/100GOPRO"));
    EXPECT_EQ(test::levelOf(gopro, card / "DCIM/100GOPRO/clip.mp4"), 0u);

    // The volume list does not need a DCIM folder. It gathers the files whose names begin with
    // GoPro, and asking with a file outside that group gives an empty list.
    const auto footage = test::scratchFolder("gopro-volume") / "GoPro Footage/100GOPRO";
    for (const char* name : {"GoPro_1.mp4", "GoPro_2.MP4", "other.mp4"})
        test::writeText(footage / name, "x");
    EXPECT_EQ(names(gopro.orderedVolumeURLsForVideoFile(footage / "GoPro_1.mp4")), "GoPro_1.mp4 GoPro_2.MP4");
    EXPECT_EQ(names(gopro.orderedVolumeURLsForVideoFile(footage / "other.mp4")), "");
}

} // namespace
} // namespace pellix
