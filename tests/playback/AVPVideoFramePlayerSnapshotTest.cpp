// The frame player's own snapshot: the frame shown saved as PNG into the Desktop folder, and a
// failure notification when nothing can be saved.
#include "PlaybackTestSupport.h"

#include "base/NotificationCenter.h"
#include "media/image/PngPicture.h"
#include "playback/AVPPlaybackConstants.h"
#include "util/ScopedEnvironment.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace pellix {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> picturesIn(const fs::path& folder)
{
    std::vector<fs::path> pictures;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path());
    return pictures;
}

TEST(AVPVideoFramePlayerSnapshot, SavesTheFrameShownAndReportsFailures)
{
    test::TempDir home;
    test::ScopedEnvironment environment;
    environment.set("HOME", home.path().string());
    environment.set("XDG_CONFIG_HOME", (home / "config").string());
    std::atomic<int> failures = 0;
    const Subscription observer = NotificationCenter::defaultCenter().addObserver(
            kAVPSnapshotFailedMessage, nullptr, [&](const Notification&) { ++failures; });

    test::PlayerRig rig({25, 1, 1}, 50, 3, true);
    // No frame shown yet: nothing to save.
    rig.player->takeSnapShotOfCurrentFrame();
    ASSERT_TRUE(test::eventually([&] { return failures == 1; }));
    EXPECT_FALSE(fs::exists(home / "Desktop"));

    // Two snapshots within the same second both stay.
    rig.start();
    rig.player->takeSnapShotOfCurrentFrame();
    rig.player->takeSnapShotOfCurrentFrame();
    ASSERT_TRUE(test::eventually([&] { return picturesIn(home / "Desktop").size() == 2; }));
    for (const auto& path : picturesIn(home / "Desktop")) {
        EXPECT_EQ(path.filename().string().rfind("Pellix Snap Shot-", 0), 0u) << path;
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        const auto picture = test::decodePng(bytes);
        ASSERT_TRUE(picture) << path;
        EXPECT_EQ((Size{double(picture->width), double(picture->height)}), rig.player->videoDimensions());
    }

    // A Desktop that cannot be written: reported, nothing saved.
    fs::create_directories(home / "config");
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/blocked\"\n";
    std::ofstream(home / "blocked") << "a file, not a folder";
    rig.player->takeSnapShotOfCurrentFrame();
    ASSERT_TRUE(test::eventually([&] { return failures == 2; }));
    EXPECT_EQ(picturesIn(home / "Desktop").size(), 2u);
}

} // namespace
} // namespace pellix
