#include "CardFixtures.h"
#include "FormatFixtures.h"

#include "formats/HDFFolderClips.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/HDFUtility.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;
using test::Fixture;

std::string listed(const fs::path& folder)
{
    std::string out;
    for (const auto& clip : HDFFolderClips::clipsInFolder(folder))
        out += (out.empty() ? "" : " ") + clip.url.filename().string() + "=" +
               (clip.unreadable ? "unreadable" : clip.utility->name());
    return out;
}

TEST(HDFFolderClips, CardFoldersListTheirClipsAndNothingBeside)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    const auto audio = test::fixture(Fixture::MXFAudioOnly);
    const auto mp4 = test::fixture(Fixture::MP4);
    if (mxf.empty() || audio.empty() || mp4.empty())
        GTEST_SKIP();
    const auto p2 = test::scratchFolder("clips-p2") / "card";
    test::placeCopy(mxf, p2 / "CONTENTS/VIDEO/0002CD.MXF");
    test::placeCopy(mxf, p2 / "CONTENTS/VIDEO/0001AB.MXF");
    test::placeCopy(audio, p2 / "CONTENTS/AUDIO/0001AB00.MXF");
    test::placeCopy(mp4, p2 / "CONTENTS/PROXY/0001AB.MP4");
    test::writeText(p2 / "CONTENTS/CLIP/0001AB.XML", "<P2Main/>");
    EXPECT_EQ(listed(p2), "0001AB.MXF=Panasonic P2 0002CD.MXF=Panasonic P2");
    // A folder of ordinary movies lists what plays; a file is its own list.
    const auto plain = test::scratchFolder("clips-plain");
    test::placeCopy(mp4, plain / "b.mp4");
    test::writeText(plain / "notes.txt", "not a clip");
    test::writeText(plain / "readme.nfo", "not a clip either");
    EXPECT_EQ(listed(plain), "b.mp4=Apple");
    EXPECT_EQ(listed(plain / "b.mp4"), "b.mp4=Apple");
}

// A file no utility takes that cannot be read (empty, as a failed copy leaves it) is listed as
// an unreadable clip where clips are kept: in the card's clip folders with their extension, or
// with an extension of media that plays as a clip, whatever the FFmpeg build writes (".mkv",
// ".m2ts", ".wav", DV's ".dif", ".mj2", ".qt", camera files such as ".cine", ".R3D" and ".insv").
// A card's index and sidecar files, its proxies and audio files, and
// a folder's subtitle and text sidecars (".srt", ".vtt", ".nfo") are not clips, empty or not.
TEST(HDFFolderClips, OnlyClipFilesThatCannotBeReadAreListedAsUnreadable)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    const auto audio = test::fixture(Fixture::MXFAudioOnly);
    const auto mp4 = test::fixture(Fixture::MP4);
    if (mxf.empty() || audio.empty() || mp4.empty())
        GTEST_SKIP();
    const auto nxcam = test::scratchFolder("unreadable-nxcam") / "card";
    const auto nxcamEmptyFirst = test::scratchFolder("unreadable-nxcam-first") / "card";
    const auto nxcamAllEmpty = test::scratchFolder("unreadable-nxcam-empty") / "card";
    if (!test::writeNXCAMCard(nxcam, {true}) || !test::writeNXCAMCard(nxcamEmptyFirst, {false, true}) ||
        !test::writeNXCAMCard(nxcamAllEmpty, {false}))
        GTEST_SKIP() << "ffmpeg made no transport stream";
    // With no clip to read, nothing says which files are the card's: its index files still are none.
    const auto bdmv = nxcamAllEmpty / "PRIVATE/AVCHD/BDMV";
    for (const char* file :
         {"index.bdmv", "MovieObject.bdmv", "BACKUP/index.bdmv", "BACKUP/CLIPINF/00000.CPI"})
        test::writeText(bdmv / file, "");
    test::writeText(nxcamAllEmpty / "AVF_INFO/PRV00001.BIN", "");

    const auto xdcam = test::scratchFolder("unreadable-xdcam-ex") / "card";
    const auto clpr = xdcam / "BPAV/CLPR";
    ASSERT_TRUE(test::placeCopy(mp4, clpr / "339_0123_01/339_0123_01.MP4"));
    for (const char* sidecar : {"339_0123_01I01.PPN", "339_0123_01R01.BIM", "339_0123_01M01.XML"})
        test::writeText(clpr / "339_0123_01" / sidecar, "");
    test::writeText(clpr / "339_0123_02/339_0123_02.MP4", "");
    test::writeText(xdcam / "BPAV/MEDIAPRO.XML", "");

    const auto p2 = test::scratchFolder("unreadable-p2") / "card";
    test::placeCopy(mxf, p2 / "CONTENTS/VIDEO/0001AB.MXF");
    test::writeText(p2 / "CONTENTS/VIDEO/0002CD.MXF", "");
    test::placeCopy(audio, p2 / "CONTENTS/AUDIO/0001AB00.MXF");
    test::writeText(p2 / "CONTENTS/AUDIO/0001AB01.MXF", "");
    test::placeCopy(mp4, p2 / "CONTENTS/PROXY/0001AB.MP4");
    test::writeText(p2 / "CONTENTS/PROXY/0002CD.MP4", "");
    test::writeText(p2 / "CONTENTS/CLIP/0002CD.XML", "");
    test::writeText(p2 / "LASTCLIP.TXT", "");

    const auto plain = test::scratchFolder("unreadable-plain");
    test::placeCopy(mp4, plain / "b.mp4");
    test::writeText(plain / "c.MOV", "");
    test::writeText(plain / "notes", "");
    test::writeText(plain / "index.inp", "");
    test::writeText(plain / "x.insv", "");
    test::writeText(plain / "y.cine", "");
    test::writeText(plain / "z.MTS", "");
    test::writeText(plain / "sidecar.xml", "");
    for (const char* name : {"d.mkv", "e.m2ts", "f.R3D", "g.wav", "h.dif", "i.mj2", "j.qt", "k.mxf",
                             "subs.srt", "captions.vtt", "info.nfo"})
        test::writeText(plain / name, "");

    const auto lone = test::scratchFolder("unreadable-lone");
    test::writeText(lone / "VID_0001.insv", "");
    test::writeText(lone / "shot.cine", "");

    const struct {
        fs::path folder;
        const char* listing;
    } cases[] = {
            {nxcam, "00000.MTS=Sony NXCAM"},
            {nxcamEmptyFirst, "00000.MTS=unreadable 00001.MTS=Sony NXCAM"},
            {xdcam, "339_0123_01.MP4=Sony XDCAM Ex 339_0123_02.MP4=unreadable"},
            {p2, "0001AB.MXF=Panasonic P2 0002CD.MXF=unreadable"},
            {nxcamAllEmpty, "00000.MTS=unreadable"},
            {plain, "b.mp4=Apple c.MOV=unreadable d.mkv=unreadable e.m2ts=unreadable f.R3D=unreadable "
                    "g.wav=unreadable h.dif=unreadable i.mj2=unreadable j.qt=unreadable k.mxf=unreadable "
                    "x.insv=unreadable y.cine=unreadable z.MTS=unreadable"},
            {lone, "shot.cine=unreadable VID_0001.insv=unreadable"},
            {lone / "VID_0001.insv", "VID_0001.insv=unreadable"},
            {lone / "shot.cine", "shot.cine=unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(listed(c.folder), c.listing);
    }
}

