#include "FormatFixtures.h"

#include "base/RegularFile.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFMXFUtility.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellix {
using namespace std::string_literals;
namespace {

using test::Fixture;

constexpr uint64_t kMXF25p = 0x70019;
constexpr uint64_t k2997DropFrame = 0x4701E; // 30 fps progressive, NTSC bits and the drop-frame bit
constexpr uint64_t k23976 = 0x45018;         // 24 fps progressive at the NTSC rate, non-drop
constexpr uint64_t kMXF2997 = 0x4501E;       // 30 fps progressive at the NTSC rate, non-drop

// A local-set item: tag, 2-byte big-endian length, value.
std::string item(uint16_t tag, const std::string& value)
{
    std::string bytes{char(tag >> 8), char(tag & 0xFF), char(value.size() >> 8), char(value.size() & 0xFF)};
    return bytes + value;
}

std::string bigEndian(uint64_t value, size_t bytes)
{
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        out[bytes - 1 - i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

std::span<const uint8_t> span(const std::vector<uint8_t>& v)
{
    return {v.data(), v.size()};
}

HDFNodeType nodeTypeOf(const std::filesystem::path& url)
{
    HDFNodeType reported = 99;
    int calls = 0;
    HDFMXFUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(url, [&](HDFNodeType type) {
        reported = type;
        ++calls;
    });
    EXPECT_EQ(calls, 1) << url;
    return reported;
}

TEST(HDFMXFUtility, RecognisesPlayableAndAudioOnlyMXFAndNothingElse)
{
    const struct {
        Fixture fixture;
        HDFNodeType expected;
    } cases[] = {{Fixture::MXF25, 9}, {Fixture::MXFDropFrame, 9}, {Fixture::MXFAudioOnly, 2},
                 {Fixture::MP4, 0},   {Fixture::WAV, 0},          {Fixture::RandomBytes, 0}};
    for (const auto& c : cases) {
        const auto file = test::fixture(c.fixture);
        if (!file.empty()) {
            EXPECT_EQ(nodeTypeOf(file), c.expected) << test::fixtureName(c.fixture);
        }
    }
    const auto folder = test::scratchFolder("mxf-not-files");
    EXPECT_EQ(nodeTypeOf(folder), 0u);
    EXPECT_EQ(nodeTypeOf(folder / "missing.mxf"), 0u);
    HDFMXFUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(folder,
                                                                       nullptr); // no handler: nothing
}

TEST(HDFMXFUtility, PartitionKeyMayFollowARunInWithinTheFirstHundredBytes)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    if (mxf.empty())
        GTEST_SKIP();
    const std::string bytes = test::readFileBytes(mxf);
    const auto folder = test::scratchFolder("mxf-run-in");
    test::writeBytes(folder / "runin50.mxf", std::string(50, '\x55') + bytes);
    test::writeBytes(folder / "runin95.mxf", std::string(95, '\x55') + bytes);
    EXPECT_EQ(nodeTypeOf(folder / "runin50.mxf"), 9u);
    EXPECT_EQ(nodeTypeOf(folder / "runin95.mxf"), 0u); // the key would end past byte 100
}

TEST(HDFMXFUtility, HeaderMetadataOfGeneratedClips)
{
    const struct {
        Fixture fixture;
        uint64_t frameRate;
        const char* startTimecode;
        const char* totalFrames;
        bool dropFrame;
        double duration;
    } cases[] = {
            {Fixture::MXF25, kMXF25p, "01:00:00:00", "90000", false, 10 / 25.0},
            {Fixture::MXFDropFrame, k2997DropFrame, "01:00:00;00", "107892", true, 12 * 1001 / 30000.0},
    };
    for (const auto& c : cases) {
        const auto file = test::fixture(c.fixture);
        if (file.empty())
            continue;
        SCOPED_TRACE(test::fixtureName(c.fixture));
        const HDFMXFUtility utility;
        EXPECT_EQ(utility.videoFrameRateForFileAtURL(file), c.frameRate);
        RegularFile::countOpensOf(file);
        const Dictionary metadata = utility.metadataDictionaryForFileAtURL(file);
        // The header lookups read the file once between them, beside the FFmpeg probe's open.
        EXPECT_EQ(RegularFile::countedOpens(), 2u);
        EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate), c.frameRate);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), c.startTimecode);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTotalFrames), c.totalFrames);
        EXPECT_EQ(*metadata.find(kHDFMediaMetadataDropFrame), Value(c.dropFrame));
        EXPECT_NEAR(metadata.doubleValue(kHDFMediaMetadataDuration), c.duration, 1e-9);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataMediaFormat), "MXF");
        // What the header lacks comes from the FFmpeg probe.
        ASSERT_TRUE(metadata.size(kHDFMediaMetadataDimensions));
        EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions)->width, 64);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataVideoFormatName), "mpeg2video");
    }
}

