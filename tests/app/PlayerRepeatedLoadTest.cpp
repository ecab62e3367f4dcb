// Loading a clip with picture and sound over and over into one player keeps nothing per load:
// threads, descriptors, sound-server streams and memory stay where they were after the first few.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "base/Process.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace pellix {
namespace {

using test::AppClip;
using test::PlayerSession;

const QString kName = QStringLiteral("load test");

struct Usage {
    long threads = 0;
    long descriptors = 0;
    long sinkInputs = 0;
    long rssKiB = 0;
};

long entriesIn(const std::filesystem::path& folder)
{
    std::error_code error;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

long rssKiBOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Streams of the process on the sound server.
long sinkInputsOf(qint64 pid)
{
    const ProcessResult listed =
            runProcess({"pactl", "list", "sink-inputs"}, ProcessOptions{{}, {}, std::chrono::seconds(10)});
    const std::string owner = "application.process.id = \"" + std::to_string(pid) + "\"";
    long count = 0;
    for (size_t at = listed.standardOutput.find(owner); at != std::string::npos;
         at = listed.standardOutput.find(owner, at + 1))
        ++count;
    return count;
}

Usage usageOf(qint64 pid)
{
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    return {entriesIn(proc / "task"), entriesIn(proc / "fd"), sinkInputsOf(pid), rssKiBOf(pid)};
}

TEST(PlayerRepeatedLoad, ThreeHundredLoadsKeepNothingPerLoad)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::MonoTone);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    // Two names for the clip, loaded by turns, so that each load shows in the window title.
    const auto other = std::filesystem::path(QDir::tempPath().toStdString()) /
                       ("pellix-load-" + std::to_string(::getpid()) + ".mov");
    std::filesystem::copy_file(*clip, other, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    const std::filesystem::path names[] = {*clip, other};

    Usage afterTen;
    long rssAfterFifty = 0;
    for (int load = 1; load <= 300; ++load) {
        const auto& path = names[load % 2];
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                     {QString::fromStdString(path.string()), QVariantMap{}});
        const QString title = QString::fromStdString(path.filename().string());
        QVariantMap state;
        ASSERT_TRUE(session.waitForState(
                kName,
                [&title](const QVariantMap& s) {
                    return s.value(QStringLiteral("windowTitle")).toString() == title &&
                           s.value(QStringLiteral("audioPlayers")).toInt() == 1 &&
                           s.value(QStringLiteral("duration")).toDouble() > 0;
                },
                20000, &state))
                << "load " << load;
        if (load == 10)
            afterTen = usageOf(player.processId());
        if (load == 50)
            rssAfterFifty = rssKiBOf(player.processId());
        if (load % 50 == 0)
            std::printf("after load %d: %ld KiB resident\n", load, rssKiBOf(player.processId()));
    }
    // Outputs of a replaced load may still be closing: give them a moment.
    Usage after;
    for (int i = 0; i < 20; ++i) {
        after = usageOf(player.processId());
        if (after.sinkInputs <= afterTen.sinkInputs && after.descriptors <= afterTen.descriptors + 4)
            break;
        QThread::msleep(250);
    }
    // Allowed: a few threads the global pool may add, a few descriptors, and 40 MB of memory over the
    // last 250 loads (one load used to keep about 1.3 MB: 250 loads kept some 325 MB). Memory is
    // counted from load 50: the allocator's arenas and the picture recycler are still filling up
    // over the first few dozen loads.
    EXPECT_LE(after.threads, afterTen.threads + 6);
    EXPECT_LE(after.descriptors, afterTen.descriptors + 4);
    EXPECT_LE(after.sinkInputs, afterTen.sinkInputs);
    EXPECT_LE(after.rssKiB, rssAfterFifty + 40 * 1024);
    std::filesystem::remove(other);
}

} // namespace
} // namespace pellix
