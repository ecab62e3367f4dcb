/*
 * Checks the ordering of file names and the two directory functions that go with it: a natural
 * comparison in which digit runs count as numbers, a sorted listing of full paths, and a path
 * search that falls back to ignoring case. The comparison is tested on plain strings. The other
 * two run on real files, which a temporary directory object creates and then removes when the test
 * ends.
 */
#include "base/DirectoryListing.h"
#include "base/PathResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

using namespace pellix;
namespace fs = std::filesystem;

namespace {

// A fresh directory removed with its contents at the end of the test.
class TempDir {
public:
    TempDir()
    {
        // Two random draws go into the name, so that test processes running side by side are
        // unlikely to share a directory and delete each other's files.
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("pellix-base-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        // With an error code, remove_all reports file system errors through ec instead of
        // throwing; an exception leaving a destructor would end the process.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void touch(const fs::path& relative) const
    {
        // An ofstream creates the file but not the directories above it.
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << "x";
    }

private:
    fs::path path_;
};

} // namespace

TEST(NaturalLess, DigitRunsCompareByValue)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
            {"clip2", "clip10", true},
            {"clip10", "clip2", false},
            {"A001C002", "A001C010", true},
            {"A002C001", "A001C999", false},
            {"clip007", "clip8", true},
            {"clip01", "clip1", true}, // equal values: the byte order decides, so the order is total
            {"clip1", "clip01", false},
            {"clip1", "clip1", false},
            {"Clip3", "clip2", false}, // letters compare without case
            {"clip", "clip0", true},
            {"frame_99999999999999999999999", "frame_100000000000000000000000", true}, // no overflow
            {"", "a", true},
            {"a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(NaturalLess, SortsAListingIntoOneOrder)
{
    std::vector<std::string> names{"clip10",  "Clip2", "clip1", "clip01", "clip2",
                                   "CLIP001", "b",     "a10b",  "a9b"};
    std::sort(names.begin(), names.end(), [](auto& x, auto& y) { return naturalLess(x, y); });
    // Names that differ only in case or leading zeros fall back to byte order: 'C' (0x43) sorts
    // before 'c' (0x63), so CLIP001 leads clip01 and Clip2 leads clip2.
    EXPECT_EQ(names, (std::vector<std::string>{"a9b", "a10b", "b", "CLIP001", "clip01", "clip1", "Clip2",
                                               "clip2", "clip10"}));
}

TEST(DirectoryListing, ListsFullPathsInNaturalOrder)
{
    TempDir dir;
    for (const char* name : {"A001C010.mov", "A001C002.mov", "A001C001.mov", "sub"})
        dir.touch(name);
    std::error_code ec;
    auto listing = sortedDirectoryListing(dir.path(), ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(listing, (std::vector<fs::path>{dir.path() / "A001C001.mov", dir.path() / "A001C002.mov",
                                              dir.path() / "A001C010.mov", dir.path() / "sub"}));

    // The error code and the list are reused: the failure must set the one and replace the three
    // clips and "sub" in the other with nothing.
    listing = sortedDirectoryListing(dir.path() / "missing", ec);
    EXPECT_TRUE(ec);
    EXPECT_TRUE(listing.empty());
}

TEST(PathResolver, ExactMatchFirstThenCaseInsensitive)
{
    TempDir dir;
    // Card, card and CARD are separate directories only on a case-sensitive file system, which the
    // expectations below need.
    dir.touch("DCIM/100CANON/Clip.MOV");
    dir.touch("Card/a.txt");
    dir.touch("card/A.txt");
    dir.touch("CARD/b.txt");
    const fs::path root = dir.path();
    struct Case {
        fs::path asked;
        std::optional<fs::path> found;
    };
    const Case cases[] = {
            {root / "DCIM/100CANON/Clip.MOV", root / "DCIM/100CANON/Clip.MOV"},
            {root / "dcim/100canon/clip.mov", root / "DCIM/100CANON/Clip.MOV"},
            {root / "card/A.txt", root / "card/A.txt"}, // exact match wins
            {root / "cArD/a.txt", root / "Card/a.txt"}, // "CARD" comes first but holds no a.txt
            {root / "cArD/b.txt", root / "CARD/b.txt"},
            {root / "dcim/missing.mov", std::nullopt},
            {root / "nothing/at/all", std::nullopt},
            {fs::path(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePathCaseInsensitive(c.asked), c.found) << c.asked;
}