TEST(HDFMXFUtility, RatesAndTimecodesFromHeaderItems)
{
    const std::string key = HDFMXFUtility::mxfHeaderBytes();
    const auto folder = test::scratchFolder("mxf-items");
    const struct {
        const char* label;
        std::string items;
        uint64_t rate;
        const char* startTimecode; // nullptr: left "Unknown"
        double duration;           // 0: left to FFmpeg ("Unknown" here)
    } cases[] = {
            {"25 fps",
             item(0x1502, bigEndian(25, 2)) + item(0x1503, "\0"s) + item(0x1501, bigEndian(90000, 8)) +
                     item(0x3F0B, bigEndian(25, 4) + bigEndian(1, 4)) + item(0x0202, bigEndian(250, 8)),
             kMXF25p, "01:00:00:00", 10.0},
            {"rate in thousandths", item(0x1502, bigEndian(25000, 2)) + item(0x1501, bigEndian(0, 8)),
             kMXF25p, "00:00:00:00", 0},
            {"29.97 drop frame",
             item(0x1502, bigEndian(30, 2)) + item(0x1503, "\1"s) + item(0x1501, bigEndian(1800, 8)),
             k2997DropFrame, "00:01:00;02", 0},
            // The timecode base stays whole for NTSC material; the edit rate tells.
            {"23.976 by the index edit rate",
             item(0x1502, bigEndian(24, 2)) + item(0x1503, "\0"s) + item(0x1501, bigEndian(86400, 8)) +
                     item(0x3F0B, bigEndian(24000, 4) + bigEndian(1001, 4)),
             k23976, "01:00:00:00", 0},
            {"29.97 non-drop by the track edit rate",
             item(0x1502, bigEndian(30, 2)) + item(0x1501, bigEndian(108000, 8)) +
                     item(0x4B01, bigEndian(30000, 4) + bigEndian(1001, 4)),
             kMXF2997, "01:00:00:00", 0},
            {"zero timecode base", item(0x1502, bigEndian(0, 2)) + item(0x1501, bigEndian(90000, 8)), 0,
             nullptr, 0},
            {"no edit rate", item(0x1502, bigEndian(25, 2)) + item(0x0202, bigEndian(250, 8)), kMXF25p,
             nullptr, 0},
            {"duration unknown (all bits set)",
             item(0x3F0B, bigEndian(25, 4) + bigEndian(1, 4)) + item(0x0202, std::string(8, '\xFF')), 0,
             nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = folder / "items.mxf";
        test::writeBytes(file, key + std::string(40, '\0') + c.items);
        const HDFMXFUtility utility;
        EXPECT_EQ(utility.videoFrameRateForFileAtURL(file), c.rate);
        const Dictionary metadata = utility.metadataDictionaryForFileAtURL(file);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode),
                  c.startTimecode ? c.startTimecode : "Unknown");
        if (c.duration > 0) {
            EXPECT_DOUBLE_EQ(metadata.doubleValue(kHDFMediaMetadataDuration), c.duration);
        } else {
            EXPECT_EQ(metadata.string(kHDFMediaMetadataDuration), "Unknown");
        }
    }
}

TEST(HDFMXFUtility, KeySetsExistOnlyForAttributesWithAnItem)
{
    const auto start = HDFMXFUtility::mxfHexadecimalKeysForAttribute(kHDFMediaMetadataTextualStartTimecode);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->string("localHex"), "\x15\x01");
    EXPECT_EQ(start->string("hexLength"), std::string("\x00\x08", 2));
    EXPECT_EQ(start->string("globalHex")->size(), 16u);
    for (const char* attribute : {kMXFMediaMetadataHeaderKey, kMXFMediaMetadataSMPTEPrefixKey,
                                  kHDFMediaMetadataModificationDate, "other"})
        EXPECT_FALSE(HDFMXFUtility::mxfHexadecimalKeysForAttribute(attribute)) << attribute;
}

