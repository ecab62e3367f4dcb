// LoadVideoFileAtURL requests one after another, as a parent checking clips sends them: the
// request's audio file is heard on its sides with either player, and each clip's window shows the
// clip's own first label as soon as it is loaded.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "formats/FormatFixtures.h"
#include "playback/audio/MonitorRecorder.h"
#include "support/RunFFmpeg.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::AppClip;
using test::pathText;
using test::PlayerSession;

const QString kName = QStringLiteral("media window loads");
constexpr int kWaitMs = 20000;

bool loadClip(PlayerSession& session, const std::filesystem::path& clip, const QStringList& audio)
{
    const QDBusMessage reply = session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                                            {QString::fromStdString("file://" + clip.string()), audio,
                                             QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A silent clip, 6 s at 25 fps; nothing when ffmpeg cannot make it.
std::optional<std::filesystem::path> silentClip(const std::filesystem::path& folder, const std::string& name,
                                                const std::vector<std::string>& codec)
{
    const auto clip = folder / name;
    std::vector<std::string> arguments{"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=6", "-an"};
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    arguments.push_back(clip.string());
    return test::runFFmpeg(arguments) ? std::optional(clip) : std::nullopt;
}

// The request's WAV (440 Hz left, 660 Hz right) with a silent clip of either player: each tone
// is heard on its own side.
TEST(MediaWindowLoads, TheRequestsAudioFileIsHeardOnItsSides)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto folder = test::scratchFolder("media-window-wav");
    const auto wav = test::appClip(AppClip::StereoWav);
    const struct {
        const char* player;
        std::optional<std::filesystem::path> clip;
    } cases[] = {
            {"platform", silentClip(folder, "clip.mp4", {"-c:v", "libx264", "-f", "mp4"})},
            {"frame", silentClip(folder, "clip.mxf", {"-c:v", "mpeg2video", "-f", "mxf"})},
    };
    ASSERT_TRUE(session.launchPlayer(kName));
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        if (!c.clip || !wav)
            GTEST_SKIP() << "ffmpeg cannot make the clips here";
        ASSERT_TRUE(loadClip(session, *c.clip, {pathText(*wav)}));
        ASSERT_TRUE(session.waitForState(
                kName,
                [&c](const QVariantMap& s) {
                    return s.value(QStringLiteral("mediaLoaded")).toBool() &&
                           s.value(QStringLiteral("mediaPlayer")).toString() == QLatin1String(c.player);
                },
                kWaitMs));
        ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaPlayPause")));
        const auto [left, right] = test::recordUntilHeardOnTheirSides(*recorder, 440, 660);
        EXPECT_GT(test::toneAmplitudeNear(left, 440), 0.05);
        EXPECT_GT(test::toneAmplitudeNear(right, 660), 0.05);
        EXPECT_LT(test::toneAmplitudeNear(right, 440), test::toneAmplitudeNear(left, 440) / 100);
        EXPECT_LT(test::toneAmplitudeNear(left, 660), test::toneAmplitudeNear(right, 660) / 100);
        ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaPlayPause")));
    }
}

// Clips loaded one after another, each paused on its first frame: the window shows the clip's
// own first label, never the one before's or none.
TEST(MediaWindowLoads, EachLoadShowsItsOwnFirstLabelAtOnce)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto folder = test::scratchFolder("media-window-labels");
    const auto first = test::appClip(AppClip::TimecodeMov); // 01:02:03:04
    const auto second = silentClip(folder, "second.mov", {"-c:v", "libx264", "-timecode", "05:06:07:08"});
    const auto frames = test::appClip(AppClip::TimecodeMxf); // the frame player counts from zero
    if (!first || !second || !frames)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    const struct {
        std::filesystem::path clip;
        const char* label;
    } loads[] = {{*first, "01:02:03:04"},  {*second, "05:06:07:08"}, {*frames, "00:00:00:00"},
                 {*frames, "00:00:00:00"}, {*first, "01:02:03:04"},  {*second, "05:06:07:08"}};
    ASSERT_TRUE(session.launchPlayer(kName));
    int number = 0;
    for (const auto& load : loads) {
        SCOPED_TRACE(++number);
        ASSERT_TRUE(loadClip(session, load.clip, {}));
        QVariantMap state;
        EXPECT_TRUE(session.waitForState(
                kName,
                [&load](const QVariantMap& s) {
                    return s.value(QStringLiteral("mediaLoaded")).toBool() &&
                           s.value(QStringLiteral("mediaWindowTitle")).toString() ==
                                   pathText(load.clip.filename()) &&
                           s.value(QStringLiteral("mediaLabel")).toString() == QLatin1String(load.label);
                },
                kWaitMs, &state))
                << state.value(QStringLiteral("mediaLabel")).toString().toStdString();
        EXPECT_EQ(state.value(QStringLiteral("mediaFrame")).toULongLong(), 0u);
    }
}

} // namespace
} // namespace pellix
