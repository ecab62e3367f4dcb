#include "base/Log.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/HDFNodeType.h"
#include "formats/digital/HDFDPXUtility.h"
#include "formats/digital/HDFImageSequenceListing.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "media/image/AVMImage.h"
#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "support/ImageSequenceFixtures.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace pellix {
namespace {

using test::ScratchFolder;

// The file holds one byte, which no image reader can decode. Metadata queries on folders filled
// this way must therefore still return the sidecar's values when the first frame cannot be read.
void touch(const std::filesystem::path& path)
{
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and is complete before a query looks at it.
    std::ofstream(path) << "x";
}

// count files named <stem>NNNN.<extension> (empty content), numbered from 1.
void addFiles(const std::filesystem::path& folder, const std::string& stem, const std::string& extension,
              int count)
{
    for (int i = 1; i <= count; ++i)
        touch(folder / fmt::format("{}{:04}.{}", stem, i, extension));
}

// A sequence folder CLIP of 95 pictures, without a sidecar yet.
std::filesystem::path clipFolder(const ScratchFolder& root)
{
    const auto folder = root.path() / "CLIP";
    std::filesystem::create_directories(folder);
    // Recognition needs more than 90 entries, so 95 is enough on its own. Adding CLIP.XML later
    // leaves 95 pictures among 96 entries, still well above nine tenths.
    addFiles(folder, "CLIP_", "jpg", 95);
    return folder;
}

// Returns the type handed to the callback. The value is read as soon as the call returns, so this
// helper works only while the utility runs its callback before returning.
HDFNodeType nodeType(const HDFUtility& utility, const std::filesystem::path& url)
{
    // A start value that matches neither type the tests expect, so a callback that never ran fails
    // the comparison instead of passing as kHDFNodeTypeNone.
    HDFNodeType reported = 0xDEAD;
    utility.determineMediaPlaybackLevelOfItemAtURL(url, [&](HDFNodeType t) { reported = t; });
    return reported;
}

// The cases pin two conditions: more than 90 entries, and about nine tenths of them with one
// extension. 90 pictures alone fail, while 90 plus one sidecar make 91 entries and pass. 89 of 100
// and 170 of 200 (85 percent) fail on the share. Letter case is ignored when extensions are
// counted, but jpg and jpeg count as different types.
TEST(HDFRawImageSequenceUtilityTest, RecognisesFoldersMostlyOfOnePictureType)
{
    const auto& utility = *HDFRawImageSequenceUtility::sharedInstance();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> groups; // extension, count
        int others;
        bool sequence;
    } cases[] = {
            {"ninety only", {{"jpg", 90}}, 0, false},
            {"ninety and a sidecar", {{"jpg", 90}}, 1, true},
            {"too few of one kind", {{"tif", 89}}, 11, false},
            {"under nine tenths", {{"png", 170}}, 30, false},
            {"two spellings split", {{"jpg", 50}, {"jpeg", 50}}, 0, false},
            {"mixed case joins", {{"Jpg", 60}, {"JPG", 40}}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("seq");
        int n = 0;
        // Each group gets its own prefix, f0_ then f1_. Without it f_0001.Jpg and f_0001.JPG would
        // be one file on a file system that ignores case, and the 60 and 40 would not add up to
        // 100 entries.
        for (const auto& [extension, count] : c.groups)
            addFiles(folder.path(), "f" + std::to_string(n++) + "_", extension, count);
        for (int i = 0; i < c.others; ++i)
            touch(folder.path() / fmt::format("other{}.xml", i));
        EXPECT_EQ(nodeType(utility, folder.path()),
                  c.sequence ? kHDFNodeTypeImageSequence : kHDFNodeTypeNone);
        // The track query and the listing must agree with the node type: a folder that is not
        // recognised reports no video track and lists no frames, even though it holds pictures.
        EXPECT_EQ(utility.fileAtURLHasVideoTrack(folder.path()), c.sequence);
        EXPECT_EQ(utility.orderedRawImageSequenceURLsAtURL(folder.path()).empty(), !c.sequence);
    }
}

TEST(HDFRawImageSequenceUtilityTest, ListsFramesInNaturalOrderAndClaimsOnlyTheFolder)
{
    ScratchFolder folder("natural");
    for (int i = 1; i <= 120; ++i)
        touch(folder.path() / fmt::format("shot_{}.png", i)); // unpadded numbers
    const auto& utility = *HDFRawImageSequenceUtility::sharedInstance();
    const auto frames = utility.orderedRawImageSequenceURLsAtURL(folder.path());
    ASSERT_EQ(frames.size(), 120u);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].filename(), fmt::format("shot_{}.png", i + 1));
    // A single frame of a recognised sequence is not itself a sequence, and a path that does not
    // exist gets the same plain answer.
    EXPECT_EQ(nodeType(utility, frames[3]), kHDFNodeTypeNone);
    EXPECT_EQ(nodeType(utility, folder.path() / "missing"), kHDFNodeTypeNone);
    EXPECT_FALSE(utility.fileAtURLHasAudioTrack(folder.path()));

    // Groups are keyed first by the name without its number and separator, then by the number as
    // text: shot_7.png is found under "shot" and "7".
    const auto groups = utility.rawImageSequenceGroupsAtDirectoryURL(folder.path(), {"png"});
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->at("shot").size(), 120u);
    EXPECT_EQ(groups->at("shot").at("7").filename(), "shot_7.png");
    // A directory that is missing gives a result that tests false, which callers can tell apart
    // from a result holding groups.
    EXPECT_FALSE(utility.rawImageSequenceGroupsAtDirectoryURL(folder.path() / "missing", {"png"}));
}

