// What the player's sound does on the sink: each channel heard at its place, the channels of a
// clip locked to each other to the sample across seeks and pauses, and play going on after a
// pause where the sound stopped.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "playback/audio/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellix {
namespace {

using test::AppClip;
using test::PlayerSession;

const QString kName = QStringLiteral("sound test");
constexpr int kWaitMs = 20000;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo split(const std::vector<float>& interleaved)
{
    Stereo sound;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        sound.left.push_back(interleaved[i]);
        sound.right.push_back(interleaved[i + 1]);
    }
    return sound;
}

// Starts the player under a parent, loads the clip without metadata and waits for its time
// display to move (the clip plays).
bool startAndPlay(PlayerSession& session, const std::filesystem::path& clip)
{
    if (!session.ownParentName())
        return false;
    session.startPlayer({kName});
    if (!session.waitForName(PlayerSession::playerBusName(kName), 10000))
        return false;
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), QVariantMap{}});
    QString first;
    return session.waitForState(
            kName,
            [&first](const QVariantMap& s) {
                const QString text = s.value(QStringLiteral("timeText")).toString();
                if (first.isEmpty())
                    first = text;
                return !text.isEmpty() && text != first;
            },
            kWaitMs);
}

// A second of sound in which the tone is clearly heard somewhere (a busy machine may pause
// playback for buffering now and then: a few tries).
Stereo recordWhileHeard(test::MonitorRecorder& recorder, double hz)
{
    Stereo sound;
    for (int attempt = 0; attempt < 5; ++attempt) {
        sound = split(recorder.record(1.0));
        if (std::max(test::toneAmplitude(sound.left, hz), test::toneAmplitude(sound.right, hz)) > 0.05)
            break;
    }
    return sound;
}

TEST(PlayerSound, EachChannelIsHeardAtItsPlace)
{
    struct Case {
        AppClip clip;
        const char* what;
        bool centred; // one channel: the same on both sides
    } cases[] = {{AppClip::StereoTones, "stereo track", false},
                 {AppClip::MonoTracksMxf, "two mono tracks", false},
                 {AppClip::MonoTone, "a single channel", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PELLIX_REQUIRE_PLAYER_SESSION(session);
        const auto clip = test::appClip(c.clip);
        if (!clip)
            GTEST_SKIP() << "ffmpeg cannot make the clip here";
        ASSERT_TRUE(startAndPlay(session, *clip));
        auto recorder = test::MonitorRecorder::open(2);
        ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
        const Stereo sound = recordWhileHeard(*recorder, 440);
        const double left440 = test::toneAmplitudeNear(sound.left, 440);
        const double right440 = test::toneAmplitudeNear(sound.right, 440);
        if (c.centred) {
            EXPECT_GT(left440, 0.05);
            EXPECT_NEAR(right440, left440, 0.01);
            continue;
        }
        const double left1k = test::toneAmplitudeNear(sound.left, 1000);
        const double right1k = test::toneAmplitudeNear(sound.right, 1000);
        EXPECT_GT(left440, 0.05);
        EXPECT_GT(right1k, 0.05);
        // The other side hears nothing of it (below -40 dB of it).
        EXPECT_LT(right440, left440 / 100);
        EXPECT_LT(left1k, right1k / 100);
    }
}

// From the load on, the sink heard until the tone has sounded for `seconds` (or 30 s went by).
Stereo recordFromLoad(PlayerSession& session, test::MonitorRecorder& recorder,
                      const std::filesystem::path& clip, double seconds)
{
    recorder.restart();
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), QVariantMap{}});
    Stereo sound;
    size_t soundingFrom = 0;
    for (int chunk = 0; chunk < 60; ++chunk) {
        const Stereo part = split(recorder.record(0.5));
        sound.left.insert(sound.left.end(), part.left.begin(), part.left.end());
        sound.right.insert(sound.right.end(), part.right.begin(), part.right.end());
        while (soundingFrom < sound.left.size() && std::abs(sound.left[soundingFrom]) < 0.05f)
            ++soundingFrom;
        if (double(sound.left.size() - soundingFrom) > (seconds + 0.2) * 48000)
            break;
    }
    return sound;
}

double peak(const std::vector<float>& samples)
{
    float most = 0;
    for (float s : samples)
        most = std::max(most, std::abs(s));
    return most;
}

