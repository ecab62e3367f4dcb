// The players on a real sound server (scripts/with-services starts one): each test plays to a
// null sink of its own and records that sink's monitor. Without a server they are skipped.
#include "base/HostClock.h"
#include "playback/audio/AVPAudioChannelPlayer.h"

#include "base/HostClock.h"
#include "playback/audio/AudioPlaybackTestSupport.h"
#include "playback/audio/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
    return [=](uint64_t k) {
        return amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(k) / kSampleRate));
    };
}

// A single sample of the value at sample n, silence around it.
std::function<float(uint64_t)> impulse(uint64_t n, float value)
{
    return [=](uint64_t k) { return k == n ? value : 0.0f; };
}

// Notes, at each render, how far ahead of now its first sample is to be heard.
struct LeadSource : CountingSource {
    std::atomic<int64_t> leadNs{0};
    void populateAudioDataBuffers(AVMAudioBufferList&, const AVMAudioTimeStamp& stamp, uint32_t) override
    {
        leadNs.store(stamp.hostTimeNs - hostTimeNs());
        ++renders;
    }
};

// Notes, at each render, the host time at which the output's first sample was heard.
struct OriginSource : CountingSource {
    std::atomic<int64_t> originNs{0};
    void populateAudioDataBuffers(AVMAudioBufferList&, const AVMAudioTimeStamp& stamp, uint32_t) override
    {
        originNs.store(stamp.hostTimeNs - int64_t(std::llround(stamp.sampleTime * 1e9 / kSampleRate)));
        ++renders;
    }
};

std::shared_ptr<AVPAudioPacketPlayer>
countingPlayer(const std::shared_ptr<AVMAudioPlaybackDataSource>& source,
               const std::shared_ptr<PulseConnection>& connection)
{
    return AVPAudioPacketPlayer::audioPlayerWithPlaybackDataSource(
            source, AVMAudioConversions::canonicalOSXAudioStreamDescription(), kFloatWord, connection);
}

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        sink = PrivateNullSink::load();
        connection = PulseConnection::shared();
        if (!sink || !connection->isReady()) {
            GTEST_SKIP() << "no sound server reachable (these tests run under scripts/with-services)";
        }
        recorder = MonitorRecorder::open(sink->monitorName());
        ASSERT_NE(recorder, nullptr);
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

    // A channel player that renders from the source, started.
    std::shared_ptr<AVPAudioChannelPlayer>
    startedPlayer(const std::shared_ptr<AVMAudioPlaybackDataSource>& source)
    {
        auto player = AVPAudioChannelPlayer::audioPlayerWithPlaybackDataSource(
                source, AVMAudioConversions::canonicalOSXAudioStreamDescription(), kFloatWord, nullptr,
                connection);
        EXPECT_TRUE(player->isConfigured());
        player->invokeRenderCallback();
        return player;
    }

    std::unique_ptr<PrivateNullSink> sink; // goes last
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

    // What was written takes the stream's latency to be heard, deep while it plays: each change
    // is given that and 100 ms.
    auto listen = [&] {
        std::this_thread::sleep_for(std::chrono::nanoseconds(PulseOutputStream::kDeepLatencyNs) + 100ms);
        recorder->restart();
        return recorder->record(0.5);
    };
    // Amplitudes are 0.4 on a quiet machine; a busy one may drop a few pieces of a recording.
    auto both = listen();
    EXPECT_NEAR(strongestFrequencyNear(both, 440, 40), 440, 4.4);
    EXPECT_NEAR(strongestFrequencyNear(both, 1000, 40), 1000, 10);
    EXPECT_GT(toneAmplitudeNear(both, 440), 0.25);
    EXPECT_GT(toneAmplitudeNear(both, 1000), 0.25);
    EXPECT_LT(toneAmplitudeNear(both, 700), 0.02);

    highPlayer->setSilencePlayback(true);
    auto muted = listen();
    EXPECT_GT(toneAmplitudeNear(muted, 440), 0.25);
    EXPECT_LT(toneAmplitudeNear(muted, 1000), 0.005);

    // The stream's own level halves the low tone only.
    highPlayer->setSilencePlayback(false);
    lowPlayer->modifyVolumeLevel(0.5);
    std::this_thread::sleep_for(200ms);
    auto halved = listen();
    EXPECT_NEAR(toneAmplitudeNear(halved, 440) / toneAmplitudeNear(halved, 1000), 0.5, 0.1);
}

