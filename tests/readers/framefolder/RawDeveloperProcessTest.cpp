// Raw frames develop in a process of their own: frames LibRaw crashes or hangs on (and a developer
// made to crash or hang) fail that frame alone, the next frame on the thread develops, no process
// is left behind, and real frames develop exactly as LibRaw does in the player's own process.
#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/framefolder/RawDeveloper.h"
#include "readers/framefolder/RawDeveloperProcess.h"
#include "readers/framefolder/development/RawDevelopment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pellix {
namespace {

// A TIFF file of one directory, in either byte order: entries of any length (longer values after
// the directory), then `tail` bytes of picture data that the strip entry (273) points to.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value; // as stored, in the file's byte order
};

class TIFFWriter {
public:
    explicit TIFFWriter(bool bigEndian) : big_(bigEndian) {}

    std::vector<uint8_t> shorts(std::initializer_list<uint32_t> values) const { return number(values, 2); }
    std::vector<uint8_t> longs(std::initializer_list<uint32_t> values) const { return number(values, 4); }
    static std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end() + 1}; }

    // The file, with every entry of tag 273 pointing to the picture bytes at its end.
    std::vector<uint8_t> file(std::vector<Entry> entries, size_t pictureBytes) const
    {
        const size_t directoryEnd = 8 + 2 + entries.size() * 12 + 4;
        size_t dataBytes = 0;
        for (const Entry& e : entries)
            dataBytes += e.value.size() > 4 ? (e.value.size() + 1) / 2 * 2 : 0;
        for (Entry& e : entries)
            if (e.tag == 273)
                e.value = longs({uint32_t(directoryEnd + dataBytes)});
        std::vector<uint8_t> out =
                big_ ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
        append(out, longs({8}));
        append(out, shorts({uint32_t(entries.size())}));
        std::vector<uint8_t> data;
        for (const Entry& e : entries) {
            append(out, shorts({e.tag, e.type}));
            append(out, longs({e.count}));
            if (e.value.size() <= 4) {
                std::vector<uint8_t> value = e.value;
                value.resize(4, 0);
                append(out, value);
                continue;
            }
            append(out, longs({uint32_t(directoryEnd + data.size())}));
            append(data, e.value);
            data.resize((data.size() + 1) / 2 * 2, 0);
        }
        append(out, longs({0}));
        append(out, data);
        for (size_t i = 0; i < pictureBytes; ++i)
            out.push_back(uint8_t(i * 37));
        return out;
    }

    // A 16 x 16 8-bit colour-filter DNG of a 2 x 2 pattern, with these entries added.
    std::vector<uint8_t> dng(const std::vector<Entry>& added) const
    {
        std::vector<Entry> entries = {
                {254, 4, 1, longs({0})},     {256, 3, 1, shorts({16})},     {257, 3, 1, shorts({16})},
                {258, 3, 1, shorts({8})},    {259, 3, 1, shorts({1})},      {262, 3, 1, shorts({32803})},
                {273, 4, 1, longs({0})},     {277, 3, 1, shorts({1})},      {278, 3, 1, shorts({16})},
                {279, 4, 1, longs({256})},   {33421, 3, 2, shorts({2, 2})}, {33422, 1, 4, {0, 1, 1, 2}},
                {50706, 1, 4, {1, 4, 0, 0}},
        };
        entries.insert(entries.end(), added.begin(), added.end());
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        return file(entries, 256);
    }

private:
    std::vector<uint8_t> number(std::initializer_list<uint32_t> values, int bytes) const
    {
        std::vector<uint8_t> out;
        for (const uint32_t value : values)
            for (int i = 0; i < bytes; ++i)
                out.push_back(uint8_t(value >> (8 * (big_ ? bytes - 1 - i : i))));
        return out;
    }
    static void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
    {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }

    bool big_;
};

// Where the first entry of `tag` starts in the file's first directory.
size_t entryOffset(const std::vector<uint8_t>& file, const TIFFWriter& writer, uint16_t tag)
{
    const auto wanted = writer.shorts({tag});
    for (size_t at = 10; at + 12 <= file.size(); at += 12)
        if (file[at] == wanted[0] && file[at + 1] == wanted[1])
            return at;
    return 0;
}