// Every placement of an 8-byte item in a blob cut at every length: the value is found exactly
// when all its bytes lie inside the blob. The blob is an exact-size heap copy, so a read past
// its end is caught by the address sanitizer.
TEST(HDFMXFUtility, ByteSearchNeverLeavesTheData)
{
    const auto keySet = *HDFMXFUtility::mxfHexadecimalKeysForAttribute(kHDFMediaMetadataDuration);
    const std::string itemBytes = item(0x0202, bigEndian(0x0102030405060708ull, 8));
    for (size_t offset = 0; offset <= 16; ++offset) {
        std::string blob = std::string(offset, '\x11') + itemBytes + std::string(4, '\x11');
        for (size_t length = 0; length <= blob.size(); ++length) {
            const std::vector<uint8_t> data(blob.begin(), blob.begin() + ptrdiff_t(length));
            const auto value = HDFMXFUtility::valueForHexKeySetInData(keySet, span(data), false);
            if (length >= offset + itemBytes.size())
                EXPECT_EQ(value, "0102030405060708") << offset << " " << length;
            else
                EXPECT_FALSE(value) << offset << " " << length;
        }
    }
    const std::vector<uint8_t> pattern{0x02, 0x02, 0x00, 0x08};
    const std::vector<uint8_t> edge{0x00, 0x02, 0x02, 0x00, 0x08};
    EXPECT_EQ(HDFMXFUtility::byteSequenceLocation(span(pattern), span(edge)), 1u);
    EXPECT_EQ(HDFMXFUtility::byteSequenceLocation(span(edge), span(pattern)), kMXFNotFound);
    EXPECT_EQ(HDFMXFUtility::byteSequenceLocation({}, span(edge)), kMXFNotFound);
}

TEST(HDFMXFUtility, FileLookupsSearchTheFirstAndTheLastMegabyteOnly)
{
    const auto keySet = *HDFMXFUtility::mxfHexadecimalKeysForAttribute(kHDFMediaMetadataDuration);
    const std::string itemBytes = item(0x0202, bigEndian(42, 8));
    const auto folder = test::scratchFolder("mxf-windows");
    const struct {
        size_t fileSize;
        size_t offset;
        bool found;
    } cases[] = {
            {500, 0, true},                    // head and tail are the same bytes
            {500, 500 - 12, true},             // ends exactly at the end of the file
            {500, 500 - 11, false},            // cut short by the end of the file
            {3'000'000, 999'988, true},        // ends exactly at the end of the head
            {3'000'000, 999'990, false},       // straddles the head's end, the gap is never read
            {3'000'000, 1'500'000, false},     // in the unread middle
            {3'000'000, 2'000'000, true},      // starts the tail
            {3'000'000, 3'000'000 - 12, true}, // ends the file
            {3'000'000, 3'000'000 - 5, false}, // cut short by the end of the file
    };
    for (const auto& c : cases) {
        std::string bytes(c.fileSize, '\0');
        bytes.replace(c.offset, std::min(itemBytes.size(), c.fileSize - c.offset), itemBytes, 0,
                      std::min(itemBytes.size(), c.fileSize - c.offset));
        const auto file = folder / "window.bin";
        test::writeBytes(file, bytes);
        const auto value = HDFMXFUtility::valueForHexKeySetInFile(keySet, file.string(), true);
        EXPECT_EQ(value.has_value(), c.found) << c.fileSize << " at " << c.offset;
        if (c.found && value) {
            EXPECT_EQ(*value, "42");
        }
    }
    EXPECT_FALSE(HDFMXFUtility::valueForHexKeySetInFile(keySet, (folder / "missing").string(), true));
    EXPECT_FALSE(HDFMXFUtility::valueForHexKeySetInFile(keySet, folder.string(), true));
}

// Every cut of a real clip, and the truncated fixture: failure results, never a crash.
TEST(HDFMXFUtility, DamagedFilesGiveFailureResults)
{
    const auto mxf = test::fixture(Fixture::MXF25);
    const auto truncated = test::fixture(Fixture::MXFTruncated);
    if (mxf.empty() || truncated.empty())
        GTEST_SKIP();
    const HDFMXFUtility utility;
    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(truncated);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataMediaFormat), "MXF");
    const HDFNodeType truncatedType = nodeTypeOf(truncated);
    EXPECT_TRUE(truncatedType == 0 || truncatedType == 9) << truncatedType;

    const std::string bytes = test::readFileBytes(mxf);
    const auto file = test::scratchFolder("mxf-cuts") / "cut.mxf";
    for (size_t length = 0; length < std::min<size_t>(bytes.size(), 6000); length += 211) {
        test::writeBytes(file, bytes.substr(0, length));
        const AVMBCDTimecode start = utility.bcdStartTimecodeForVideoFileAtURL(file);
        const AVMVideoFrameRate rate = utility.videoFrameRateForFileAtURL(file);
        EXPECT_TRUE(start == kInvalidBCDTimecode || rate != 0) << length;
        utility.editUnitForVideoFile(file);
        EXPECT_GE(utility.durationInEditUnitsForVideoFile(file), 0) << length;
    }
}

} // namespace
} // namespace pellix
