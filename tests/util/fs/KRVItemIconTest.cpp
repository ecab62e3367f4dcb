// Item icons from a desktop data folder made for the test: a MIME database of a few patterns and
// a theme whose icons are small PNGs of one colour each.
#include "util/fs/KRVFileSystemUtility.h"
#include "util/fs/KRVItemIcon.h"

#include "base/PixelBuffer.h"
#include "support/RunFFmpeg.h"
#include "util/ScopedEnvironment.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

class KRVItemIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        share.write("mime/globs2", "# weight:type:glob\n"
                                   "50:video/quicktime:*.mov\n"
                                   "50:video/mp4:*.mp4\n"
                                   "50:text/x-c:*.c:cs\n"
                                   "40:text/plain:*.txt\n"
                                   "55:text/x-readme:readme*.txt\n");
        share.write("mime/generic-icons", "video/quicktime:video-x-generic\n");
        share.write("mime/icons", "video/mp4:pellix-mp4\n");
        // A damaged icon: the theme is searched on.
        share.write("icons/hicolor/48x48/mimetypes/text-plain.png", "not a picture");
        for (const auto& [icon, colour] : {std::pair{"places/folder", "red"},
                                           {"mimetypes/video-x-generic", "lime"},
                                           {"mimetypes/pellix-mp4", "white"},
                                           {"mimetypes/text-x-generic", "blue"}}) {
            const fs::path file = share / "icons/hicolor/32x32" / (std::string(icon) + ".png");
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(test::runFFmpeg({"-f", "lavfi", "-i", std::string("color=") + colour + ":s=4x2",
                                         "-frames:v", "1", "-pix_fmt", "rgba", file.string()}));
        }
        environment.set("XDG_DATA_HOME", (share / "none").string());
        environment.set("XDG_DATA_DIRS", share.path().string());
    }

    TempDir share;
    TempDir items;
    test::ScopedEnvironment environment;
};

// B, G, R, A of the icon's first pixel, each to the nearest multiple of 16 (the fixtures pass
// through Y'CbCr); nothing for no icon.
std::optional<std::array<uint8_t, 4>> firstPixel(const std::shared_ptr<PixelBuffer>& icon)
{
    if (!icon)
        return std::nullopt;
    EXPECT_EQ(icon->width(), 4u);
    EXPECT_EQ(icon->height(), 2u);
    std::array<uint8_t, 4> pixel{};
    std::memcpy(pixel.data(), icon->baseAddress(), 4);
    for (uint8_t& component : pixel)
        component = uint8_t(std::min(255, (component + 8) / 16 * 16));
    return pixel;
}

TEST_F(KRVItemIconTest, IconsFollowTheItemsTypeAndTheThemesIcons)
{
    using Pixel = std::array<uint8_t, 4>;
    const Pixel red{0, 0, 255, 255}, lime{0, 255, 0, 255}, white{255, 255, 255, 255}, blue{255, 0, 0, 255};
    items.write("CARD/CLIP/A001.MOV", "x");
    items.write("b.mp4", "x");
    items.write("notes.txt", "x");
    items.write("README.txt", "x");
    items.write("main.C", "x");
    items.write("data.bin", "x");
    struct Case {
        const char* item;
        std::optional<Pixel> pixel;
    };
    const Case cases[] = {
            {"CARD", red},                // a folder
            {"CARD/CLIP/A001.MOV", lime}, // no own icon: the generic one of the database
            {"b.mp4", white},             // the database's own icon
            {"notes.txt", blue},          // damaged own icon: the generic one of its kind
            {"README.txt", blue},         // the heavier pattern wins; no icon of its own
            {"main.C", std::nullopt},     // a case-sensitive pattern does not match
            {"data.bin", std::nullopt},   // unknown type, and no generic icon in the theme
            {"missing.mov", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(firstPixel(KRVFileSystemUtility::sharedInstance().imageForItemAtPath(
                          (items / c.item).string())),
                  c.pixel);
    }
    EXPECT_EQ(KRVItemIcon::mimeTypeForFileName("README.txt"), "text/x-readme");
    EXPECT_EQ(KRVItemIcon::mimeTypeForFileName("main.C"), std::nullopt);
    EXPECT_FALSE(KRVFileSystemUtility::sharedInstance().imageForItemAtPath(""));
}

} // namespace
} // namespace pellix