// A folder of frames is one clip, whatever single files in it another utility would take.
TEST(HDFFolderClips, AFrameFolderIsItsOwnClip)
{
    const auto raw = test::scratchFolder("clips-raw") / "A001";
    test::writeText(raw / "A001_0000001.ari", "frame");
    test::writeText(raw / "A001_0000002.ari", "frame");
    test::writeText(raw / "sound.wav", "RIFF");
    EXPECT_EQ(listed(raw), "A001=ARRI Alexa Raw");
    const auto dpx = test::scratchFolder("clips-dpx") / "SHOT";
    for (int i = 1; i <= 3; ++i)
        test::writeText(dpx / fmt::format("SHOT_{:07}.dpx", i), "frame");
    EXPECT_EQ(listed(dpx), "SHOT=DPX");
    const auto pictures = test::scratchFolder("clips-pictures") / "SHOT";
    for (int i = 0; i < 91; ++i)
        test::writeText(pictures / ("SHOT_" + std::to_string(100 + i) + ".jpg"), "picture");
    EXPECT_EQ(listed(pictures), "SHOT=Raw Image Sequence");
}

TEST(HDFFolderClips, EmptyMissingAndLoopingFoldersListNothingAndEnd)
{
    const auto root = test::scratchFolder("clips-loop");
    EXPECT_EQ(listed(root), "");
    EXPECT_EQ(listed(root / "missing"), "");
    fs::create_directories(root / "CONTENTS/VIDEO");
    fs::create_directory_symlink(root, root / "CONTENTS/VIDEO/loop");
    fs::create_directory_symlink(root / "CONTENTS", root / "CONTENTS/again");
    EXPECT_EQ(listed(root), "");
}

// The parent plays the first clip a card folder lists, with the start timecode its utility reads
// from the sidecar (XDCAM EX) or from the stream's SEI (AVCHD).
TEST(HDFFolderClips, XDCAMExAndAVCHDCardsListTheirClipsWithTheirOwnStartTimecode)
{
    const auto mp4 = test::fixture(Fixture::MP4);
    ASSERT_FALSE(mp4.empty());
    const auto xdcam = test::scratchFolder("clips-xdcam-ex") / "card";
    for (const char* clip : {"339_0123_02", "339_0123_01"}) {
        const auto folder = xdcam / "BPAV/CLPR" / clip;
        ASSERT_TRUE(test::placeCopy(mp4, folder / (std::string(clip) + ".MP4")));
        test::writeText(folder / (std::string(clip) + "M01.XML"), test::xdcamSidecar("45302001", "30"));
    }
    const auto avchd = test::scratchFolder("clips-avchd") / "card";
    ASSERT_TRUE(test::writeAVCHDStream(avchd / "PRIVATE/AVCHD/BDMV/STREAM/00000.MTS",
                                       test::sonySEI({0x42, 0x15, 0x30, 0x10})));
    test::writeText(avchd / "PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI", "HDMV0200");
    for (const char* file : {"AVIN0001.BNP", "AVIN0001.INP", "AVIN0001.INT"})
        test::writeText(avchd / "PRIVATE/AVF_INFO" / file, "x");

    const struct {
        fs::path folder;
        const char* listing;
        const char* start;
    } cases[] = {
            {xdcam, "339_0123_01.MP4=Sony XDCAM Ex 339_0123_02.MP4=Sony XDCAM Ex", "01:20:30:05"},
            {avchd, "00000.MTS=Sony NXCAM", "10:30:15:02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(listed(c.folder), c.listing);
        const auto clips = HDFFolderClips::clipsInFolder(c.folder);
        ASSERT_FALSE(clips.empty());
        const Dictionary metadata = clips.front().utility->metadataDictionaryForFileAtURL(clips.front().url);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), c.start);
    }
}

} // namespace
} // namespace pellix
