// A clip whose data ends before its stated duration (a copy cut short) ends as a whole clip does,
// and a player that has ended rests: next to no processor time.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace pellix {
namespace {

using test::AppClip;
using test::PlayerSession;

const QString kName = QStringLiteral("end test");
constexpr int kWaitMs = 30000;

double number(const QVariantMap& state, const char* key)
{
    return state.value(QString::fromLatin1(key), -1.0).toDouble();
}

// The first half of the MXF clip's bytes.
std::filesystem::path truncatedCopy(const std::filesystem::path& clip)
{
    const auto copy = std::filesystem::path(QDir::tempPath().toStdString()) /
                      ("pellix-truncated-" + std::to_string(::getpid()) + ".mxf");
    std::ifstream in(clip, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(copy, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    return copy;
}

// Processor seconds the process used so far.
double cpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

QProcess* startAndLoad(PlayerSession& session, const std::filesystem::path& clip, bool loop)
{
    if (!session.ownParentName())
        return nullptr;
    QProcess& player = session.startPlayer({kName});
    if (!session.waitForName(PlayerSession::playerBusName(kName), 10000))
        return nullptr;
    session.call(
            kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
            {QString::fromStdString(clip.string()), QVariantMap{{QStringLiteral("loopPlaybackKey"), loop}}});
    return &player;
}

TEST(PlayerEnd, ATruncatedClipEndsAndTheEndedPlayerRests)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::MonoTracksMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const auto truncated = truncatedCopy(*clip);
    QProcess* player = startAndLoad(session, truncated, false);
    ASSERT_TRUE(player);
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return number(s, "frameLocation") > 0.5; }, kWaitMs, &state));
    // It ends where its data does: paused, at its (now known) end, well before the stated 6 s.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("paused")).toBool() && number(s, "duration") > 0 &&
                       number(s, "frameLocation") >= number(s, "duration") - 1e-6;
            },
            kWaitMs, &state))
            << "paused " << state.value(QStringLiteral("paused")).toBool() << " at "
            << number(state, "frameLocation") << " of " << number(state, "duration");
    EXPECT_LT(number(state, "duration"), 5.0);
    EXPECT_GT(number(state, "duration"), 1.0);

    // Ended, it rests: once the work already under way when the end came (the last reads, the
    // last paint) has had a second to finish, it takes under 8% of one core. Only the display
    // link's ticks and the silence the open sound streams play are left, about 3% on an idle
    // machine; the quietest of three seconds counts, as other work on the machine inflates any
    // one of them, while a player that goes on reading or drawing is busy in all three.
    QThread::msleep(1000);
    double quietest = 1.0;
    for (int second = 0; second < 3; ++second) {
        const double before = cpuSeconds(player->processId());
        QThread::msleep(1000);
        quietest = std::min(quietest, cpuSeconds(player->processId()) - before);
    }
    EXPECT_LT(quietest, 0.08) << "processor seconds in the quietest second at rest: " << quietest;
    std::filesystem::remove(truncated);
}

TEST(PlayerEnd, ATruncatedClipLoops)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::MonoTracksMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const auto truncated = truncatedCopy(*clip);
    ASSERT_TRUE(startAndLoad(session, truncated, true));
    double furthest = 0;
    ASSERT_TRUE(session.waitForState(
            kName,
            [&furthest](const QVariantMap& s) {
                const double at = number(s, "frameLocation");
                furthest = std::max(furthest, at);
                return furthest > 1.5 && at >= 0 && at < 0.5 && !s.value(QStringLiteral("paused")).toBool();
            },
            kWaitMs));
    std::filesystem::remove(truncated);
}

} // namespace
} // namespace pellix