TEST(HDFRawImageSequenceUtilityTest, SidecarGivesRateAndStartTimecode)
{
    ScratchFolder root("sidecar");
    const auto folder = clipFolder(root);
    const auto& utility = *HDFRawImageSequenceUtility::sharedInstance();
    // Answers without a sidecar: rate 0, the invalid timecode word and an empty path. They are
    // checked first because the loop below leaves a sidecar in the folder.
    EXPECT_EQ(utility.videoFrameRateForFileAtURL(folder), 0u);
    EXPECT_EQ(utility.bcdStartTimecodeForVideoFileAtURL(folder), kInvalidBCDTimecode);
    EXPECT_TRUE(utility.metadataFileCorrespondingToVideoFile(folder).empty());

    // The rows cover white space around the number, a rate given in thousandths (25000 means 25),
    // and project_rate used when there is no input_rate.
    struct Case {
        const char* xml;
        uint64_t frames;
        bool ntsc;
    } cases[] = {
            {"<clip><input_rate> 29.97\n</input_rate><start_tc>01:00:00:00</start_tc></clip>", 30, true},
            {"<clip><input_rate>25000</input_rate><start_tc>10:20:30:12</start_tc></clip>", 25, false},
            {"<clip><project_rate>24</project_rate><start_tc>00:00:01:00</start_tc></clip>", 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        std::ofstream(folder / "CLIP.XML") << c.xml;
        const AVMVideoFrameRate rate = utility.videoFrameRateForFileAtURL(folder);
        // The low twelve bits hold the rate rounded to a whole number and bit 0x1000 marks the
        // NTSC variant, so 29.97 reads as 30 with the bit set and 25 as 25 without it.
        EXPECT_EQ(rate & 0xFFF, c.frames);
        EXPECT_EQ((rate & 0x1000) != 0, c.ntsc);
        // The offset 10 is the length of "<start_tc>", so the pointer lands on the first digit of
        // the label. The text passed on still has the closing tags behind it.
        EXPECT_EQ(utility.bcdStartTimecodeForVideoFileAtURL(folder),
                  AVMTimeCode::bcdTimecodeFromTextualTimecodeVideoFrameRate(
                          c.xml + std::string(c.xml).find("<start_tc>") + 10, rate));
    }
    EXPECT_EQ(utility.metadataFileCorrespondingToVideoFile(folder), folder / "CLIP.XML");
    // The sidecar from the last loop round is still on disk, hence the expected rate of 24 and
    // start of 00:00:01:00.
    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(folder);
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate) & 0xFFF, 24u);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "00:00:01:00");
    EXPECT_NE(nodeType(utility, folder), kHDFNodeTypeNone); // 95 of 96 entries
}