// The first second of play, as the sink hears it, is the clip's tones sample after sample: no
// sample left out, repeated or moved while the output settles.
TEST(PlayerSound, PlayStartsCleanFromItsFirstSample)
{
    for (AppClip which : {AppClip::StereoTones, AppClip::MonoTracksMxf}) {
        SCOPED_TRACE(which == AppClip::StereoTones ? "stereo track" : "two mono tracks");
        PELLIX_REQUIRE_PLAYER_SESSION(session);
        const auto clip = test::appClip(which);
        if (!clip)
            GTEST_SKIP() << "ffmpeg cannot make the clip here";
        auto recorder = test::MonitorRecorder::open(2);
        ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
        ASSERT_TRUE(session.ownParentName());
        session.startPlayer({kName});
        ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
        const Stereo sound = recordFromLoad(session, *recorder, *clip, 1.0);
        const auto left = test::toneBreaks(sound.left, 440, peak(sound.left), 1.0);
        const auto right = test::toneBreaks(sound.right, 1000, peak(sound.right), 1.0);
        ASSERT_LT(left.firstSounding, sound.left.size()) << "the clip was never heard";
        const auto after = [&](const test::ToneBreaks& b) {
            return std::to_string(double(b.firstBreak - left.firstSounding) / 48.0) + " ms after the start";
        };
        EXPECT_EQ(left.breaks, 0u) << "left, the first " << after(left);
        EXPECT_EQ(right.breaks, 0u) << "right, the first " << after(right);
    }
}

// The lag, in samples within ±range, at which the right channel best matches the left.
int bestLag(const Stereo& sound, int range)
{
    int best = 0;
    double bestScore = -1;
    const int n = int(sound.left.size());
    for (int lag = -range; lag <= range; ++lag) {
        double score = 0;
        for (int i = range; i < n - range; ++i) {
            const int j = i + lag;
            score += double(sound.left[size_t(i)]) * double(sound.right[size_t(j)]);
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

TEST(PlayerSound, ChannelsStayLockedToTheSampleAcrossSeeksAndPauses)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::TwinNoise);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startAndPlay(session, *clip));
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";

    const auto measure = [&](const char* when) {
        recorder->restart();
        // A busy machine may pause playback to buffer a while: the first half second with sound.
        Stereo sound;
        bool heard = false;
        for (int attempt = 0; attempt < 40 && !heard; ++attempt) {
            sound = split(recorder->record(0.5));
            double energy = 0;
            for (float s : sound.left)
                energy += double(s) * s;
            heard = energy / double(sound.left.size() + 1) > 0.01;
        }
        ASSERT_TRUE(heard) << when;
        EXPECT_EQ(bestLag(sound, 96), 0) << when;
    };
    measure("while playing");
    ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    measure("after a pause");
    ASSERT_TRUE(session.perform(kName, QStringLiteral("firstFrame")));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    measure("after a seek");
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mute")));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("volume"), 1.0));
    measure("after muting");
}

// Where the media time of a ramp of t/20 jumps (more than `tolerance` seconds from one sample
// to the next one heard, silence in between left out): "at → to" in media seconds, and how
// many silent samples came between (none: a splice in play; many: at the pause).
std::vector<std::string> rampJumps(const std::vector<float>& ramp, double tolerance)
{
    std::vector<std::string> jumps;
    double last = -1;
    size_t silent = 0;
    for (float sample : ramp) {
        if (std::abs(sample) < 0.002f) {
            ++silent; // silence (or the first tenth of a second of the clip)
            continue;
        }
        const double at = std::abs(double(sample)) * 20;
        if (last >= 0 && std::abs(at - last - 1.0 / 48000) > tolerance)
            jumps.push_back(std::to_string(last) + " -> " + std::to_string(at) + " after " +
                            std::to_string(silent) + " silent");
        last = at;
        silent = 0;
    }
    return jumps;
}

// Paused and played again, the sound goes on from the sample after the last one heard: none of
// what was still on its way to the sink is lost or heard twice. A wait for frames on a busy
// machine is a pause too.
TEST(PlayerSound, PlayGoesOnAfterAPauseWhereTheSoundStopped)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::RampTracksMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startAndPlay(session, *clip));
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    recorder->restart();
    std::vector<float> heard = recorder->record(1.0);
    ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    const std::vector<float> paused = recorder->record(1.0);
    ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    const std::vector<float> after = recorder->record(1.5);
    heard.insert(heard.end(), paused.begin(), paused.end());
    heard.insert(heard.end(), after.begin(), after.end());
    const Stereo sound = split(heard);

    // The sink takes 16-bit samples: the ramp's media time is known to 0.6 ms, and one heard
    // sample after another it moves by none or one step of that. Two steps are sound lost or
    // heard twice; so is one track going on from another place than the other.
    constexpr double kTolerance = 0.001;
    EXPECT_EQ(rampJumps(sound.left, kTolerance), std::vector<std::string>{}) << "first track";
    EXPECT_EQ(rampJumps(sound.right, kTolerance), std::vector<std::string>{}) << "second track";
    // It did pause, and it played on after.
    size_t silent = 0;
    for (float sample : sound.left)
        silent += std::abs(sample) < 0.002f ? 1 : 0;
    EXPECT_GT(silent, 24000u);
    EXPECT_GT(std::abs(sound.left.back()), 0.002f);
}

} // namespace
} // namespace pellix
