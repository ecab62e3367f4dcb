/*
 * Checks which folder counts as the desktop and how new files are put there. The folder test
 * points HOME and XDG_CONFIG_HOME at a scratch folder, so the settings of the user running it play
 * no part. The writing test passes its folder in directly and needs no environment.
 */
#include "util/fs/DesktopFiles.h"

#include "util/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace pellix {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart, and clearing first removes what an aborted run left
// behind. The caller deletes the folder.
fs::path freshFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() /
                            (std::string("pellix-snapshot-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(DesktopFiles, DesktopFolderFollowsTheUserDirectories)
{
    const fs::path home = freshFolder("home");
    test::ScopedEnvironment environment;
    environment.set("HOME", home.string());
    environment.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(DesktopFiles::desktopFolder(), home / "Desktop");

    // $HOME is expanded and absolute paths are taken as they are; a relative path or a file
    // without the desktop key falls back to Desktop in the home folder.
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
        // Opening truncates the file and the unnamed stream closes before the lookup below, so a
        // case sees only its own lines.
        std::ofstream(config / "user-dirs.dirs")
                << "# written by a test\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                << c.line << "\n";
        EXPECT_EQ(DesktopFiles::desktopFolder(), c.desktop) << c.line;
    }
    fs::remove_all(home);
}

TEST(DesktopFiles, NewFilesNeverReplaceOldOnesAndTheFolderIsMade)
{
    const fs::path root = freshFolder("write");
    const fs::path desktop = root / "Desktop";
    // Only root exists at this point; the write has to create the Desktop folder.
    const auto first = DesktopFiles::writeNewFile(desktop, "shot at 04.32.25 PM.png", {1, 2, 3});
    const auto second = DesktopFiles::writeNewFile(desktop, "shot at 04.32.25 PM.png", {4, 5});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, desktop / "shot at 04.32.25 PM.png");
    // The number goes before the last dot only, although the time in the name contains dots too.
    EXPECT_EQ(*second, desktop / "shot at 04.32.25 PM 2.png");
    EXPECT_EQ(fs::file_size(*first), 3u);
    EXPECT_EQ(fs::file_size(*second), 2u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(desktop))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file stays behind";

    // A file where the folder should be: nothing can be written.
    std::ofstream(root / "blocked") << "x";
    EXPECT_EQ(DesktopFiles::writeNewFile(root / "blocked", "shot.png", {1}), std::nullopt);
    fs::remove_all(root);
}

} // namespace
} // namespace pellix