// The sidecar's start timecode is taken when its text is a label that exists at the sidecar's
// rate: one- or two-digit fields (three-digit frames at rates above 99 or not known), frames 00 when left
// out, ';' or '.' a drop-frame label at 29.97 and 59.94 and a plain one elsewhere. Any other text gives no start timecode (and one log line
// naming the sidecar), never a word whose fields spill into each other or a skipped label.
TEST(HDFRawImageSequenceUtilityTest, SidecarStartTimecodeIsTakenOnlyWhereTheLabelExists)
{
    ScratchFolder root("sidecar-start");
    const auto folder = clipFolder(root);
    const auto sidecar = folder / "CLIP.XML";
    const auto& utility = *HDFRawImageSequenceUtility::sharedInstance();
    // Expected words are built from numbers, so they do not depend on the text parsing under test.
    // The word carries no drop-frame mark: 01:00:00;02 gives the same word at 25 and at 29.97, and
    // only the separate metadata flag differs.
    const auto bcd = AVMTimeCode::bcdTimecodeFromHours;
    constexpr AVMBCDTimecode kNone = kInvalidBCDTimecode;
    // Drop-frame counting skips labels at the start of every minute not divisible by ten: ;00 and
    // ;01 at 29.97, ;00 to ;03 at 59.94. So 00:01:00;01 is refused at 29.97 and 00:01:00.02
    // accepted, while 00:10:00;00 exists because minute 10 skips nothing.
    const struct {
        const char* rate; // "": no rate element
        const char* start;
        AVMBCDTimecode word;
        bool dropFrame = false;
    } cases[] = {
            {"23.976", "1:00:00:00", bcd(1, 0, 0, 0)},
            {"23.976", "01:00:00;02", bcd(1, 0, 0, 2)}, // no drop-frame counting at 24
            {"23.976", "00:01:00;00", bcd(0, 1, 0, 0)},
            {"23.976", "10:20:30:24", kNone},
            {"24", "10:20:30", bcd(10, 20, 30, 0)},
            {"24", "1:2:3.4", bcd(1, 2, 3, 4)},
            {"24", "00:00:00:24", kNone},
            {"25", "10:20:30:12", bcd(10, 20, 30, 12)},
            {"25", "23:59:59:24", bcd(23, 59, 59, 24)},
            {"25", "01:00:00;02", bcd(1, 0, 0, 2)},
            {"25", "01:00:00.02", bcd(1, 0, 0, 2)},
            {"25", "24:00:00:00", kNone},
            {"25", "10:60:00:00", kNone},
            {"25", "10:00:60:00", kNone},
            {"25", "10:00:00:25", kNone},
            {"25", "100:00:00:00", kNone},
            {"25", "10:20", kNone},
            {"25", "10:20:30;", kNone},
            {"25", "10:00:00:00:00", kNone},
            {"25", "01;00:00:02", kNone},
            {"25", "10:0100:00", kNone},
            {"25", ":100\xe2\x80\xa6\x30\x30:00", kNone}, // ":100…00:00"
            {"25", "10::100c>0D", kNone},
            {"25", "", kNone},
            {"29.97", "00:01:00:00", bcd(0, 1, 0, 0)}, // ':' counts every label
            {"29.97", "01:00:00:29", bcd(1, 0, 0, 29)},
            {"29.97", "01:00:00:30", kNone},
            {"29.97", "01:00:00;02", bcd(1, 0, 0, 2), true},
            {"29.97", "00:01:00.02", bcd(0, 1, 0, 2), true},
            {"29.97", "00:10:00;00", bcd(0, 10, 0, 0), true},
            {"29.97", "23:59:59;29", bcd(23, 59, 59, 29), true},
            {"29.97", "00:01:00;00", kNone}, // labels the count skips
            {"29.97", "00:01:00;01", kNone},
            {"30", "00:01:00;00", bcd(0, 1, 0, 0)}, // whole 30 counts every label
            {"50", "10:20:30:49", bcd(10, 20, 30, 49)},
            {"50", "01:00:00;02", bcd(1, 0, 0, 2)},
            {"50", "10:20:30:50", kNone},
            {"59.94", "00:01:00:00", bcd(0, 1, 0, 0)},
            {"59.94", "00:01:00;04", bcd(0, 1, 0, 4), true},
            {"59.94", "00:10:00;59", bcd(0, 10, 0, 59), true},
            {"59.94", "00:01:00;03", kNone},
            {"59.94", "10:00:00;60", kNone},
            {"60", "00:01:00;00", bcd(0, 1, 0, 0)},
            {"60", "10:00:00:59", bcd(10, 0, 0, 59)},
            {"60", "10:00:00:60", kNone},
            {"60", "10:00:00:059", kNone}, // three digits only where the rate has such frames
            {"100", "10:00:00:099", bcd(10, 0, 0, 99)},
            {"120", "10:00:00:105", bcd(10, 0, 0, 105)},
            {"120", "23:59:59:119", bcd(23, 59, 59, 119)},
            {"120", "10:00:00:120", kNone},
            {"120", "10:00:00:0105", kNone},
            {"120", "100:00:00:00", kNone},
            {"", "1:00:00:00", bcd(1, 0, 0, 0)},
            {"", "01:00:00:99", bcd(1, 0, 0, 99)},   // no rate: frames unchecked
            {"", "01:00:00:100", bcd(1, 0, 0, 100)}, // a high-rate clip whose rate is lost
            {"", "23:59:59:999", bcd(23, 59, 59, 999)},
            {"", "01:00:00;119", bcd(1, 0, 0, 119)}, // no drop-frame counting without a rate
            {"", "01:00:00:0100", kNone},
            {"", "24:00:00:00", kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} at \"{}\"", c.start, c.rate));
        // An empty rate writes no rate element at all, which selects the rule for unknown rates.
        // The parentheses are needed because << binds tighter than the conditional operator.
        std::ofstream(sidecar) << (*c.rate ? fmt::format("<clip><input_rate>{}</input_rate>", c.rate)
                                           : std::string("<clip>"))
                               << "<start_tc>" << c.start << "</start_tc></clip>";
        // Capture starts just before the timecode query, and the lines are taken before the
        // metadata query below, so the count of one belongs to the first query alone.
        LogCapture log;
        EXPECT_EQ(utility.bcdStartTimecodeForVideoFileAtURL(folder), c.word);
        const auto lines = log.lines();
        if (c.word == kNone && *c.start) {
            // The line quotes the text as the XML reader gives it back ('>' as "&gt;").
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(sidecar.string()), std::string::npos);
            // Five bytes are enough to identify the text and stop before anything the XML reader
            // rewrites: "10::100c>0D" is searched as "10::1", ahead of the '>'.
            EXPECT_NE(lines[0].find(std::string(c.start).substr(0, 5)), std::string::npos);
        } else { // a label, or an empty element: no start timecode, as without one
            EXPECT_TRUE(lines.empty());
        }
        const Dictionary metadata = utility.metadataDictionaryForFileAtURL(folder);
        // A refused label leaves the key out of the dictionary instead of storing the invalid word
        // under it.
        EXPECT_EQ(metadata.contains(kHDFMediaMetadataEncodedStartTimecode), c.word != kNone);
        EXPECT_EQ(metadata.boolValue(kHDFMediaMetadataDropFrame), c.dropFrame);
    }
}

