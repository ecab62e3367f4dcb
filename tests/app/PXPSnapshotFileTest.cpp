#include "app/PXPFrameBitmap.h"
#include "app/PXPSnapshotFile.h"

#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace pellix {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for the test and restores them afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

fs::path freshFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() / (std::string("pellix-snapshot-") + name + "-" +
                                                         std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(PXPSnapshotFile, NameHoldsTitleTimeDateAndClock)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 10;
    local.tm_hour = 16;
    local.tm_min = 32;
    local.tm_sec = 25;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(PXPSnapshotFile::fileName("A001C003.mov", "01:00:10:12", when),
              "Pellix  Snap Shot-A001C003-01-00-10-12-2026-12-10 at 04.32.25 PM.png");
    // Nothing of a title or time text leads out of the Desktop folder.
    EXPECT_EQ(PXPSnapshotFile::fileName("../x/clip.mxf", "00:00:01;02", when),
              "Pellix  Snap Shot-..-x-clip-00-00-01;02-2026-12-10 at 04.32.25 PM.png");
}

TEST(PXPSnapshotFile, DesktopFolderFollowsTheUserDirectories)
{
    const fs::path home = freshFolder("home");
    ScopedEnvironment environment;
    environment.set("HOME", home.string());
    environment.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(PXPSnapshotFile::desktopFolder(), home / "Desktop");

    const struct {
        const char* line;
        fs::path desktop;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", home / "Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"", home},
        {"XDG_DESKTOP_DIR=\"relative\"", home / "Desktop"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", home / "Desktop"},
    };
    const fs::path config = home / "config";
    fs::create_directories(config);
    environment.set("XDG_CONFIG_HOME", config.string());
    for (const auto& c : cases) {
        std::ofstream(config / "user-dirs.dirs") << "# written by a test\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                 << c.line << "\n";
        EXPECT_EQ(PXPSnapshotFile::desktopFolder(), c.desktop) << c.line;
    }
    fs::remove_all(home);
}

TEST(PXPSnapshotFile, NewFilesNeverReplaceOldOnesAndTheFolderIsMade)
{
    const fs::path root = freshFolder("write");
    const fs::path desktop = root / "Desktop";
    const auto first = PXPSnapshotFile::writeNewFile(desktop, "shot at 04.32.25 PM.png", {1, 2, 3});
    const auto second = PXPSnapshotFile::writeNewFile(desktop, "shot at 04.32.25 PM.png", {4, 5});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, desktop / "shot at 04.32.25 PM.png");
    EXPECT_EQ(*second, desktop / "shot at 04.32.25 PM 2.png");
    EXPECT_EQ(fs::file_size(*first), 3u);
    EXPECT_EQ(fs::file_size(*second), 2u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(desktop))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file stays behind";

    // A file where the folder should be: nothing can be written.
    std::ofstream(root / "blocked") << "x";
    EXPECT_EQ(PXPSnapshotFile::writeNewFile(root / "blocked", "shot.png", {1}), std::nullopt);
    fs::remove_all(root);
}

TEST(PXPFrameBitmap, FramesBecomePngPicturesOfTheirOwnSize)
{
    // 4 x 2 pictures: the left half one colour, the right half another.
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    const struct {
        uint32_t format;
        std::vector<uint8_t> row;
        QRgb left;
        QRgb right;
    } cases[] = {
        {kAVMFourCC_2vuy, {128, 235, 128, 235, 128, 16, 128, 16}, qRgb(255, 255, 255), qRgb(0, 0, 0)},
        {kAVMFourCC_BGRA, {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}, red, blue},
        {kAVMFourCC_32ARGB, {255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255}, red, blue},
        {kAVMFourCC_24RGB, {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}, red, blue},
        {kAVMFourCC_24BG, {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0}, red, blue},
    };
    for (const auto& c : cases) {
        auto image = AVMImage::imageWithWidth(4, 2, c.format);
        ASSERT_TRUE(image) << c.format;
        const PixelBufferRef& buffer = image->pixelBuffer();
        for (size_t y = 0; y < 2; ++y)
            std::copy(c.row.begin(), c.row.end(), static_cast<uint8_t*>(buffer->baseAddress()) + y * buffer->bytesPerRow());
        const auto bitmap = PXPFrameBitmap::bitmapImageRepWithImage(*image);
        ASSERT_TRUE(bitmap) << c.format;
        const auto tiff = bitmap->TIFFRepresentation();
        ASSERT_TRUE(tiff);
        const auto png = AVMImage::pngDataFromTiffData(*tiff);
        ASSERT_TRUE(png);
        const QImage picture = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
        ASSERT_EQ(picture.size(), QSize(4, 2)) << c.format;
        EXPECT_EQ(picture.pixel(0, 1) & 0xFFFFFF, c.left & 0xFFFFFF) << c.format;
        EXPECT_EQ(picture.pixel(3, 0) & 0xFFFFFF, c.right & 0xFFFFFF) << c.format;
    }
    EXPECT_FALSE(PXPFrameBitmap::bitmapImageRepWithImage(AVMImage()));
    auto v210 = AVMImage::imageWithWidth(6, 2, kAVMFourCC_v210);
    if (v210) {
        EXPECT_FALSE(PXPFrameBitmap::bitmapImageRepWithImage(*v210));
    }
}

} // namespace
} // namespace pellix
