#include "CardFixtures.h"
#include "FormatFixtures.h"

#include "base/Log.h"
#include "formats/HDFCardPaths.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/makers/panasonic/HDFPanasonicP2Utility.h"
#include "formats/makers/panasonic/HDFPanasonicVaricamUtility.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;
using test::Fixture;

using test::names;

// A P2 card: clip 0001AB with channel files 00, 01 and 15, its clip XML and an icon; a second
// clip 0002CD without audio.
struct P2Card {
    fs::path root = test::scratchFolder("p2-card") / "card";
    fs::path video = root / "CONTENTS/VIDEO/0001AB.MXF";
    bool made = false;

    P2Card()
    {
        const auto mxf = test::fixture(Fixture::MXF25);
        const auto audio = test::fixture(Fixture::MXFAudioOnly);
        made = test::placeCopy(mxf, video) && test::placeCopy(mxf, root / "CONTENTS/VIDEO/0002CD.MXF");
        for (const char* channel : {"00", "01", "15", "16"})
            made = made && test::placeCopy(audio, root / "CONTENTS/AUDIO" /
                                                          (std::string("0001AB") + channel + ".MXF"));
        test::writeText(root / "CONTENTS/CLIP/0001AB.XML",
                        "<?xml version=\"1.0\"?>\n<P2Main><ClipContent><VideoFormat>\n"
                        "<AspectRatio>16:9</AspectRatio>\n</VideoFormat></ClipContent></P2Main>\n");
        test::writeText(root / "CONTENTS/ICON/0001AB.BMP", "BM");
    }
};

TEST(PanasonicCards, P2FilesAreClassifiedByFolderInAnyCaseOfTheTree)
{
    P2Card card;
    if (!card.made)
        GTEST_SKIP() << "ffmpeg made no MXF";
    const auto& p2 = *HDFPanasonicP2Utility::sharedInstance();
    const auto rename = [](const std::string& name) {
        return name == "CONTENTS" ? "Contents" : test::lowerCase(name);
    };
    const auto mixed = test::copyTreeRenamed(card.root, test::scratchFolder("p2-mixed") / "card", rename);
    const struct {
        std::string file;
        uint64_t level, nodeType;
    } cases[] = {
            {"CONTENTS/VIDEO/0001AB.MXF", 137, 137},
            {"CONTENTS/AUDIO/0001AB00.MXF", 2050, 2050},
            {"CONTENTS/CLIP/0001AB.XML", 0, 4096},
            {"CONTENTS/ICON/0001AB.BMP", 0, 1028},
            {"CONTENTS", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::levelOf(p2, card.root / c.file), c.level) << c.file;
        EXPECT_EQ(test::nodeTypeOf(p2, card.root / c.file), c.nodeType) << c.file;
        const auto spelled = test::renamedPath(card.root / c.file, card.root, mixed, rename);
        EXPECT_EQ(test::levelOf(p2, spelled), c.level) << spelled;
        EXPECT_EQ(test::nodeTypeOf(p2, spelled), c.nodeType) << spelled;
    }
    // Out of the card: the probe's answer alone decides the level, the folder the node type.
    const auto loose = test::scratchFolder("p2-loose");
    test::placeCopy(card.video, loose / "0001AB.MXF");
    test::placeCopy(card.root / "CONTENTS/AUDIO/0001AB00.MXF", loose / "0001AB00.MXF");
    EXPECT_EQ(test::levelOf(p2, loose / "0001AB.MXF"), 0u);
    EXPECT_EQ(test::levelOf(p2, loose / "0001AB00.MXF"), 2u);
    EXPECT_EQ(test::nodeTypeOf(p2, loose / "0001AB00.MXF"), 0u);
    // VariCam keeps its video in AVCLIP: a P2 video file is none of its.
    EXPECT_EQ(test::levelOf(HDFPanasonicVaricamUtility(), card.video), 0u);
}

TEST(PanasonicCards, P2AudioChannelsZeroToFifteenInOrderFromAnyCaseOfTheTree)
{
    P2Card card;
    if (!card.made)
        GTEST_SKIP();
    const auto& p2 = *HDFPanasonicP2Utility::sharedInstance();
    EXPECT_EQ(names(p2.audioURLsForP2VideoFileURL(card.video)), "0001AB00.MXF 0001AB01.MXF 0001AB15.MXF");
    EXPECT_EQ(names(p2.associatedExternalAudioURLsForVideoFileAtURL(card.video)),
              names(p2.audioURLsForP2VideoFileURL(card.video)));
    EXPECT_EQ(names(p2.audioURLsForP2VideoFileURL(card.root / "CONTENTS/VIDEO/0002CD.MXF")), "");
    EXPECT_TRUE(p2.audioURLsForP2VideoFileURL({}).empty());
    const auto lower =
            test::copyTreeRenamed(card.root, test::scratchFolder("p2-lower") / "card", test::lowerCase);
    EXPECT_EQ(names(p2.audioURLsForP2VideoFileURL(lower / "contents/video/0001ab.mxf")),
              "0001ab00.mxf 0001ab01.mxf 0001ab15.mxf");

    const Dictionary metadata = p2.metadataDictionaryForFileAtURL(card.video);
    const auto* audio = metadata.list(kHDFMediaMetadataExternalAudioURLs);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->size(), 3u);
    // 64x48 fitted to the clip XML's 16:9.
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions), (Size{96, 54}));
    EXPECT_EQ(names(p2.orderedVolumeURLsForVideoFile(card.video)), "0001AB.MXF 0002CD.MXF");
}

