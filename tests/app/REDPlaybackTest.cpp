// R3D clips end to end with the fake RED decoder: a magazine's clip is recognised and plays; with
// no decoder library the player says it could not play; quitting while decoding ends cleanly.
#include "PlayerSession.h"
#include "readers/r3dsdk/FakeR3D.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::FakeR3D;
using test::FakeR3DClip;
using test::PlayerSession;

// Launching, calling and polling all pass this same name, so each request and state query goes to
// the player the test started.
const QString kName = QStringLiteral("red test");
// The limit applies to each wait separately: a test with two waits may take up to 30 seconds
// before it fails.
constexpr int kWaitMs = 15000;

// Points the players this test starts at a decoder folder, for the test's length.
class DecoderFolder {
public:
    // Construct this before launchPlayer: a process gets its environment when it starts, so a
    // later change would not reach a running player.
    explicit DecoderFolder(const std::filesystem::path& folder)
    {
        const char* old = std::getenv("PELLIX_R3D_DECODER_DIR");
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer getenv returned. A null pointer is turned into an empty string, since
        // std::string cannot be built from null.
        old_ = old ? old : "";
        ::setenv("PELLIX_R3D_DECODER_DIR", folder.c_str(), 1);
    }
    ~DecoderFolder() { ::setenv("PELLIX_R3D_DECODER_DIR", old_.c_str(), 1); }

private:
    std::string old_;
};

// Sends the load request and checks nothing itself; callers follow it with waitForState to see the
// outcome.
void load(PlayerSession& session, const std::filesystem::path& clip, const QVariantMap& metadata = {})
{
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), metadata});
}

std::filesystem::path magazineClip(const test::TempDir& dir, const FakeR3DClip& fake)
{
    return dir.write("A001.RDM/A001_C001_0101AB.RDC/A001_C001_0101AB_001.R3D", fake.text());
}

TEST(REDPlayback, AMagazineClipIsRecognisedAndPlays)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const DecoderFolder decoder(FakeR3D::variantFolder("ok"));
    test::TempDir dir;
    FakeR3DClip fake;
    fake.width = 256;
    fake.height = 128;
    fake.frames = 48;
    const auto clip = magazineClip(dir, fake);
    QProcess* player = session.launchPlayer(kName, true);
    ASSERT_TRUE(player);
    // No clip facts: the player's own recognition finds the RED utility and its metadata.
    load(session, clip,
         {{QStringLiteral("scaleFactor"), 1.0}, {QStringLiteral("timeDisplayKey"), qlonglong{4}}});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                // The load count alone does not show that a picture arrived, so a non-zero
                // checksum is required too.
                return s.value(QStringLiteral("loads")).toInt() >= 1 &&
                       s.value(QStringLiteral("pictureChecksum")).toULongLong() != 0;
            },
            kWaitMs, &state))
            << "loads " << state.value(QStringLiteral("loads")).toInt() << ", route "
            << state.value(QStringLiteral("route")).toInt() << ", alerts "
            << state.value(QStringLiteral("alerts")).toStringList().join(',').toStdString();
    EXPECT_EQ(state.value(QStringLiteral("route")).toInt(), 4); // the RED route
    EXPECT_TRUE(state.value(QStringLiteral("alerts")).toStringList().isEmpty());
    // 48 / 23.976 is about 2.002 s. One frame lasts about 0.042 s, so the tolerance lets the
    // duration be one frame off but not two.
    EXPECT_NEAR(state.value(QStringLiteral("duration")).toDouble(), 48 / 23.976, 0.05);
    const QStringList rows = state.value(QStringLiteral("metadataRows")).toStringList();
    EXPECT_TRUE(rows.contains(QStringLiteral("Start Timecode|01:00:00:00"))) << rows.join(',').toStdString();
    // The size matches the width and height set on the fake above, so the row must come from this
    // clip and not from defaults.
    EXPECT_TRUE(rows.contains(QStringLiteral("Dimensions|256 x 128"))) << rows.join(',').toStdString();
    // The time display starts at the clip's own timecode.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                // The prefix accepts 01:00:00:00 up to the end of second 09, so the check holds
                // even if the two-second clip has already played on.
                return s.value(QStringLiteral("timeText")).toString().startsWith(QStringLiteral("01:00:0"));
            },
            kWaitMs, &state))
            << state.value(QStringLiteral("timeText")).toString().toStdString();
}

TEST(REDPlayback, WithoutTheDecoderLibraryTheClipCannotBePlayed)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    test::TempDir dir;
    // The folder lies inside dir, so dir must be declared first; destruction then runs in reverse
    // and the environment is restored before dir goes.
    const DecoderFolder decoder(dir.mkdir("no-decoder"));
    const auto clip = magazineClip(dir, FakeR3DClip{});
    ASSERT_TRUE(session.launchPlayer(kName, false));
    load(session, clip, {{QStringLiteral("Format Utility"), QStringLiteral("RED")}});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return !s.value(QStringLiteral("alerts")).toStringList().isEmpty(); },
            kWaitMs, &state));
    // Comparing the whole list also fails the test if a second alert appears beside the expected
    // one.
    EXPECT_EQ(state.value(QStringLiteral("alerts")).toStringList(),
              QStringList{QStringLiteral("Could not play|Could not play the supplied file")});
}

TEST(REDPlayback, QuittingWhileDecodingEndsCleanly)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const DecoderFolder decoder(FakeR3D::variantFolder("ok"));
    test::TempDir dir;
    FakeR3DClip slow;
    // Slow decoding makes it likely that work is still under way when the quit request arrives.
    slow.decodeMilliseconds = 400;
    const auto clip = magazineClip(dir, slow);
    QProcess* player = session.launchPlayer(kName, true);
    ASSERT_TRUE(player);
    load(session, clip, {{QStringLiteral("Format Utility"), QStringLiteral("RED")}});
    // Waits only for the load to be counted, not for a picture as the first test does, so that
    // quitting can overlap the decoding.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("loads")).toInt() >= 1; },
            kWaitMs));
    session.call(kName, QStringLiteral("KillCommunication"), {});
    // Must succeed first, because the exit status and code mean something only once the process
    // has ended. A crash shows in the status, an orderly exit with an error in the code.
    ASSERT_TRUE(player->waitForFinished(kWaitMs));
    EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player->exitCode(), 0);
}

} // namespace
} // namespace pellix
