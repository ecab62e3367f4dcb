// Raw frames developed as LibRaw's own dcraw_emu develops them at the player's settings, tiled
// pictures included, and tiled pictures that declare more than their file holds refused before
// memory of the declared size is taken.
#include "readers/dng/DNGFixtures.h"
#include "readers/framefolder/RawDeveloper.h"
#include "readers/framefolder/development/DNGRawLayout.h"
#include "readers/framefolder/development/TIFFDirectoryCheck.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellix {
namespace {

struct PPM {
    int width = 0, height = 0;
    std::string pixels; // RGB, 8 bits a sample
};

// Develops with dcraw_emu as the player does: no automatic brightening, camera white balance,
// sRGB, 8 bits.
std::optional<PPM> developWithDcrawEmu(const std::filesystem::path& dng)
{
    const auto out = dng.parent_path() / (dng.stem().string() + ".ppm");
    const std::string command =
            "dcraw_emu -W -w -o 1 -Z '" + out.string() + "' '" + dng.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int maximum = 0;
    PPM ppm;
    in >> magic >> ppm.width >> ppm.height >> maximum;
    in.get();
    ppm.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (magic != "P6" || maximum != 255 || ppm.pixels.size() != size_t(ppm.width) * ppm.height * 3) {
        return std::nullopt;
    }
    return ppm;
}

bool haveDcrawEmu()
{
    return std::system("command -v dcraw_emu >/dev/null 2>&1") == 0;
}

// The largest difference of one sample between our picture and dcraw_emu's.
int largestDifference(const RawPicture& ours, const PPM& theirs)
{
    int largest = 0;
    for (uint32_t y = 0; y < ours.height; ++y) {
        const uint8_t* row = ours.row(y);
        for (uint32_t i = 0; i < ours.width * 3; ++i) {
            const int their = uint8_t(theirs.pixels[(size_t(y) * ours.width * 3) + i]);
            largest = std::max(largest, std::abs(int(row[i]) - their));
        }
    }
    return largest;
}

// A tiled frame, with tiles cut short at the right and bottom edges, develops as dcraw_emu
// develops the same picture stored in strips (which LibRaw reads on its own).
TEST(RawDeveloper, TiledFramesDevelopAsTheirStripsDoInDcrawEmu)
{
    if (!haveDcrawEmu()) {
        GTEST_SKIP() << "dcraw_emu (libraw-bin) is not installed";
    }
    const auto folder = test::rawScratchFolder("tiles");
    for (const int bits : {12, 16}) {
        for (const auto layout : {test::DNGLayout::CFA, test::DNGLayout::LinearRaw}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, layout " << int(layout));
            test::DNGFrameRecipe recipe;
            recipe.width = 136;
            recipe.height = 72;
            recipe.bitsPerSample = bits;
            recipe.layout = layout;
            recipe.barcode = true;
            recipe.frameIndex = 0xA5;
            recipe.tileSize = 32;
            const auto strips =
                    folder / ("strips" + std::to_string(bits) + std::to_string(int(layout)) + ".dng");
            ASSERT_TRUE(test::writeDNGFrame(strips, recipe));
            recipe.tiled = true;
            const auto tiles =
                    folder / ("tiles" + std::to_string(bits) + std::to_string(int(layout)) + ".dng");
            ASSERT_TRUE(test::writeDNGFrame(tiles, recipe));

            const auto reference = developWithDcrawEmu(strips);
            ASSERT_TRUE(reference);
            for (const auto& path : {strips, tiles}) {
                std::string error;
                const auto picture = RawDeveloper::developFile(path, {}, &error);
                ASSERT_TRUE(picture) << path << ": " << error;
                ASSERT_EQ(picture->width, uint32_t(reference->width));
                ASSERT_EQ(picture->height, uint32_t(reference->height));
                EXPECT_LE(largestDifference(*picture, *reference), 1) << path;
            }
        }
    }
}

// The address space this process holds now, in bytes.
uint64_t addressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

// 0 when the frame is refused by a process that may take at most 1 GiB more address space.
int refusedWithLittleMemory(const RawFileBytes& bytes)
{
    const uint64_t limit = addressSpace() + (uint64_t(1) << 30);
    const rlimit space{limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) {
        return 3;
    }
    std::string reason;
    const bool refused = !RawDeveloper::canUnpack(bytes.data(), bytes.size()) &&
                         !RawDeveloper::develop(bytes.data(), bytes.size(), {}, &reason) && !reason.empty();
    return refused ? 0 : 2;
}

// A 60000 x 60000 picture in one tile of that size, in a file of a few kilobytes: refused, in a
// process that may take at most 1 GiB more address space (under the address sanitizer too,
// whose reservations are already counted), so any allocation of the declared size fails it.
TEST(RawDeveloper, TilesLargerThanTheFileAreRefusedBeforeTheirMemoryIsTaken)
{
    const auto folder = test::rawScratchFolder("oversized");
    const auto path = folder / "huge.dng";
    ASSERT_TRUE(test::writeOversizedTiledDNG(path, 60000));
    ASSERT_LT(std::filesystem::file_size(path), 4096u);
    std::string error;
    const auto bytes = RawDeveloper::readFile(path, &error);
    ASSERT_TRUE(bytes);
    EXPECT_EXIT(std::_Exit(refusedWithLittleMemory(*bytes)), ::testing::ExitedWithCode(0), "");
}

// A TIFF whose first directory declares more entries than the file holds: LibRaw's own parse of
// such a directory read far outside its tables (a crash the DNG fuzzer found); refused before it
// parses, and the directory check lets anything that is not a TIFF file through to LibRaw.
TEST(RawDeveloper, ATIFFDirectoryRunningPastTheFileIsRefusedBeforeLibRawParsesIt)
{
    std::vector<uint8_t> damaged = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0x0F};
    damaged.resize(600, 0x30);
    EXPECT_FALSE(DNGRawLayout::tiffDirectoryReadable(damaged.data(), damaged.size()));
    EXPECT_FALSE(RawDeveloper::identify(damaged.data(), damaged.size()));
    EXPECT_FALSE(RawDeveloper::canUnpack(damaged.data(), damaged.size()));
    const std::vector<uint8_t> notTIFF(600, 0x30);
    EXPECT_TRUE(DNGRawLayout::tiffDirectoryReadable(notTIFF.data(), notTIFF.size()));
}

