/*
 * Checks how AVCHD clips are recognised and how their start timecode is read. The SEI parser is
 * first fed byte strings alone; then whole cards are written into scratch folders, and the Sony,
 * Panasonic, Canon and general utilities are asked for their level, timecode and metadata.
 * AVCHDCard lays out a card for the tests that need a maker's complete folder tree. The card tests
 * skip when the first transport stream they need cannot be made.
 */
#include "CardFixtures.h"
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/digital/AVCHDTimecodeSEI.h"
#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/makers/canon/HDFCanonAVCHDUtility.h"
#include "formats/makers/panasonic/HDFPanasonicAVCCAMUtility.h"
#include "formats/makers/sony/HDFSonyNXCAMUtility.h"
#include "media/timecode/AVMTimeCode.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;

// Spells an invalid word as "none", so a missing timecode cannot be mistaken for 00:00:00:00 in a
// comparison.
std::string text(AVMBCDTimecode word)
{
    return word == kInvalidBCDTimecode ? "none" : AVMTimeCode::textualTimecodeFromBCDTimecode(word);
}

TEST(AVCHDTimecodeSEI, TimecodeBytesAreUnescapedAndTheirFlagBitsMasked)
{
    const auto sony = AVCHDTimecodeSEI::header({0, 0, 0, 1}, 0x1F, 0x02, 0x13);
    // The bytes run frames, seconds, minutes, hours, with two decimal digits in each. In the first
    // case 0x42 loses its flag bit and gives frame 02; in the sixth C5 80 80 C1 gives 01:00:00:05.
    // The last case has 0x1A for frames, and A is no decimal digit, so the whole timecode is
    // refused.
    const struct {
        std::array<uint8_t, 4> bytes;
        std::string expected;
    } cases[] = {
            {{0x42, 0x15, 0x30, 0x10}, "10:30:15:02"}, {{0x12, 0x15, 0x30, 0x10}, "10:30:15:12"},
            {{0x41, 0x00, 0x00, 0x01}, "01:00:00:01"}, {{0x00, 0x00, 0x00, 0x01}, "01:00:00:00"},
            {{0x00, 0x00, 0x00, 0x00}, "00:00:00:00"}, {{0xC5, 0x80, 0x80, 0xC1}, "01:00:00:05"},
            {{0x1A, 0x00, 0x00, 0x00}, "none"},
    };
    for (const auto& c : cases) {
        // Runs of zero bytes in the timecode come escaped in the stream (00 00 03 ...).
        const std::string stream =
                std::string(100, '\x55') + test::sonySEI(c.bytes) + std::string(100, '\xAA');
        const auto bytes = AVCHDTimecodeSEI::timecodeBytesAfterHeader(stream, sony);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(text(AVCHDTimecodeSEI::bcdTimecodeFromBytes(*bytes)), c.expected);
    }
    // Cut off before the end of the timecode (start code, 25 header bytes, 4 timecode bytes): nothing.
    const std::string whole = test::sonySEI({0x12, 0x15, 0x30, 0x10});
    // The cuts run from 0 to 32 bytes, and the longest still lacks the last byte, the hours. This
    // timecode has no zero bytes, so no escape byte shifts the count.
    for (size_t cut = 0; cut < 4 + 25 + 4; ++cut)
        EXPECT_FALSE(AVCHDTimecodeSEI::timecodeBytesAfterHeader(whole.substr(0, cut), sony).has_value())
                << cut;
    // Another maker's header does not match.
    EXPECT_FALSE(AVCHDTimecodeSEI::timecodeBytesAfterHeader(test::canonSEI({1, 2, 3, 4}), sony).has_value());
}

// An AVCHD card of the given maker: an MTS clip in PRIVATE/AVCHD/BDMV/STREAM with the maker's
// SEI, its CLIPINF file, and the maker's marker folders.
struct AVCHDCard {
    enum Maker { Sony, Panasonic, Canon };
    // Has to stay declared before clip, whose initialiser reads it.
    fs::path root;
    fs::path clip;
    // False when the stream could not be written; the other card files are created regardless.
    bool made = false;

