/*
 * Checks how a clip's metadata dictionary becomes rows of text and how the metadata window shows
 * them. PXPMetadataRows turns the dictionary into ordered key and value pairs, or into nothing
 * when it names no media file. The window takes those pairs for its table and the file's name for
 * its title, and a load from another thread waits for the window's own. The row tests use handmade
 * dictionaries and one real MXF file, so both the formatting and the keys written by the reader
 * are covered.
 */
#include "app/ui/PXPMetadataRows.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "app/ui/PXPTransparentTableView.h"
#include "UiTestApp.h"
#include "formats/FormatFixtures.h"
#include "formats/digital/HDFMXFUtility.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace pellix {
namespace {

using Rows = std::vector<PXPMetadataPair>;

// The smallest dictionary that yields rows, since a media file is the one entry they cannot do
// without.
Dictionary clip(const char* path = "/cards/A001/A001C003.mov")
{
    return Dictionary{{"Media File", Value(std::filesystem::path(path))}};
}

// Works on its own copy of the dictionary. An entry whose key is already there replaces the old
// value, which is how the file URI case below swaps the default path.
Dictionary with(Dictionary d, std::initializer_list<Dictionary::Map::value_type> entries)
{
    for (const auto& [key, value] : entries)
        d.set(key, value);
    return d;
}

struct RowsCase {
    const char* what;
    Dictionary metadata;
    Rows expected;
};

// Each case compares the complete list, so a missing, extra or misplaced row fails it. Fixed rows
// come first, whatever the order of the entries, and the additional metadata follows sorted by
// key: b, A, a comes out as A, a, b. Dimensions are cut to whole numbers, 1920.7 to 1920, and
// sizes use decimal units, 1500000 bytes being 1.50 MB. An unknown or wrongly typed fixed value
// drops its row, except that the start timecode falls back to 00:00:00:00; an unknown additional
// value is kept as text.
TEST(PXPMetadataRowsTest, FixedOrderAndFormattedValues)
{
    const Value unknown("Unknown");
    const RowsCase cases[] = {
            {"only the file",
             clip(),
             {{"File Path", "/cards/A001/A001C003.mov"}, {"Start Timecode", "00:00:00:00"}}},
            {"everything",
             with(clip(),
                  {{"Additional Metadata", Dictionary{{"b", Value(1)}, {"A", Value("x")}, {"a", Value(2.5)}}},
                   {"colorTransformerMoniker", Value("look.cube")},
                   {"Size", Value(1500000)},
                   {"Dimensions", Value(Size{1920.7, 1080.2})},
                   {"Duration", Value(3725.25)},
                   {"Start Timecode", Value("01:00:00;00")},
                   {"Frame Rate", Value(uint64_t(0x4301E))},
                   {"Media Format", Value("XAVC")},
                   {"Manufacturer", Value("Sony")}}),
             {{"File Path", "/cards/A001/A001C003.mov"},
              {"Manufacturer", "Sony"},
              {"Media Format", "XAVC"},
              {"Frame Rate", "30000 / 1001"},
              {"Drop Frame", "Yes"},
              {"Start Timecode", "01:00:00;00"},
              {"Duration", "01:02:05.25"},
              {"Dimensions", "1920 x 1080"},
              {"File Size", "1.50 MB"},
              {"Color Correction File", "look.cube"},
              {"A", "x"},
              {"a", "2.5"},
              {"b", "1"}}},
            {"every value unknown",
             with(clip(), {{"Manufacturer", unknown},
                           {"Media Format", unknown},
                           {"Frame Rate", unknown},
                           {"Start Timecode", unknown},
                           {"Duration", unknown},
                           {"Dimensions", unknown},
                           {"Size", unknown},
                           {"colorTransformerMoniker", unknown},
                           {"Additional Metadata", Dictionary{{"Lens", unknown}}}}),
             {{"File Path", "/cards/A001/A001C003.mov"},
              {"Start Timecode", "00:00:00:00"},
              {"Lens", "Unknown"}}},
            {"29.97 non-drop and a file URI",
             with(clip(), {{"Media File", Value("file:///clips/My%20Clip.mxf")},
                           {"Frame Rate", Value(uint64_t(0x4501E))}}),
             {{"File Path", "/clips/My Clip.mxf"},
              {"Frame Rate", "30000 / 1001"},
              {"Start Timecode", "00:00:00:00"}}},
            {"25p, wrong kinds left out",
             with(clip(), {{"Frame Rate", Value(uint64_t(0x40019))},
                           {"Dimensions", Value("1920x1080")},
                           {"Additional Metadata", Value("not a dictionary")}}),
             {{"File Path", "/cards/A001/A001C003.mov"},
              {"Frame Rate", "25000 / 1000"},
              {"Start Timecode", "00:00:00:00"}}},
    };
    for (const RowsCase& c : cases) {
        const auto rows = PXPMetadataRows::rowsForMetadata(c.metadata);
        // The result is optional and must hold rows before it is dereferenced.
        ASSERT_TRUE(rows) << c.what;
        EXPECT_EQ(*rows, c.expected) << c.what;
    }
    // Without a media file the answer is no list at all, which the window can tell apart from an
    // empty one.
    EXPECT_FALSE(PXPMetadataRows::rowsForMetadata(Dictionary{{"Manufacturer", Value("Sony")}}));
}

// Hours, minutes and seconds have at least two digits, and hundredths appear only when there is a
// fraction. For example, 40000 is 11 hours (39600), 6 minutes (360) and 40 seconds. Numeric text
// is accepted, while negative values and NAN give zero.
TEST(PXPMetadataRowsTest, DurationText)
{
    const std::pair<Value, const char*> cases[] = {
            {Value(3725.25), "01:02:05.25"}, {Value(59), "00:00:59"},      {Value(40000), "11:06:40"},
            {Value(0.05), "00:00:00.05"},    {Value(36000.0), "10:00:00"}, {Value("90.5"), "00:01:30.50"},
            {Value(-5.5), "00:00:00"},       {Value(NAN), "00:00:00"},     {Value(0), "00:00:00"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(PXPMetadataRows::durationText(seconds), expected) << seconds.doubleValue();
}

TEST(PXPMetadataRowsTest, RowsOfAClipsOwnMetadata)
{
    // The path is empty when the fixture could not be made; the test is then skipped, not failed.
    const auto file = test::fixture(test::Fixture::MXFDropFrame); // 64 × 48, 29.97 drop-frame, 12 frames
    if (file.empty())
        GTEST_SKIP() << "ffmpeg cannot make the fixture";
    const auto rows = PXPMetadataRows::rowsForMetadata(HDFMXFUtility().metadataDictionaryForFileAtURL(file));
    ASSERT_TRUE(rows);
    std::vector<std::string> keys;
    for (const auto& row : *rows)
        keys.push_back(row.key);
    // There is no Manufacturer or Color Correction File row here, so the value indexes used below
    // follow this list and not the full order.
    const std::vector<std::string> fixedKeys = {"File Path",      "Media Format", "Frame Rate", "Drop Frame",
                                                "Start Timecode", "Duration",     "Dimensions", "File Size"};
    // Guards the iterator arithmetic on the next line, which would run past the end of a shorter
    // list.
    ASSERT_GE(keys.size(), fixedKeys.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + fixedKeys.size()), fixedKeys);
    EXPECT_EQ((*rows)[0].value, file.string());
    EXPECT_EQ((*rows)[2].value, "30000 / 1001");
    EXPECT_EQ((*rows)[4].value, "01:00:00;00");
    // Twelve frames at 30000 / 1001 last 12 × 1001 / 30000 = 0.4004 seconds, shown as .40.
    EXPECT_EQ((*rows)[5].value, "00:00:00.40");
    EXPECT_EQ((*rows)[6].value, "64 x 48");
    EXPECT_TRUE((*rows)[7].value.ends_with(" KB")) << (*rows)[7].value;
}

TEST(PXPMetadataWindowControllerTest, EachClipReplacesTheRowsAndTitle)
{
    test::uiTestApp();
    PXPMetadataWindowController window;
    window.loadMetadataDictionary(with(clip("/cards/A001/A001C003.mov"), {{"Manufacturer", Value("Sony")}}));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("A001C003.mov"));
    // File path, manufacturer and the default start timecode make three rows, with the
    // manufacturer in row 1.
    ASSERT_EQ(window.tableView()->rowCount(), 3);
    EXPECT_EQ(window.tableView()->item(1, 0)->text(), QStringLiteral("Manufacturer"));
    EXPECT_EQ(window.tableView()->item(1, 1)->text(), QStringLiteral("Sony"));
    // Leaves a selection behind so that the next load can be seen to clear it.
    window.tableView()->selectRow(1);

    // The path ends in a slash, so its last component is empty; the title must still be the
    // folder's name.
    window.loadMetadataDictionary(clip("/cards/B002/"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("B002"));
    EXPECT_EQ(window.metadataPairs(),
              (Rows{{"File Path", "/cards/B002/"}, {"Start Timecode", "00:00:00:00"}}));
    EXPECT_EQ(window.tableView()->rowCount(), 2);
    EXPECT_TRUE(window.tableView()->selectedItems().isEmpty());

    // Without a file nothing changes.
    window.loadMetadataDictionary(Dictionary{{"Manufacturer", Value("Canon")}});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("B002"));
    EXPECT_EQ(window.tableView()->rowCount(), 2);
}

TEST(PXPMetadataWindowControllerTest, LoadFromAnotherThreadArrivesOnTheWindowsThread)
{
    test::uiTestApp();
    PXPMetadataWindowController window;
    // The thread has finished before the check, so the rows are still empty only because the load
    // was queued; delivering the posted events completes it.
    std::thread([&window] { window.loadMetadataDictionary(clip("/x/late.mxf")); }).join();
    EXPECT_TRUE(window.metadataPairs().empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("late.mxf"));
    EXPECT_EQ(window.tableView()->rowCount(), 2);
}

} // namespace
} // namespace pellix
