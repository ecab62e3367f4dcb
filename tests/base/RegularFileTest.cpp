// Only regular files are opened; every other kind of path is named in its refusal and nothing
// waits on it.
#include "base/RegularFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("pellix-regular-file-" + std::to_string(::getpid()));
    Folder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

TEST(RegularFile, RefusesEveryKindButARegularFileWithoutWaiting)
{
    Folder folder;
    const fs::path file = folder.path / "clip.mov";
    std::ofstream(file) << "bytes";
    const fs::path fifo = folder.path / "fifo.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file, folder.path / "link.mov");
    fs::create_symlink(fifo, folder.path / "fifo-link.mov");
    struct Case {
        fs::path path;
        const char* named; // empty for a file that opens
    };
    const Case cases[] = {
            {file, ""},
            {folder.path / "link.mov", ""},
            {folder.path / "missing.mov", "does not exist"},
            {folder.path, "is a folder"},
            {fifo, "is a FIFO"},
            {folder.path / "fifo-link.mov", "is a FIFO"},
            {"/dev/zero", "is a character device"},
            {"", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const bool opens = *c.named == '\0';
        EXPECT_EQ(RegularFile::check(c.path).ok(), opens);
        auto opened = std::async(std::launch::async, [&] {
            ErrorStatus why;
            const int fd = RegularFile::openForReading(c.path, &why);
            char byte = 0;
            const bool read = fd >= 0 && ::read(fd, &byte, 1) == 1 && byte == 'b';
            if (fd >= 0)
                ::close(fd);
            return std::make_pair(read, why);
        });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto [read, why] = opened.get();
        EXPECT_EQ(read, opens);
        EXPECT_EQ(why.ok(), opens);
        if (!opens) {
            EXPECT_EQ(why.outcome(), ErrorStatus::Outcome::cannotOpen);
            EXPECT_NE(why.details().find(c.named), std::string::npos) << why.details();
        }
    }
    // A folder passes the check where a caller takes folders, and is still never opened as a file.
    EXPECT_TRUE(RegularFile::check(folder.path, true));
    EXPECT_FALSE(RegularFile::check(fifo, true));
}

} // namespace
} // namespace pellix