    // The scratch folder is emptied for each name, so cards that exist side by side need different
    // names.
    AVCHDCard(Maker maker, const std::string& name, std::array<uint8_t, 4> timecode)
        : root(test::scratchFolder(name) / "card"), clip(root / "PRIVATE/AVCHD/BDMV/STREAM/00000.MTS")
    {
        const std::string sei = maker == Sony        ? test::sonySEI(timecode)
                                : maker == Panasonic ? test::panasonicSEI(timecode)
                                                     : test::canonSEI(timecode);
        made = test::writeAVCHDStream(clip, sei);
        // The clip information file shares the base name 00000 with the clip, which is how the two
        // are paired.
        test::writeText(root / "PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI", "HDMV0200");
        if (maker == Sony) {
            // The Sony utility wants all three files present; one letter of content is enough.
            for (const char* file : {"AVIN0001.BNP", "AVIN0001.INP", "AVIN0001.INT"})
                test::writeText(root / "PRIVATE/AVF_INFO" / file, "x");
        }
        if (maker == Canon)
            fs::create_directories(root / "PRIVATE/AVCHD/CANON");
    }
};

// Each card is tried as written and as a lower-case copy, so recognition must not depend on the
// case of names.
TEST(AVCHDCards, EachMakersCardIsClaimedByItsUtilityOnly)
{
    const AVCHDCard cards[] = {{AVCHDCard::Sony, "nxcam", {0x42, 0x15, 0x30, 0x10}},
                               {AVCHDCard::Panasonic, "avccam", {0x12, 0x15, 0x30, 0x10}},
                               {AVCHDCard::Canon, "canon-avchd", {0x41, 0x00, 0x00, 0x01}}};
    if (!cards[0].made)
        GTEST_SKIP() << "ffmpeg made no H.264 transport stream";
    const HDFUtility* utilities[] = {HDFSonyNXCAMUtility::sharedInstance().get(),
                                     HDFPanasonicAVCCAMUtility::sharedInstance().get(),
                                     HDFCanonAVCHDUtility::sharedInstance().get()};
    // Cards, utilities and expected timecodes share one order; the index card picks the matching
    // entry from each.
    const std::string starts[] = {"10:30:15:02", "10:30:15:12", "01:00:00:01"};
    for (size_t card = 0; card < 3; ++card) {
        // Each round empties avchd-lower first, so only the current card's copy is there.
        const auto lower = test::copyTreeRenamed(
                cards[card].root, test::scratchFolder("avchd-lower") / "card", test::lowerCase);
        for (const auto& clip : {cards[card].clip, test::renamedPath(cards[card].clip, cards[card].root,
                                                                     lower, test::lowerCase)}) {
            // Of the nine pairs of card and utility, just the three with equal indexes may give
            // level 9; the rest must give 0.
            for (size_t u = 0; u < 3; ++u)
                EXPECT_EQ(test::levelOf(*utilities[u], clip), u == card ? 9u : 0u)
                        << clip << " utility " << u;
            EXPECT_EQ(test::levelOf(HDFAVCHDUtility(), clip), 9u);
            EXPECT_EQ(text(utilities[card]->bcdStartTimecodeForVideoFileAtURL(clip)), starts[card]) << clip;
            const Dictionary metadata = utilities[card]->metadataDictionaryForFileAtURL(clip);
            EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), starts[card]) << clip;
            EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataEncodedStartTimecode),
                      AVMTimeCode::bcdTimecodeFromTextualTimecode(starts[card]));
            EXPECT_EQ(HDFAVCHDUtility().metadataFileCorrespondingToVideoFile(clip).filename().string(),
                      clip == cards[card].clip ? "00000.CPI" : "00000.cpi");
        }
    }
}