struct DamagedFrame {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<DamagedFrame> damagedFrames()
{
    std::vector<DamagedFrame> frames;
    const std::string longModel(62, 'X');
    for (const bool big : {false, true}) {
        const TIFFWriter w(big);
        const std::string order = big ? " (big-endian)" : " (little-endian)";
        const Entry make{271, 2, 11, TIFFWriter::text("Hasselblad")};
        const Entry model{272, 2, 63, TIFFWriter::text(longModel)};
        const Entry unique{50708, 2, 63, TIFFWriter::text(longModel)};
        frames.push_back({"a 62-character maker's model in the model tag" + order, w.dng({make, model})});
        frames.push_back(
                {"a 62-character maker's model in the unique-model tag" + order, w.dng({make, unique})});
        frames.push_back({"a 62-character maker's model in both" + order, w.dng({make, model, unique})});
        // A valid 6 x 6 directory, the file's directory pointer aimed two bytes before its
        // 36-place pattern: read from there, the directory starts with the pattern.
        const Entry dimensions{33421, 3, 2, w.shorts({6, 6})};
        const Entry pattern36{33422, 1, 36, std::vector<uint8_t>(36, 1)};
        auto intoPattern = w.file({{256, 3, 1, w.shorts({16})}, dimensions, pattern36}, 64);
        const size_t pattern = entryOffset(intoPattern, w, 33422);
        const auto pointer = w.longs({uint32_t(pattern - 2)});
        std::copy(pointer.begin(), pointer.end(), intoPattern.begin() + 4);
        frames.push_back(
                {"a directory pointer into a 6 x 6 directory, before its pattern" + order, intoPattern});
        // A 36-place pattern entry cut off by the end of the file, where LibRaw parses on after
        // failing to follow a next-directory pointer outside the file.
        auto cut = w.file({{256, 3, 1, w.shorts({16})}, {257, 3, 1, w.shorts({16})}}, 0);
        const auto stray = w.longs({0xFFFF0000u});
        std::copy(stray.begin(), stray.end(), cut.end() - 4);
        for (const auto& part : {w.shorts({1, 33422, 1}), w.longs({36})})
            cut.insert(cut.end(), part.begin(), part.end());
        frames.push_back({"a 36-place pattern entry cut off by the end of the file" + order, cut});
    }
    return frames;
}

// One thread's life: a damaged frame through every request, then a real frame develops.
void expectSurvivedThenDevelops(const DamagedFrame& frame, const std::filesystem::path& real)
{
    std::string error;
    (void)RawDeveloper::identify(frame.bytes.data(), frame.bytes.size());
    (void)RawDeveloper::canUnpack(frame.bytes.data(), frame.bytes.size());
    const auto damaged = RawDeveloper::develop(frame.bytes.data(), frame.bytes.size(), {}, &error);
    EXPECT_TRUE(damaged || !error.empty());
    const auto picture = RawDeveloper::developFile(real, {}, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 48u);
}

// No child of this process is left to collect: every developer that ended was reaped.
bool noZombie()
{
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) <= 0;
}

TEST(RawDeveloperProcess, FramesLibRawIsNotSafeOnFailAloneAndTheNextFrameDevelops)
{
    const auto folder = test::rawScratchFolder("process-damaged");
    const auto real = folder / "real.dng";
    ASSERT_TRUE(test::writeDNGFrame(real, {}));
    const auto hasselblad = damagedFrames().front();
    std::string error;
    EXPECT_FALSE(RawDeveloper::develop(hasselblad.bytes.data(), hasselblad.bytes.size(), {}, &error));
    EXPECT_NE(error.find("raw developer"), std::string::npos) << error;
    for (const DamagedFrame& frame : damagedFrames()) {
        SCOPED_TRACE(frame.name);
        expectSurvivedThenDevelops(frame, real);
        std::ofstream(folder / (frame.name + ".dng"), std::ios::binary)
                .write(reinterpret_cast<const char*>(frame.bytes.data()),
                       std::streamsize(frame.bytes.size()));
    }
    // A developer that crashes or never answers, on a thread of its own: that frame fails (a hang
    // at the time limit), the next one develops in a fresh developer.
    for (const char* fault : {"abort", "hang"}) {
        SCOPED_TRACE(fault);
        std::thread([&] {
            ::setenv("PELLIX_RAW_DEVELOPER_FAULT", fault, 1);
            RawDeveloperProcess::setTimeLimit(std::chrono::milliseconds(1500));
            std::string why;
            EXPECT_FALSE(RawDeveloper::developFile(real, {}, &why));
            EXPECT_NE(why.find("raw developer process"), std::string::npos) << why;
            RawDeveloperProcess::setTimeLimit(std::chrono::seconds(30));
            ::unsetenv("PELLIX_RAW_DEVELOPER_FAULT");
            EXPECT_TRUE(RawDeveloper::developFile(real, {}, &why)) << why;
        }).join();
    }
    EXPECT_TRUE(noZombie());
}