// A 16 x 16 TIFF file of one directory (and, when `sub` is given, a sub-directory holding those
// entries instead), in either byte order. An entry is tag, type, count and its four value bytes.
struct DevelopEntry {
    uint16_t tag, type;
    uint32_t count;
    std::array<uint16_t, 2> value;
};

// With `strayNext`, the picture's directory points to a next one outside the file, and what
// follows it reads as a directory of a 36-entry pattern: where LibRaw, failing to go there,
// parses next.
std::vector<uint8_t> tiffFile(const std::vector<DevelopEntry>& entries, bool bigEndian, bool sub,
                              bool strayNext = false)
{
    std::vector<uint8_t> out;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
    };
    const auto directory = [&](const std::vector<DevelopEntry>& list) {
        put(uint32_t(list.size()), 2);
        for (const DevelopEntry& e : list) {
            put(e.tag, 2);
            put(e.type, 2);
            put(e.count, 4);
            put(e.value[0], 2);
            put(e.value[1], 2);
        }
        put(0, 4);
    };
    const DevelopEntry pattern36{33422, 1, 36, {8, 0}};
    out = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
    put(8, 4);
    const std::vector<DevelopEntry> picture = {
            {256, 3, 1, {16, 0}}, {257, 3, 1, {16, 0}}, {258, 3, 1, {16, 0}}, {324, 4, 1, {8, 0}}};
    std::vector<DevelopEntry> first = picture;
    if (sub) {
        // The sub-directory follows the first one (8 + 2 + 12 + 4 bytes in).
        first = {{330,
                  4,
                  1,
                  {bigEndian ? uint16_t(0) : uint16_t(26), bigEndian ? uint16_t(26) : uint16_t(0)}}};
        directory(first);
        first = picture;
    }
    first.insert(first.end(), entries.begin(), entries.end());
    directory(first);
    if (strayNext) {
        out.resize(out.size() - 4);
        put(0xFFFF0000u, 4);
        directory({pattern36});
    }
    out.resize(out.size() + 64, 0);
    return out;
}

// LibRaw's parse of a 36-place colour-filter pattern that does not follow its 6 x 6 size (the
// fuzzer's finds) never stops reading; such files are refused before it parses them, whether the
// entry is in the first directory, a sub-directory, or where LibRaw lands after a next-directory
// pointer outside the file, in either byte order. A 6 x 6 pattern of 36 and a 2 x 2 one of 4 pass.
TEST(RawDeveloper, DirectoriesLibRawIsNotSafeOnAreRefusedBeforeItParsesThem)
{
    const DevelopEntry pattern36{33422, 1, 36, {8, 0}};
    const DevelopEntry pattern4{33422, 1, 4, {0x0100, 0x0201}};
    struct Case {
        const char* name;
        std::vector<DevelopEntry> entries;
        bool matches;
    };
    const std::vector<Case> cases = {
            {"36 without dimensions", {pattern36}, false},
            {"36 in 2 x 2", {{33421, 3, 2, {2, 2}}, pattern36}, false},
            {"36 written as some cameras do, without dimensions", {{64777, 1, 36, {8, 0}}}, false},
            {"36 in 6 x 6", {{33421, 3, 2, {6, 6}}, pattern36}, true},
            {"4 without dimensions", {pattern4}, true},
    };
    // LibRaw goes to a next directory outside the file by a failing seek, and parses on from
    // where it stands instead.
    for (const bool bigEndian : {false, true}) {
        const std::vector<uint8_t> file = tiffFile({pattern4}, bigEndian, false, true);
        EXPECT_FALSE(TIFFDirectoryCheck::safeForLibRaw(file.data(), file.size()));
        EXPECT_FALSE(RawDeveloper::identify(file.data(), file.size()));
    }
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            for (const bool sub : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : "") +
                             (sub ? ", sub-directory" : ""));
                const std::vector<uint8_t> file = tiffFile(c.entries, bigEndian, sub);
                EXPECT_EQ(TIFFDirectoryCheck::safeForLibRaw(file.data(), file.size()), c.matches);
                if (!c.matches) {
                    EXPECT_FALSE(RawDeveloper::identify(file.data(), file.size()));
                    EXPECT_FALSE(RawDeveloper::canUnpack(file.data(), file.size()));
                }
            }
        }
    }
}

} // namespace
} // namespace pellix
