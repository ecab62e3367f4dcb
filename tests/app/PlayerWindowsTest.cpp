// The audio-tracks and metadata windows of a playing clip, end to end: what the window shows,
// and what the sound server hears when tracks and single channels are switched.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "playback/audio/MonitorRecorder.h"

#include <QDBusArgument>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::PlayerSession;
using test::strings;

const QString kName = QStringLiteral("windows test");

struct Tones {
    double left = 0;  // 440 Hz, channel 1
    double right = 0; // 660 Hz, channel 2
};

// What the null sink plays once the last switch has reached it: a few tries ride out the sound
// server's latency and a pause for buffering or the loop's restart.
Tones listen(test::MonitorRecorder& recorder, bool left, bool right)
{
    Tones tones;
    // A busy machine's buffering pauses can cut into a recording: a side that should be heard
    // keeps its best recording.
    for (int attempt = 0; attempt < 16; ++attempt) {
        recorder.restart();
        // Each channel plays on its own side: the left side carries the 440 Hz, the right the 660.
        const std::vector<float> sound = recorder.record(0.6);
        std::vector<float> sides[2];
        for (size_t i = 0; i < sound.size(); ++i)
            sides[i % 2].push_back(sound[i]);
        const Tones now{test::toneAmplitude(sides[0], 440), test::toneAmplitude(sides[1], 660)};
        tones.left = left ? std::max(tones.left, now.left) : now.left;
        tones.right = right ? std::max(tones.right, now.right) : now.right;
        const bool leftAsWanted = left ? tones.left > 0.05 : tones.left < 0.01;
        const bool rightAsWanted = right ? tones.right > 0.05 : tones.right < 0.01;
        if (leftAsWanted && rightAsWanted)
            break;
    }
    return tones;
}

TEST(PlayerWindows, AudioTracksWindowSilencesTracksAndChannelsAndMetadataWindowShowsTheRows)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Tones720p);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    ASSERT_TRUE(session.launchPlayer(kName));
    const QString path = QString::fromStdString(clip->string());
    const QVariantMap metadata{
            {QStringLiteral("Media File"), path},
            {QStringLiteral("Manufacturer"), QStringLiteral("Pellix Test")},
            {QStringLiteral("Media Format"), QStringLiteral("QuickTime")},
            {QStringLiteral("Frame Rate"), qulonglong{0x40019}},
            {QStringLiteral("Drop Frame"), false},
            {QStringLiteral("Start Timecode"), QStringLiteral("01:00:00:00")},
            {QStringLiteral("Duration"), 3725.25},
            {QStringLiteral("Dimensions"), PlayerSession::sizeArgument(1280.7, 720.2)},
            {QStringLiteral("Size"), qlonglong{1500000}},
            {QStringLiteral("Additional Metadata"), QVariantMap{{QStringLiteral("b"), QStringLiteral("2")},
                                                                {QStringLiteral("A"), QStringLiteral("1")}}},
            {QStringLiteral("loopPlaybackKey"), true}};
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {path, metadata});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !strings(s, "audioTracks").isEmpty(); }, 15000, &state));
    EXPECT_EQ(
            strings(state, "metadataRows"),
            (QStringList{QStringLiteral("File Path|") + path, QStringLiteral("Manufacturer|Pellix Test"),
                         QStringLiteral("Media Format|QuickTime"), QStringLiteral("Frame Rate|25000 / 1000"),
                         QStringLiteral("Start Timecode|01:00:00:00"), QStringLiteral("Duration|01:02:05.25"),
                         QStringLiteral("Dimensions|1280 x 720"), QStringLiteral("File Size|1.50 MB"),
                         QStringLiteral("A|1"), QStringLiteral("b|2")}));
    EXPECT_EQ(state.value(QStringLiteral("metadataTitle")).toString(),
              QString::fromStdString(clip->filename().string()));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("toggleMetadataWindow")));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("toggleAudioWindow")));
    state = session.state(kName);
    EXPECT_TRUE(state.value(QStringLiteral("metadataVisible")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("audioWindowVisible")).toBool());

    // Each step: the control, then what the window shows and which tones are heard.
    const struct {
        const char* control;
        double value;
        const char* shown;
        bool left;
        bool right;
    } steps[] = {
            {nullptr, 0, "Track 1|1,Channel 1|1,Channel 2|1", true, true},
            {"checkTrack", 0.0, "Track 1|0,Channel 1|0,Channel 2|0", false, false},
            {"checkTrack", 0.5, "Track 1|1,Channel 1|1,Channel 2|1", true, true},
            {"checkChannel", 1.0, "Track 1|1,Channel 1|1,Channel 2|0", true, false},
            {"checkChannel", 0.0, "Track 1|0,Channel 1|0,Channel 2|0", false, false},
            {"checkChannel", 1.5, "Track 1|1,Channel 1|0,Channel 2|1", false, true},
    };
    ASSERT_TRUE(session.perform(kName, QStringLiteral("selectTrack"), 0));
    for (const auto& step : steps) {
        const std::string label =
                step.control ? std::string(step.control) + " " + std::to_string(step.value) : "start";
        if (step.control) {
            ASSERT_TRUE(session.perform(kName, QLatin1String(step.control), step.value)) << label;
        }
        const QStringList shown{QLatin1String(step.shown)};
        EXPECT_TRUE(session.waitForState(
                kName, [&shown](const QVariantMap& s) { return strings(s, "audioTracks") == shown; }, 3000,
                &state))
                << label << ": " << strings(state, "audioTracks").join(QLatin1Char(' ')).toStdString();
        const Tones heard = listen(*recorder, step.left, step.right);
        if (step.left) {
            EXPECT_GT(heard.left, 0.05) << label;
        } else {
            EXPECT_LT(heard.left, 0.01) << label;
        }
        if (step.right) {
            EXPECT_GT(heard.right, 0.05) << label;
        } else {
            EXPECT_LT(heard.right, 0.01) << label;
        }
    }
}

} // namespace
} // namespace pellix