// Links inside a card are followed only while they stay in it: channel files linked to
// /etc/passwd, /proc/self/mem or a file beside the card, or an AUDIO folder linked away, are not
// taken as audio; a link to another file of the same card is.
TEST(PanasonicCards, P2LinksLeadingOutOfTheCardAreNotRead)
{
    P2Card card;
    if (!card.made)
        GTEST_SKIP();
    const auto& p2 = *HDFPanasonicP2Utility::sharedInstance();
    const auto audio = card.root / "CONTENTS/AUDIO";
    const auto beside = card.root.parent_path() / "beside.MXF";
    ASSERT_TRUE(test::placeCopy(audio / "0001AB00.MXF", beside));
    fs::remove(audio / "0001AB00.MXF");
    fs::remove(audio / "0001AB01.MXF");
    fs::create_symlink("/etc/passwd", audio / "0001AB00.MXF");
    fs::create_symlink("/proc/self/mem", audio / "0001AB01.MXF");
    fs::create_symlink(beside, audio / "0001AB02.MXF");
    fs::create_symlink("0001AB15.MXF", audio / "0001AB03.MXF");
    {
        LogCapture log;
        EXPECT_EQ(names(p2.audioURLsForP2VideoFileURL(card.video)), "0001AB03.MXF 0001AB15.MXF");
        EXPECT_TRUE(log.contains("leads out of its card"));
    }
    EXPECT_EQ(names(card::listing(audio)), "0001AB03.MXF 0001AB15.MXF 0001AB16.MXF");

    const auto away = test::scratchFolder("p2-away");
    fs::rename(audio, away / "AUDIO");
    fs::create_directory_symlink(away / "AUDIO", audio);
    EXPECT_EQ(names(p2.audioURLsForP2VideoFileURL(card.video)), "");
    EXPECT_TRUE(card::listing(audio).empty());
}

TEST(PanasonicCards, AspectRatioFitCoversTheSizeAndRefusesNonsense)
{
    const struct {
        Size size;
        int64_t w, h;
        Size expected;
    } cases[] = {
            {{1440, 1080}, 16, 9, {1920, 1080}},
            {{960, 720}, 16, 9, {1280, 720}},
            {{1920, 1080}, 16, 9, {1920, 1080}},
            {{720, 576}, 4, 3, {768, 576}},
            {{1920, 1080}, 0, 9, {1920, 1080}},
            {{1920, 1080}, 16, -9, {1920, 1080}},
            {{0, 0}, 16, 9, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HDFPanasonicP2Utility::sizeFittedToAspectRatio(c.size, c.w, c.h), c.expected)
                << c.size.width << "x" << c.size.height << " " << c.w << ":" << c.h;
    }
    // A clip XML ratio without ":", with text, or one no picture could have leaves the dimensions
    // as the MXF file gave them; an out-of-range one says so once.
    P2Card card;
    if (!card.made)
        GTEST_SKIP();
    const struct {
        const char* ratio;
        bool outOfRange;
    } ratios[] = {{"169", false},
                  {"wide:screen", false},
                  {"16:0", false},
                  {"9223372036854775807:1", true},
                  {"1:9223372036854775807", true},
                  {"1:100000", true},
                  {"70000:1", true}};
    for (const auto& [ratio, outOfRange] : ratios) {
        test::writeText(card.root / "CONTENTS/CLIP/0001AB.XML",
                        std::string("<P2Main><AspectRatio>") + ratio + "</AspectRatio></P2Main>");
        LogCapture log;
        EXPECT_EQ(HDFPanasonicP2Utility()
                          .metadataDictionaryForFileAtURL(card.video)
                          .size(kHDFMediaMetadataDimensions),
                  (Size{64, 48}))
                << ratio;
        EXPECT_EQ(log.contains("gives no picture size"), outOfRange) << ratio;
    }
}

TEST(PanasonicCards, VaricamClipXMLLinesBecomeAdditionalMetadata)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    if (mxf.empty())
        GTEST_SKIP();
    const auto root = test::scratchFolder("varicam") / "card";
    const auto clip = root / "CONTENTS/AVCLIP/0001XY.MXF";
    ASSERT_TRUE(test::placeCopy(mxf, clip));
    test::writeText(root / "CONTENTS/CLIP/0001XY.XML",
                    "<?xml version=\"1.0\"?>\n<Clip>\n  <Duration>1234</Duration>\n"
                    "  <Camera model=\"V35\">VariCam</Camera>\n"
                    "  <Duration>99</Duration>\n</Clip>\n");
    const auto& varicam = *HDFPanasonicVaricamUtility::sharedInstance();
    EXPECT_EQ(test::levelOf(varicam, clip), 137u);
    EXPECT_EQ(test::nodeTypeOf(varicam, clip), 137u);
    const Dictionary metadata = varicam.metadataDictionaryForFileAtURL(clip);
    const Dictionary* extra = metadata.dictionary(kHDFMediaMetadataAdditionalMetadata);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->string("Duration"), "99");
    EXPECT_EQ(extra->string("Camera model=\"V35\""), "VariCam");
    EXPECT_EQ(extra->size(), 2u);
    EXPECT_TRUE(varicam.associatedExternalAudioURLsForVideoFileAtURL(clip).empty());
}

} // namespace
} // namespace pellix
