/*
 * Follows a colour table from text to codes: single lines become entries with the numbers found in
 * them, whole files become rows with a shape and a bit depth, and loaded rows are then normalised
 * to integer codes. Inputs are generated by small text helpers and written to files, because the
 * loader works from a path. The tables of cases spell out how shape and depth are chosen when a
 * file does not declare them.
 */
#include "base/Log.h"
#include "color/CCFColorLUTFile.h"
#include "color/LUTTestFiles.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <optional>

namespace pellix {

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the named
// namespace and not in the unnamed one below. Without it, a failed comparison would not show
// readable colour values.
void PrintTo(const CCFColorDictionary& d, std::ostream* os)
{
    *os << "{" << d.r << ", " << d.g << ", " << d.b;
    if (d.a)
        *os << ", a " << *d.a;
    *os << "}";
}

namespace {

using test::cubeText;
using test::identity;
using test::writeLUTFile;

TEST(CCFColorLUTEntry, ReadsNumbersWithSignsAndExponentsAndSkipsKeywordLines)
{
    struct Case {
        const char* line;
        std::vector<double> numbers;
    };
    // Commas, semicolons and brackets separate numbers. A token counts only if all of it is a
    // finite number, so "1.2.3", "3D", "1e", "nan" and "1e999" are dropped. A line that starts
    // with a keyword or a quote yields nothing, but a '#' in mid-line does not hide the 7 after
    // it.
    const Case cases[] = {
            {"0.1 0.2 0.3", {0.1, 0.2, 0.3}},
            {"1e-05 -0.5 +2 2.5E-3", {1e-05, -0.5, 2, 2.5e-3}},
            {"0,5", {0, 5}},
            {"[0.25; 7]", {0.25, 7}},
            {"0.5 abc 1.2.3 3D 1e nan 0.25 # 7", {0.5, 0.25, 7}},
            {"4 1e999", {4}},
            {"LUT_3D_SIZE 33", {}},
            {"DOMAIN_MIN 0.0 0.0 0.0", {}},
            {"TITLE \"look 1 2 3\"", {}},
            {"\"quoted\" 1 2 3", {}},
    };
    for (const auto& c : cases) {
        const auto registry = CCFColorLUTEntry::numericEntryBinRegistryForText(c.line, 3);
        // The registry groups entries by how many numbers they hold, so one line gives one bin; a
        // line without numbers lands in bin 0.
        ASSERT_EQ(registry.size(), 1u) << c.line;
        const auto& entry = registry.begin()->second.at(0);
        EXPECT_EQ(registry.begin()->first, c.numbers.size()) << c.line;
        EXPECT_EQ(entry.numbersGleaned, c.numbers) << c.line;
        EXPECT_EQ(entry.entryText, c.line);
    }
}

TEST(CCFColorLUTEntry, NumbersLinesAndHonoursTheOmissionMask)
{
    // Mixes CRLF, lone CR, LF and the UTF-8 line separator U+2028, giving seven rows, the last one
    // empty. The literal is split in two because a 5 directly after \xA8 would be read as another
    // hex digit.
    const std::string text = "  # 0 0 0 \r\n\r\n1 2 3\r4\n\xE2\x80\xA8"
                             "5 6\r\n";
    struct Case {
        // Bit 0 leaves out comment rows and bit 1 blank ones, so 3 keeps only rows 3, 4 and 6.
        unsigned mask;
        // Row numbers count from 1 and include omitted rows, so an entry still points at its place
        // in the file. A comment that is kept still reports the numbers in it, hence {1, 3}.
        std::vector<std::pair<uint64_t, size_t>> rowsAndCounts; // in line order
    };
    const Case cases[] = {
            {3, {{3, 3}, {4, 1}, {6, 2}}},
            {1, {{2, 0}, {3, 3}, {4, 1}, {5, 0}, {6, 2}, {7, 0}}},
            {0, {{1, 3}, {2, 0}, {3, 3}, {4, 1}, {5, 0}, {6, 2}, {7, 0}}},
    };
    const auto path = writeLUTFile("lines.txt", text);
    for (const auto& c : cases) {
        const auto entries = CCFColorLUTEntry::entriesForColorLUTFileAtURL(path, c.mask);
        ASSERT_TRUE(entries);
        std::vector<std::pair<uint64_t, size_t>> got;
        for (const auto& e : *entries)
            got.emplace_back(e.rowNumber, e.numbersGleaned.size());
        EXPECT_EQ(got, c.rowsAndCounts) << "mask " << c.mask;
    }
    EXPECT_EQ(CCFColorLUTEntry::entriesForColorLUTFileAtURL(path, 0)->front().isAComment, true);
    EXPECT_FALSE(CCFColorLUTEntry::entriesForColorLUTFileAtURL(path.string() + ".missing", 3));
}

// Calls line with 0 to count - 1 and ends each result with a newline, the last one too.
std::string lines(int count, const std::function<std::string(int)>& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line(i) + "\n";
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text. Replacing "\n" with "\r\n" would otherwise find
    // the same newline again and never end.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// One input file and what loading it should produce. The fields after loaded matter only when the
// load succeeds.
struct LoadCase {
    std::string name;
    std::string text;
    bool loaded;
    uint64_t dimensions = kCCFColorLUTDimensionsOneDimensional;
    uint64_t entryBitDepth = 0;
    size_t rows = 0;
    // Left empty where a case does not check the row; lastRow works the same way.
    std::optional<CCFColorDictionary> firstRow = {};
    std::optional<CCFColorDictionary> lastRow = {};
    std::vector<int> intervalEnds = {}; // first, second and last sampling interval of a cube
};

// The expected depth is the smallest that can number all the rows, but at least 8: 1024 rows need
// 10 bits, 4913 need 13 and 35937 need 16, while 8 rows still get 8. Integer cubes go by their
// largest value instead, so a 17-point cube reaching 4095 has 12 bits and not 13.
std::vector<LoadCase> loadCases()
{
    const std::string cube33 = cubeText(33, 0, identity);
    const std::string smallTable = "0 0 0\n0.5 0.25 0.125\n1 1 1\n0.5 0.5 0.5\n";
    const CCFColorDictionary black{0, 0, 0, std::nullopt};
    const CCFColorDictionary white{1, 1, 1, std::nullopt};
    // 65536 codes over 32 steps give 2048 for the second point, and the last point is held at the
    // top code, 65535.
    const std::vector<int> ends33{0, 2048, 65535};
    // Rows of three numbers form a cube when their count is a cube number, so 4096 rows become 16
    // x 16 x 16 unless LUT_1D_SIZE says otherwise. A single column is grey, or three curves end to
    // end when it has 3 x 1024 entries. A leading column that counts the rows is dropped; two
    // columns without such an index are refused. The binary case passes its length explicitly
    // because the text contains a zero byte.
    return {
            {"grey column", lines(1024, [](int i) { return fmt::format("{}", i / 1023.0); }), true,
             kCCFColorLUTDimensionsOneDimensional, 10, 1024, black, white},
            {"three curves in one column",
             lines(3072, [](int i) { return fmt::format("{}", i < 1024   ? 0.0
                                                              : i < 2048 ? 0.5
                                                                         : 1.0); }),
             true, kCCFColorLUTDimensionsOneDimensional, 10, 1024,
             CCFColorDictionary{0, 0.5, 1, std::nullopt}},
            {"4096-entry column", lines(4096, [](int i) { return fmt::format("{}", i); }), true,
             kCCFColorLUTDimensionsOneDimensional, 12, 4096, black,
             CCFColorDictionary{4095, 4095, 4095, std::nullopt}},
            {"cube with title and size", "TITLE \"identity\"\nLUT_3D_SIZE 33\n" + cube33, true,
             kCCFColorLUTDimensionsCubic, 16, 35937, black, white, ends33},
            {"cube with domain after size",
             "TITLE \"x\"\nLUT_3D_SIZE 33\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n" + cube33, true,
             kCCFColorLUTDimensionsCubic, 16, 35937, black, white, ends33},
            {"cube with domain before size",
             "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 33\nTITLE \"x\"\n" + cube33, true,
             kCCFColorLUTDimensionsCubic, 16, 35937, black, white, ends33},
            {"bare 17-point cube",
             cubeText(17, 0, identity),
             true,
             kCCFColorLUTDimensionsCubic,
             13,
             4913,
             black,
             white,
             {0, 512, 8191}},
            {"tiny cube keeps 8 bits",
             cubeText(2, 0, identity),
             true,
             kCCFColorLUTDimensionsCubic,
             8,
             8,
             black,
             white,
             {0, 255, 255}},
            {"10-bit integer table", lines(1024, [](int i) { return fmt::format("{0} {0} {0}", i); }), true,
             kCCFColorLUTDimensionsOneDimensional, 10, 1024, black,
             CCFColorDictionary{1023, 1023, 1023, std::nullopt}},
            {"12-bit integer cube",
             cubeText(17, 4095, identity),
             true,
             kCCFColorLUTDimensionsCubic,
             12,
             4913,
             black,
             CCFColorDictionary{4095, 4095, 4095, std::nullopt},
             {0, 256, 4095}},
            {"16-bit integer cube", cubeText(33, 65535, identity), true, kCCFColorLUTDimensionsCubic, 16,
             35937, black, CCFColorDictionary{65535, 65535, 65535, std::nullopt}, ends33},
            {"4096 rows declared one-dimensional",
             "LUT_1D_SIZE 4096\n" + lines(4096, [](int i) { return fmt::format("{0} {0} {0}", i / 4095.0); }),
             true, kCCFColorLUTDimensionsOneDimensional, 12, 4096, black, white},
            {"4096 undeclared rows form a 16-point cube",
             cubeText(16, 0, identity),
             true,
             kCCFColorLUTDimensionsCubic,
             12,
             4096,
             black,
             white,
             {0, 273, 4095}},
            {"index column and identity values",
             lines(1024, [](int i) { return fmt::format("{0} {0} {0} {0}", i); }), true,
             kCCFColorLUTDimensionsOneDimensional, 10, 1024, black,
             CCFColorDictionary{1023, 1023, 1023, std::nullopt}},
            {"index column and grey", lines(256, [](int i) { return fmt::format("{} {}", i, 255 - i); }),
             true, kCCFColorLUTDimensionsOneDimensional, 8, 256,
             CCFColorDictionary{255, 255, 255, std::nullopt}, black},
            {"comments and blank lines",
             "# head 1 2 3\n\n0 0 0\n  # 9 9 9\n\n0.5 0.25 0.125\n1 1 1\n\n0.5 0.5 0.5\n", true,
             kCCFColorLUTDimensionsOneDimensional, 8, 4, black,
             CCFColorDictionary{0.5, 0.5, 0.5, std::nullopt}},
            {"CRLF line ends", replaceAll(smallTable, "\n", "\r\n"), true,
             kCCFColorLUTDimensionsOneDimensional, 8, 4, black,
             CCFColorDictionary{0.5, 0.5, 0.5, std::nullopt}},
            {"lone CR line ends", replaceAll(smallTable, "\n", "\r"), true,
             kCCFColorLUTDimensionsOneDimensional, 8, 4, black,
             CCFColorDictionary{0.5, 0.5, 0.5, std::nullopt}},
            {"fractions overshooting 1", "-0.01 0 0\n0.5 0.25 1.05\n1 1 1\n", true,
             kCCFColorLUTDimensionsOneDimensional, 8, 3, CCFColorDictionary{-0.01, 0, 0}, white},
            {"one row", "0.5 0.5 0.5\n", true, kCCFColorLUTDimensionsOneDimensional, 8, 1},
            {"two value columns", lines(16, [](int i) { return fmt::format("{} {}", i * 2, i * 3); }), false},
            {"words only", "TITLE \"nothing\"\nLUT_3D_SIZE 33\nhello world\n", false},
            {"empty file", "", false},
            {"binary file", std::string("\x89PNG\r\n\x1a\n\x00\xff\xfe 1 2 3\n", 16), false},
    };
}

TEST(CCFColorLUTFile, LoadsTablesOfEveryShape)
{
    for (const auto& c : loadCases()) {
        SCOPED_TRACE(c.name);
        const auto file = CCFColorLUTFile::colorLUTFileFromURL(writeLUTFile("t.cube", c.text));
        int calls = 0;
        // Created anew for each case, so the line count below belongs to this load alone.
        LogCapture log;
        file->loadColorLUTFileEssenceWithLoadCompletionHandler([&] { ++calls; });
        // Checked straight after the call, so the handler must have run before the loader
        // returned, and once whether or not the load succeeded.
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(file->fileIsLoaded(), c.loaded);
        // A refused file logs exactly one line and a good one logs none.
        EXPECT_EQ(log.lines().size(), c.loaded ? 0u : 1u);
        if (!c.loaded) {
            EXPECT_TRUE(file->normalizedRGBLutValueDictionaries().empty());
            // The remaining fields of a refused case are only defaults and must not be compared.
            continue;
        }
        EXPECT_EQ(file->dimensions(), c.dimensions);
        EXPECT_EQ(file->entryBitDepth(), c.entryBitDepth);
        // These rows hold the values as they were read: 4095 is not scaled and -0.01 is not
        // clamped. That happens only in the normalised rows tested further down.
        const auto& rows = file->orderedColorDictionaries();
        ASSERT_EQ(rows.size(), c.rows);
        if (c.firstRow) {
            EXPECT_EQ(rows.front(), *c.firstRow);
        }
        if (c.lastRow) {
            EXPECT_EQ(rows.back(), *c.lastRow);
        }
        const auto& intervals = file->samplingIntervals();
        if (c.dimensions == kCCFColorLUTDimensionsCubic) {
            // The intervals describe one edge, so their count cubed is the row count, as in 33 x
            // 33 x 33 = 35937. Stopping here on a mismatch also protects the indexing on the next
            // line.
            ASSERT_EQ(intervals.size() * intervals.size() * intervals.size(), c.rows);
            EXPECT_EQ((std::vector<int>{intervals[0], intervals[1], intervals.back()}), c.intervalEnds);
        } else {
            EXPECT_TRUE(intervals.empty());
        }
    }
}

TEST(CCFColorLUTFile, MissingFileCallsTheHandlerAndLoadsNothing)
{
    const auto file = CCFColorLUTFile::colorLUTFileFromURL("/nonexistent/pellix/look.cube");
    int calls = 0;
    file->loadColorLUTFileEssenceWithLoadCompletionHandler([&] { ++calls; });
    // A caller waiting for the handler must hear back even if the file cannot be read.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(file->fileIsLoaded());
    // A failed load leaves the table one-dimensional and its depth marked as unset.
    EXPECT_EQ(file->dimensions(), kCCFColorLUTDimensionsOneDimensional);
    EXPECT_EQ(file->entryBitDepth(), kCCFColorLUTUnset);
}

TEST(CCFColorLUTFile, SamplingIntervalsCoverTheCodeRange)
{
    struct Case {
        uint64_t edge, depth;
        size_t count;
        int second, last;
    };
    // The second point is 2^depth divided by edge - 1, rounded down: 1024 / 24 gives 42 and 8 / 5
    // gives 1. Results are capped at the top code, so two points at 10 bits give 1023 and not
    // 1024. Depth 0 is treated as 10 bits.
    const Case cases[] = {
            {33, 16, 33, 2048, 65535}, {17, 12, 17, 256, 4095}, {25, 10, 25, 42, 1023},
            {2, 0, 2, 1023, 1023},     {6, 3, 6, 1, 7},
    };
    for (const auto& c : cases) {
        const auto v = CCFColorLUTFile::cubicSamplingIntervalsWithCubicDimensions(c.edge, c.depth);
        // Must stop the test on a mismatch, because v[1] and v.back() are read next.
        ASSERT_EQ(v.size(), c.count) << c.edge;
        EXPECT_EQ(v[1], c.second) << c.edge;
        EXPECT_EQ(v.back(), c.last) << c.edge;
    }
    // A single point leaves no step to divide the range by.
    EXPECT_TRUE(CCFColorLUTFile::cubicSamplingIntervalsWithCubicDimensions(1, 16).empty());
    // Depth 2 has 4 codes, too few for the 8 steps between 9 points.
    EXPECT_TRUE(CCFColorLUTFile::cubicSamplingIntervalsWithCubicDimensions(9, 2).empty());
}

TEST(CCFColorLUTFile, NormalisesFractionsToCodesAndKeepsIntegerCodes)
{
    struct Case {
        std::string text;
        CCFColorDictionary last;
    };
    // Fractions are clamped to 0..1 and scaled to the top code of the depth: at 8 bits -0.5 gives
    // 0, 1.2 gives 255, and 0.5 gives 127.5, rounded to 128. A 17-point cube has 13 bits, hence
    // 8191. Integer tables keep their codes; in the last case the first of four columns is the
    // index, so the 7 ends up as blue.
    const Case cases[] = {
            {cubeText(33, 0, identity), {65535, 65535, 65535, std::nullopt}},
            {cubeText(17, 0, identity), {8191, 8191, 8191, std::nullopt}},
            {lines(256, [](int i) { return fmt::format("{} -0.5 1", i / 255.0); }),
             {255, 0, 255, std::nullopt}},
            {lines(256, [](int i) { return fmt::format("{} 1.2 0.5", i / 255.0); }),
             {255, 255, 128, std::nullopt}},
            {lines(1024, [](int i) { return fmt::format("{} {} {} 7", i, i, i); }),
             {1023, 1023, 7, std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto file = CCFColorLUTFile::colorLUTFileFromURL(writeLUTFile("n.cube", c.text));
        // Passes an empty handler, which the loader has to accept.
        file->loadColorLUTFileEssenceWithLoadCompletionHandler({});
        const auto rows = file->normalizedRGBLutValueDictionaries();
        // back() on an empty vector is undefined, so the test must stop here if nothing was
        // loaded.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), c.last);
        EXPECT_FALSE(rows.back().a);
    }
}

} // namespace
} // namespace pellix