// A channel's mute and gain act on what the server already holds: a change is heard within
// 100 ms, not after the deep buffer ahead of the ear.
TEST_F(AudioOutput, MuteAndVolumeChangesAreHeardAtOnce)
{
    struct Case {
        const char* change;
        bool mutedBefore;
        std::function<void(AVPAudioChannelPlayer&)> apply;
        double lowest, highest; // the tone's amplitude in every 20 ms from 100 ms after the change
    } cases[] = {
            {"mute", false, [](AVPAudioChannelPlayer& p) { p.setSilencePlayback(true); }, 0.0, 0.005},
            {"unmute", true, [](AVPAudioChannelPlayer& p) { p.setSilencePlayback(false); }, 0.3, 0.45},
            {"volume", false, [](AVPAudioChannelPlayer& p) { p.setAudioVolume(0.25); }, 0.08, 0.12},
    };
    for (const auto& c : cases) {
        AudioTrackFixture f;
        fill(f, 6.0, tone(1000, 0.4f));
        auto player = startedPlayer(f);
        player->setSilencePlayback(c.mutedBefore);
        player->playMediaAtNormalForwardRate();
        // Renders run well ahead of the ear once the deep buffer is held.
        ASSERT_TRUE(eventually([&] { return player->lastRenderTime() * 1e9 - double(hostTimeNs()) > 2e8; }))
                << c.change;

        recorder->restart();
        c.apply(*player);
        const std::vector<float> heard = recorder->record(0.6);
        ASSERT_EQ(heard.size(), kSampleRate * 6 / 10) << c.change;
        constexpr size_t kWindow = kSampleRate / 50;
        for (size_t from = kSampleRate / 10; from + kWindow <= heard.size(); from += kWindow) {
            const double amplitude =
                    toneAmplitude({heard.begin() + long(from), heard.begin() + long(from + kWindow)}, 1000);
            if (amplitude < c.lowest || amplitude > c.highest) {
                ADD_FAILURE() << c.change << ": the tone's amplitude is " << amplitude << " at "
                              << from * 1000 / kSampleRate << " ms after the change";
                break;
            }
        }
    }
}

// Hands a channel player's renders to an output and notes the host time, by the output's time
// stamp, at which the first sound it rendered is to be heard.
struct FirstSoundProbe : AVMAudioPlaybackDataSource {
    explicit FirstSoundProbe(std::shared_ptr<AVPAudioChannelPlayer> player) : channel(std::move(player)) {}
    bool suppressPlayback() override { return channel->suppressPlayback(); }
    void populateAudioDataBuffers(AVMAudioBufferList& buffers, const AVMAudioTimeStamp& stamp,
                                  uint32_t frames) override
    {
        channel->populateAudioDataBuffers(buffers, stamp, frames);
        const auto* samples = static_cast<const float*>(buffers.buffers[0].data);
        for (uint32_t i = 0; i < frames && heardAtNs.load() == 0; ++i) {
            if (samples[i] != 0.0f) {
                heardAtNs = stamp.hostTimeNs + int64_t(std::llround(i * 1e9 / kSampleRate));
            }
        }
    }
    void updateCurrentPlaybackPointToTimeStamp(double seconds) override
    {
        channel->updateCurrentPlaybackPointToTimeStamp(seconds);
    }

    std::shared_ptr<AVPAudioChannelPlayer> channel;
    std::atomic<int64_t> heardAtNs{0};
};

