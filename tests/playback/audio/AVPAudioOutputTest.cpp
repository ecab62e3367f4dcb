// The players on a real sound server: scripts/with-services starts one whose default sink is a
// null sink, and these tests record that sink's monitor. Without a server they are skipped.
#include "playback/audio/AVPAudioChannelPlayer.h"

#include "playback/audio/AudioPlaybackTestSupport.h"
#include "playback/audio/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numbers>
#include <thread>

using namespace pellix;
using namespace pellix::test;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kFrameSamples = 960; // 20 ms, as a decoder might deliver

void fill(AudioTrackFixture& f, double seconds, const std::function<float(uint64_t)>& value)
{
    for (uint64_t start = 0; start < uint64_t(seconds * kSampleRate); start += kFrameSamples) {
        f.append(frameOfWords<float>(start, kFrameSamples, value));
    }
}

std::function<float(uint64_t)> tone(double hz, float amplitude)
{
    return [=](uint64_t k) { return amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(k) / kSampleRate)); };
}

// A single sample of the value at sample n, silence around it.
std::function<float(uint64_t)> impulse(uint64_t n, float value)
{
    return [=](uint64_t k) { return k == n ? value : 0.0f; };
}

// Counts the renders it is asked for and writes nothing (the output's silence stays).
struct CountingSource : AVMAudioPlaybackDataSource {
    std::atomic<int> renders{0};
    bool suppressPlayback() override { return false; }
    void populateAudioDataBuffers(AVMAudioBufferList&, const AVMAudioTimeStamp&, uint32_t) override { ++renders; }
    void updateCurrentPlaybackPointToTimeStamp(double) override {}
};

std::shared_ptr<AVPAudioPacketPlayer> countingPlayer(const std::shared_ptr<CountingSource>& source,
                                                     const std::shared_ptr<PulseConnection>& connection)
{
    return AVPAudioPacketPlayer::audioPlayerWithPlaybackDataSource(
        source, AVMAudioConversions::canonicalOSXAudioStreamDescription(), kFloatWord, connection);
}

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = PulseConnection::shared();
        if (!connection->isReady()) {
            GTEST_SKIP() << "no sound server reachable (these tests run under scripts/with-services)";
        }
        recorder = MonitorRecorder::open();
        if (!recorder) {
            GTEST_SKIP() << "no null-sink monitor to record (PELLIX_NULL_SINK_MONITOR)";
        }
        // An idle null sink wakes on a timer of up to two seconds; until then it asks no stream
        // for samples. A silent stream kept running wakes it and keeps it at a short latency.
        wakeSource = std::make_shared<CountingSource>();
        wakePlayer = countingPlayer(wakeSource, connection);
        wakePlayer->invokeRenderCallback();
        ASSERT_TRUE(eventually([&] { return wakeSource->renders.load() > 20; }));
    }

    std::shared_ptr<AVPAudioChannelPlayer> startedPlayer(AudioTrackFixture& f)
    {
        auto player = f.player(kFloatWord, connection);
        EXPECT_TRUE(player->isConfigured());
        player->invokeRenderCallback();
        return player;
    }

    std::shared_ptr<PulseConnection> connection;
    std::unique_ptr<MonitorRecorder> recorder;
    std::shared_ptr<CountingSource> wakeSource;
    std::shared_ptr<AVPAudioPacketPlayer> wakePlayer;
};

} // namespace