// The same development in this process, for comparison.
std::optional<RawPicture> developHere(const RawFileBytes& bytes, const RawDevelopOptions& options)
{
    const auto room = [](size_t size) {
        return std::shared_ptr<uint8_t>(new uint8_t[size], std::default_delete<uint8_t[]>());
    };
    std::string error;
    return RawDevelopment::develop(bytes.data(), bytes.size(), options, room, &error);
}

bool samePicture(const RawPicture& a, const RawPicture& b)
{
    if (a.width != b.width || a.height != b.height || a.bitsPerSample != b.bitsPerSample)
        return false;
    for (uint32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), a.width * a.bytesPerPixel()) != 0)
            return false;
    return true;
}

// Bayer, linear and monochrome frames, tiled, cropped and turned, 12 and 16 bits, and an ARRIRAW
// frame, at the sizes and depths the readers ask for: the developer process gives every sample
// the player's own process gives, and asks the width question with the same width.
TEST(RawDeveloperProcess, RealFramesDevelopAsInThePlayersOwnProcess)
{
    const auto folder = test::rawScratchFolder("process-real");
    std::vector<std::filesystem::path> frames;
    const auto add = [&](test::DNGFrameRecipe recipe) {
        recipe.barcode = true;
        frames.push_back(folder / ("frame" + std::to_string(frames.size()) + ".dng"));
        ASSERT_TRUE(test::writeDNGFrame(frames.back(), recipe));
    };
    add({});
    add({.width = 96, .height = 64, .tiled = true, .bitsPerSample = 12});
    add({.layout = test::DNGLayout::LinearRaw, .orientation = 6, .cropMargin = 4});
    add({.layout = test::DNGLayout::Monochrome, .orientation = 3});
    const auto arri = test::makeARRIFolder("process-arri", 1, {64, 32, 3, true});
    frames.push_back(std::filesystem::directory_iterator(arri)->path());
    std::vector<RawDevelopOptions> optionSets(4);
    optionSets[1].bitsPerSample = 16;
    optionSets[2].halfSize = true;
    optionSets[3].applyOrientation = false;
    for (const auto& path : frames) {
        std::string error;
        const auto bytes = RawDeveloper::readFile(path, &error);
        ASSERT_TRUE(bytes) << error;
        for (RawDevelopOptions options : optionSets) {
            SCOPED_TRACE(path.filename().string());
            uint32_t askedThere = 0, askedHere = 0;
            options.halfSizeForWidth = [&](uint32_t width) { return (askedThere = width) >= 64; };
            const auto there = RawDeveloper::develop(bytes->data(), bytes->size(), options, &error);
            ASSERT_TRUE(there) << error;
            options.halfSizeForWidth = [&](uint32_t width) { return (askedHere = width) >= 64; };
            const auto here = developHere(*bytes, options);
            ASSERT_TRUE(here);
            EXPECT_TRUE(samePicture(*there, *here));
            EXPECT_EQ(askedThere, askedHere);
            const auto file = RawDeveloper::developFile(path, options, &error);
            ASSERT_TRUE(file) << error;
            EXPECT_TRUE(samePicture(*file, *here));
            // The picture developed before and still held is not developed over.
            EXPECT_TRUE(samePicture(*there, *here));
        }
    }
}

} // namespace
} // namespace pellix