// Each channel carries one sharp impulse: the first at 0.2 s of the media, the second, of
// opposite sign, 1 ms (48 samples) later; each channel player renders through an output of its
// own, given one start time as the composition player does.
// From the streams' timing information: every render carries the host time its first sample
// will be heard at, so the host times at which the two impulses are to be heard must stand
// 1 ms apart; how far they are off is how far apart the channels started.
// From the sink: the sink mixes both streams on one time line, so in a recording of it the two
// impulses stand 48 samples apart when the server played each stream when its timing said. A
// busy machine makes the server less punctual than the 2 ms asked of the players, so this
// second check allows 10 ms.
TEST_F(AudioOutput, TwoChannelsStartWithinTwoMillisecondsOfEachOther)
{
    AudioTrackFixture first, second;
    fill(first, 1.0, impulse(9600, 0.9f));
    fill(second, 1.0, impulse(9648, -0.9f));
    auto firstProbe = std::make_shared<FirstSoundProbe>(first.player(kFloatWord, nullptr));
    auto secondProbe = std::make_shared<FirstSoundProbe>(second.player(kFloatWord, nullptr));
    auto firstOutput = countingPlayer(nullptr, connection);
    auto secondOutput = countingPlayer(nullptr, connection);
    firstOutput->setDataSource(firstProbe);
    secondOutput->setDataSource(secondProbe);
    firstOutput->invokeRenderCallback();
    secondOutput->invokeRenderCallback();
    std::this_thread::sleep_for(300ms);
    recorder->restart();
    // One start time for both, as the composition player gives its channels: how soon after one
    // another the two calls land is the machine's business, not the outputs'.
    const std::vector<std::shared_ptr<AVPPlayer>> channels{firstProbe->channel, secondProbe->channel};
    const int64_t startNs =
            AVPAudioChannelPlayer::prepareToStartTogether(channels, hostTimeNs() + 80'000'000);
    for (const auto& channel : channels) {
        channel->playMediaAtHostTime(startNs);
    }
    auto heard = recorder->record(1.0);
    ASSERT_FALSE(heard.empty());

    ASSERT_NE(firstProbe->heardAtNs.load(), 0);
    ASSERT_NE(secondProbe->heardAtNs.load(), 0);
    const double scheduledApartMs = double(secondProbe->heardAtNs - firstProbe->heardAtNs) / 1e6;
    EXPECT_NEAR(scheduledApartMs, 1.0, 2.0) << "channels started " << scheduledApartMs - 1.0 << " ms apart";

    const auto peak = std::max_element(heard.begin(), heard.end());
    const auto trough = std::min_element(heard.begin(), heard.end());
    ASSERT_GT(*peak, 0.3f) << "first impulse not heard";
    ASSERT_LT(*trough, -0.3f) << "second impulse not heard";
    const double heardApartMs = double(trough - peak) * 1000.0 / kSampleRate;
    EXPECT_NEAR(heardApartMs, 1.0, 10.0) << "impulses heard " << heardApartMs << " ms apart";
}

// While its player plays, an output keeps a deep buffer on the server, so that a busy server that
// stops asking for samples for a few hundred milliseconds does not empty it; paused, a shallow
// one, so that the next start is not held up by the silence written meanwhile.
TEST_F(AudioOutput, AnOutputHoldsADeepBufferOnlyWhileItsPlayerPlays)
{
    auto source = std::make_shared<LeadSource>();
    auto player = startedPlayer(source);
    ASSERT_TRUE(eventually([&] { return source->renders.load() > 5; }));
    EXPECT_LT(source->leadNs.load(), 200'000'000);

    player->playMediaAtNormalForwardRate();
    EXPECT_TRUE(eventually([&] { return source->leadNs.load() > 250'000'000; }));
    player->forcePause();
    EXPECT_TRUE(eventually([&] { return source->leadNs.load() < 200'000'000; }));
}

// Paused, the sound stops with the picture: what the deep buffer still held is silenced, and the
// samples written later keep their host times.
TEST_F(AudioOutput, SoundStopsSoonAfterAPauseAndKeepsItsTimeLine)
{
    AudioTrackFixture f;
    fill(f, 4.0, tone(1000, 0.4f));
    auto tonePlayer = startedPlayer(f);
    auto originSource = std::make_shared<OriginSource>();
    auto originPlayer = startedPlayer(originSource);
    tonePlayer->playMediaAtNormalForwardRate();
    originPlayer->playMediaAtNormalForwardRate();
    std::this_thread::sleep_for(std::chrono::nanoseconds(PulseOutputStream::kDeepLatencyNs) + 500ms);
    recorder->restart();
    EXPECT_GT(toneAmplitude(recorder->record(0.2), 1000), 0.3) << "the tone plays before the pause";

    const int64_t originBefore = originSource->originNs.load();
    recorder->restart();
    tonePlayer->forcePause();
    originPlayer->forcePause();
    const std::vector<float> heard = recorder->record(0.6);
    const std::vector<float> late(heard.begin() + kSampleRate * 150 / 1000, heard.end());
    EXPECT_LT(toneAmplitude(late, 1000), 0.01) << "the tone goes on more than 150 ms after the pause";

    const int rendered = originSource->renders.load();
    ASSERT_TRUE(eventually([&] { return originSource->renders.load() > rendered + 5; }));
    EXPECT_NEAR(double(originSource->originNs.load() - originBefore), 0.0, 1e6)
            << "the first sample's host time moved with the pause";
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
