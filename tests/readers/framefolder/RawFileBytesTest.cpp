// Whole raw files read into memory: the bytes as they are on disk, anything but a regular file
// refused with its reason, and a decoding worker's block reused from one frame to the next but
// never lent to two files held at once.
#include "readers/dng/DNGFixtures.h"
#include "readers/framefolder/RawFileBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

namespace pellix {
namespace {

std::filesystem::path writeFile(const std::filesystem::path& path, size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + 3) & 0xFF);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

bool holdsPattern(const RawFileBytes& bytes, size_t size)
{
    if (bytes.size() != size) {
        return false;
    }
    for (size_t i = 0; i < size; ++i) {
        if (bytes.data()[i] != uint8_t((i * 7 + 3) & 0xFF)) {
            return false;
        }
    }
    return true;
}

TEST(RawFileBytes, ReadsRegularFilesWholeAndRefusesTheRest)
{
    const auto folder = test::rawScratchFolder("file-bytes");
    std::string error;
    for (const size_t size : {size_t(0), size_t(1), size_t(3) << 20}) {
        const auto path = writeFile(folder / ("f" + std::to_string(size)), size);
        const auto bytes = RawFileBytes::read(path, &error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_TRUE(holdsPattern(*bytes, size)) << size;
    }
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {folder / "missing", fifo, folder}) {
        error.clear();
        EXPECT_FALSE(RawFileBytes::read(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

TEST(RawFileBytes, AWorkerReusesItsBlockButNeverForTwoFilesAtOnce)
{
    const auto folder = test::rawScratchFolder("file-bytes-worker");
    const auto large = writeFile(folder / "large", (5 << 20) + 17);
    const auto small = writeFile(folder / "small", 3 << 20);
    std::thread([&] {
        RawFileBytes::keepBlockOnThisThread();
        std::string error;
        const uint8_t* first = nullptr;
        {
            const auto bytes = RawFileBytes::read(large, &error);
            ASSERT_TRUE(bytes && holdsPattern(*bytes, (5 << 20) + 17));
            first = bytes->data();
        }
        // The next frames, of that size or smaller, are read into the same block.
        for (const auto& path : {large, small}) {
            const auto bytes = RawFileBytes::read(path, &error);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(bytes->data(), first) << path;
            EXPECT_TRUE(holdsPattern(*bytes, std::filesystem::file_size(path))) << path;
        }
        // Two held at once have blocks of their own.
        const auto held = RawFileBytes::read(small, &error);
        const auto other = RawFileBytes::read(small, &error);
        ASSERT_TRUE(held && other);
        EXPECT_NE(held->data(), other->data());
        EXPECT_TRUE(holdsPattern(*held, 3 << 20) && holdsPattern(*other, 3 << 20));
    }).join();
}

} // namespace
} // namespace pellix