// Rates the code's twelve bits cannot hold are refused, not spilt into its flag bits.
TEST(HDFRawImageSequenceUtilityTest, SidecarRateOutsideTheCodeIsRefused)
{
    ScratchFolder root("sidecar-range");
    const auto folder = clipFolder(root);
    const auto& utility = *HDFRawImageSequenceUtility::sharedInstance();
    std::ofstream(folder / "CLIP.XML") << "<clip></clip>";
    // The rate the dictionary reports when the sidecar names none. It is read from the utility, so
    // the loop checks that a refused rate behaves like an absent one without fixing the default
    // here.
    const uint64_t defaultRate =
            utility.metadataDictionaryForFileAtURL(folder).unsignedIntegerValue(kHDFMediaMetadataFrameRate);
    // Rates this large are read as thousandths, so 4096000 means 4096, or 0x1000: stored unchecked
    // it would be a zero count with the NTSC bit set. At the other end 0.2 rounds to zero.
    for (const char* rate : {"5e55", "4096000", "8192000", "2097152000", "inf", "nan", "0.2", "-25", "x"}) {
        SCOPED_TRACE(rate);
        std::ofstream(folder / "CLIP.XML") << "<clip><input_rate>" << rate << "</input_rate></clip>";
        EXPECT_EQ(utility.videoFrameRateForFileAtURL(folder), 0u);
        // The direct rate query above stays outside the capture, so the single expected message
        // must come from the dictionary call.
        LogCapture log;
        EXPECT_EQ(utility.metadataDictionaryForFileAtURL(folder).unsignedIntegerValue(
                          kHDFMediaMetadataFrameRate),
                  defaultRate);
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(
                          lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("is out of range") != line.npos; }),
                  1);
    }
    // 4095 is 0xFFF, the largest count twelve bits can hold, and it must come through with just
    // the progressive flag added.
    std::ofstream(folder / "CLIP.XML") << "<clip><input_rate>4095000</input_rate></clip>";
    EXPECT_EQ(utility.videoFrameRateForFileAtURL(folder), 4095u | kAVMFrameRateProgressive);
}