TEST_F(AudioOutput, TwoChannelsPlayTheirTonesAtPitchAndEachIsControlledAlone)
{
    AudioTrackFixture low, high;
    fill(low, 4.0, tone(440, 0.4f));
    fill(high, 4.0, tone(1000, 0.4f));
    auto lowPlayer = startedPlayer(low);
    auto highPlayer = startedPlayer(high);
    std::this_thread::sleep_for(200ms);
    lowPlayer->playMediaAtNormalForwardRate();
    highPlayer->playMediaAtNormalForwardRate();
    std::this_thread::sleep_for(300ms);

    // What was written takes the stream's latency to be heard: each change is given 200 ms.
    auto listen = [&] {
        std::this_thread::sleep_for(200ms);
        recorder->restart();
        return recorder->record(0.5);
    };
    auto both = listen();
    EXPECT_NEAR(strongestFrequencyNear(both, 440, 40), 440, 2);
    EXPECT_NEAR(strongestFrequencyNear(both, 1000, 40), 1000, 2);
    EXPECT_NEAR(toneAmplitude(both, 440), 0.4, 0.05);
    EXPECT_NEAR(toneAmplitude(both, 1000), 0.4, 0.05);
    EXPECT_LT(toneAmplitude(both, 700), 0.01);

    highPlayer->setSilencePlayback(true);
    auto muted = listen();
    EXPECT_NEAR(toneAmplitude(muted, 440), 0.4, 0.05);
    EXPECT_LT(toneAmplitude(muted, 1000), 0.005);

    // The stream's own level halves the low tone only.
    highPlayer->setSilencePlayback(false);
    lowPlayer->modifyVolumeLevel(0.5);
    auto halved = listen();
    EXPECT_NEAR(toneAmplitude(halved, 440), 0.2, 0.03);
    EXPECT_NEAR(toneAmplitude(halved, 1000), 0.4, 0.05);
}

// Each channel carries one sharp impulse: the first at 0.5 s of the media, the second, of
// opposite sign, at 0.6 s. The sink mixes both streams on one time line, so in the recording
// the two impulses stand exactly 4800 samples apart when the channels run in step; any
// difference in when the two streams began playing their media shows as a difference in that
// distance, whatever the latency of the server and of the recording.
TEST_F(AudioOutput, TwoChannelsStartWithinTwoMillisecondsOfEachOther)
{
    AudioTrackFixture first, second;
    fill(first, 1.0, impulse(24000, 0.9f));
    fill(second, 1.0, impulse(28800, -0.9f));
    auto firstPlayer = startedPlayer(first);
    auto secondPlayer = startedPlayer(second);
    std::this_thread::sleep_for(300ms);
    recorder->restart();
    firstPlayer->playMediaAtNormalForwardRate();
    secondPlayer->playMediaAtNormalForwardRate();
    auto heard = recorder->record(1.2);
    ASSERT_FALSE(heard.empty());

    const auto peak = std::max_element(heard.begin(), heard.end());
    const auto trough = std::min_element(heard.begin(), heard.end());
    ASSERT_GT(*peak, 0.3f);
    ASSERT_LT(*trough, -0.3f);
    const long apart = long(trough - peak);
    EXPECT_NEAR(double(apart), 4800.0, 96.0) << "channels started " << (apart - 4800) * 1000.0 / kSampleRate << " ms apart";
}

TEST_F(AudioOutput, NoRenderRunsOnceItsPlayerIsGone)
{
    auto source = std::make_shared<CountingSource>();
    auto player = countingPlayer(source, connection);
    ASSERT_TRUE(player->isConfigured());
    player->invokeRenderCallback();
    ASSERT_TRUE(eventually([&] { return source->renders.load() > 2; }));
    player.reset();
    const int rendered = source->renders.load();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(source->renders.load(), rendered);

    // Channel players released while they play, either one first.
    for (int round = 0; round < 4; ++round) {
        AudioTrackFixture a, b;
        fill(a, 1.0, tone(440, 0.2f));
        fill(b, 1.0, tone(1000, 0.2f));
        auto playerA = startedPlayer(a);
        auto playerB = startedPlayer(b);
        playerA->playMediaAtNormalForwardRate();
        playerB->playMediaAtNormalForwardRate();
        std::this_thread::sleep_for(60ms);
        (round % 2 ? playerA : playerB).reset();
        std::this_thread::sleep_for(20ms);
    }
}