// The volume listing at the end counts 2 because it includes 00001.MTS, although that file is not
// accepted as a clip itself.
TEST(AVCHDCards, HDMVRegistrationAndIntactAVFInfoAreWhatCount)
{
    const auto root = test::scratchFolder("avchd-rules") / "card";
    const auto plain = root / "PRIVATE/AVCHD/BDMV/STREAM/00001.MTS";
    if (!test::writeAVCHDStream(plain, test::sonySEI({0, 0, 0, 1}), false))
        GTEST_SKIP();
    // A transport stream without the HDMV registration is no AVCHD clip.
    EXPECT_EQ(test::levelOf(HDFAVCHDUtility(), plain), 0u);
    EXPECT_EQ(test::levelOf(HDFAVCHDUtility(), root), 0u);
    // An AVF_INFO folder that lacks a file, or holds a folder in its place, is not intact.
    const auto clip = root / "PRIVATE/AVCHD/BDMV/STREAM/00000.MTS";
    // An assertion and not a skip: ffmpeg has already shown above that it can make such a stream.
    ASSERT_TRUE(test::writeAVCHDStream(clip, test::sonySEI({0, 0, 0, 1})));
    const auto info = root / "PRIVATE/AVF_INFO";
    test::writeText(info / "AVIN0001.BNP", "x");
    fs::create_directories(info / "AVIN0001.INP");
    test::writeText(info / "AVIN0001.INT", "x");
    EXPECT_FALSE(HDFAVCHDUtility().avfInfoFolderIsIntactForItemAtURL(clip));
    EXPECT_EQ(test::levelOf(HDFSonyNXCAMUtility(), clip), 0u);
    // The clip still carries Sony's SEI, yet without an intact AVF_INFO it falls to the Panasonic
    // utility: the marker files decide here, not the SEI.
    EXPECT_EQ(test::levelOf(HDFPanasonicAVCCAMUtility(), clip), 9u);
    fs::remove(info / "AVIN0001.INP");
    // The lower-case name sits beside two upper-case ones, so the check must ignore case file by
    // file.
    test::writeText(info / "avin0001.inp", "x");
    EXPECT_TRUE(HDFAVCHDUtility().avfInfoFolderIsIntactForItemAtURL(clip));
    EXPECT_EQ(test::levelOf(HDFSonyNXCAMUtility(), clip), 9u);
    // Volume: every MTS of the STREAM folder.
    EXPECT_EQ(HDFAVCHDUtility().orderedVolumeURLsForVideoFile(clip).size(), 2u);
}

TEST(AVCHDCards, DamagedStreamsGiveNoTimecodeAndNoClip)
{
    AVCHDCard card(AVCHDCard::Sony, "avchd-damaged", {0x00, 0x00, 0x00, 0x10});
    if (!card.made)
        GTEST_SKIP();
    // Reads the undamaged clip first, so that "none" further down can be blamed on the damage. The
    // hours come last in the bytes, hence 0x10 gives 10:00:00:00.
    EXPECT_EQ(text(HDFSonyNXCAMUtility().bcdStartTimecodeForVideoFileAtURL(card.clip)), "10:00:00:00");
    const std::string bytes = test::readFileBytes(card.clip);
    const auto folder = card.clip.parent_path();
    const size_t seiAt = bytes.find("MDPM");
    ASSERT_NE(seiAt, std::string::npos);
    // The first file ends four bytes after the MDPM marker, which must not pass for a timecode.
    // The second is a single 188-byte transport packet, the third is empty and the fourth holds
    // zeros alone.
    const struct {
        std::string name, bytes;
    } damaged[] = {{"00010.MTS", bytes.substr(0, seiAt + 8)},
                   {"00011.MTS", bytes.substr(0, 188)},
                   {"00012.MTS", ""},
                   {"00013.MTS", std::string(4000, '\0')}};
    for (const auto& d : damaged) {
        test::writeBytes(folder / d.name, d.bytes);
        EXPECT_EQ(text(HDFSonyNXCAMUtility().bcdStartTimecodeForVideoFileAtURL(folder / d.name)), "none")
                << d.name;
        EXPECT_EQ(text(HDFAVCHDUtility().bcdStartTimecodeForVideoFileAtURL(folder / d.name)), "none")
                << d.name;
        // Metadata still comes back for a damaged file, with the text "Unknown" in place of a
        // timecode.
        const Dictionary metadata = HDFSonyNXCAMUtility().metadataDictionaryForFileAtURL(folder / d.name);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "Unknown") << d.name;
    }
}

} // namespace
} // namespace pellix