TEST(HDFRawImageSequenceUtilityTest, DimensionsAndPosterFromTheFirstFrame)
{
    ScratchFolder folder("poster");
    // 91 frames is the smallest number that passes the entry limit without a sidecar. These are
    // real pictures, since the size and the poster come from decoding one.
    PELLIX_REQUIRE_FFMPEG(test::makeGreySequence(folder.path(), "p_%03d.png", 91, 400, 300, "rgb24"));
    const auto& utility = *HDFRawImageSequenceUtility::sharedInstance();
    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(folder.path());
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions), (Size{400, 300}));

    std::shared_ptr<AVMImage> poster;
    utility.asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            folder.path(), 100, [&](auto image) { poster = image; });
    ASSERT_TRUE(poster);
    // The height follows the width in proportion: 300 * 100 / 400 = 75.
    EXPECT_EQ(poster->dimensions(), (Size{100, 75}));
    // The limit of 1000 is wider than the picture, which must then keep its own size and not be
    // enlarged. The variable still holds the first poster here, so it is the 400 by 300 check that
    // shows a new one arrived.
    utility.asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            folder.path(), 1000, [&](auto image) { poster = image; });
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->dimensions(), (Size{400, 300}));
}

// A frame must carry the folder's name, an underscore and a long enough number. SHOT_1.dpx has too
// few digits and B001_0000001.dpx has the wrong name, so the folder is refused until the
// seven-digit SHOT files appear. Three of those suffice, with no limit of 90 entries and no share
// to reach.
TEST(HDFDPXUtilityTest, ListsFramesNamedAfterTheFolder)
{
    ScratchFolder root("dpx");
    const auto shot = root.path() / "SHOT";
    std::filesystem::create_directories(shot);
    const auto& utility = *HDFDPXUtility::sharedInstance();
    touch(shot / "SHOT_1.dpx");
    touch(shot / "SHOT_2.dpx");
    touch(shot / "B001_0000001.dpx");
    EXPECT_EQ(nodeType(utility, shot), kHDFNodeTypeNone);
    // Frame 2 is created before frame 1, and frame 1 has an upper-case extension, so the listing
    // has to sort by name and ignore the extension's case.
    touch(shot / "SHOT_0000002.dpx");
    touch(shot / "SHOT_0000001.DPX");
    touch(shot / "SHOT_0000003.dpx");
    EXPECT_EQ(nodeType(utility, shot), kHDFNodeTypeImageSequence);
    EXPECT_EQ(nodeType(utility, shot / "SHOT_0000001.DPX"), kHDFNodeTypeNone);
    const auto frames = utility.orderedRawImageSequenceURLsAtURL(shot);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].filename(), "SHOT_0000001.DPX");
    EXPECT_EQ(frames[2].filename(), "SHOT_0000003.dpx");
    // The second argument caps the number of files returned, here two of the three.
    EXPECT_EQ(utility.orderedRawImageSequenceFilesAtURL(shot, 2)->size(), 2u);
    EXPECT_EQ(utility.rawImageFileExtension(), "DPX");
    // A missing folder still gives a pointer that can be followed, leading to an empty list.
    EXPECT_TRUE(utility.orderedRawImageSequenceFilesAtURL(root.path() / "none", 5)->empty());
    // No dimensions and no poster through the plain-sequence steps.
    EXPECT_FALSE(utility.metadataDictionaryForFileAtURL(shot).size(kHDFMediaMetadataDimensions));
}

// Frame extensions match in any letter case, and only the last one counts, so frame.ari.txt is
// left out. The wav search is stricter: b.WAV is not found.
TEST(HDFImageSequenceListingTest, FramesByExtensionAndExternalWav)
{
    ScratchFolder root("listing");
    const auto clip = root.path() / "CLIP";
    std::filesystem::create_directories(clip);
    std::filesystem::create_directories(root.path() / "wav");
    for (const char* name : {"f1.ari", "f2.ARI", "f3.Ari", "frame.ari.txt", "a.wav", "b.WAV"})
        touch(clip / name);
    touch(root.path() / "wav" / "c.wav");
    const auto frames = HDFImageSequenceListing::framesWithExtension(clip, "ARI", 10);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(HDFImageSequenceListing::framesWithExtension(clip, "ARI", 2).size(), 2u);
    EXPECT_EQ(HDFImageSequenceListing::externalWavURLs(clip, false), (std::vector<HDFURL>{clip / "a.wav"}));
    // Given a frame, the search uses the folder that holds it. The true flag adds the wav folder
    // beside the clip folder, whose files follow the clip's own.
    EXPECT_EQ(HDFImageSequenceListing::externalWavURLs(clip / "f1.ari", true),
              (std::vector<HDFURL>{clip / "a.wav", root.path() / "wav" / "c.wav"}));
    EXPECT_TRUE(HDFImageSequenceListing::externalWavURLs(root.path() / "gone", true).empty());
}

} // namespace
} // namespace pellix
