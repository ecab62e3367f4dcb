// A load played on a sink nothing plays on, as a null sink just loaded is: it renders up to two
// seconds ahead and sleeps through that block, so that it takes a while before it asks a new
// stream for sound. The player waits for that on its own streams: it leaves the sink and the
// sink's other clients alone, and the sound is still heard from its first sample.
#include "playback/audio/MonitorRecorder.h"
#include "playback/audio/SinkBystander.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/composition/CompositionTestSupport.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <thread>

using namespace pellix;
using namespace pellix::test;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kIdleSinkRate = 48000;
constexpr double kBeepHz = 1000.0;
constexpr double kBeepAmplitude = 0.5;
constexpr size_t kFadeSamples = kIdleSinkRate / 50; // 20 ms rising from silence
constexpr size_t kBeepSamples = kIdleSinkRate * 3;  // three seconds, then a fall as long as the rise
constexpr size_t kFileSamples = kIdleSinkRate * 7 / 2;

// The beep's samples as 16-bit words, and as the player plays them.
int16_t beepWord(size_t k)
{
    const auto rise = [](size_t n) {
        return n >= kFadeSamples ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * double(n) / kFadeSamples);
    };
    const size_t untilEnd = kBeepSamples + kFadeSamples - std::min(k, kBeepSamples + kFadeSamples);
    const double envelope = std::min(rise(k), rise(untilEnd));
    const double value = kBeepAmplitude * envelope *
                         std::sin(2.0 * std::numbers::pi * kBeepHz * double(k) / kIdleSinkRate);
    return int16_t(std::lround(value * 32767.0));
}

float beepSample(long k)
{
    return k < 0 || size_t(k) >= kFileSamples ? 0.0f : float(beepWord(size_t(k))) / 32768.0f;
}

// A mono 16-bit 48 kHz WAV file of the beep, from its first sample.
std::string beepWav()
{
    std::ostringstream out;
    const auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.put(char((value >> (8 * i)) & 0xff));
        }
    };
    const uint32_t dataBytes = uint32_t(kFileSamples * 2);
    out << "RIFF";
    put(36 + dataBytes, 4);
    out << "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kIdleSinkRate, 4);
    put(kIdleSinkRate * 2, 4);
    put(2, 2);
    put(16, 2);
    out << "data";
    put(dataBytes, 4);
    for (size_t k = 0; k < kFileSamples; ++k) {
        put(uint16_t(beepWord(k)), 2);
    }
    return out.str();
}

class IdleSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded just now with nothing to play: the sink has rendered its first idle block and
        // sleeps through it.
        sink = PrivateNullSink::load();
        if (!sink) {
            GTEST_SKIP() << "no sound server reachable (these tests run under scripts/with-services)";
        }
        beep = files.write("beep.wav", beepWav());
    }

    // A load of the beep as the application makes it: paused, its outputs started once it is
    // configured.
    std::shared_ptr<AVPCompositionPlayer> load()
    {
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        player->forcePause();
        CompletionRecord configured;
        player->asynchronuslyConfigurePlayerToMediaFileAtURL(beep, configured.handler());
        EXPECT_TRUE(configured.waitForAnswer());
        EXPECT_EQ(player->audioTrackPlayers().size(), 1u);
        return player;
    }

    std::unique_ptr<PrivateNullSink> sink; // goes last
    TempDir files;
    std::filesystem::path beep;
};

} // namespace

// Another application's stream that would be ended by a suspend of the sink, and its recording
// of the sink's monitor, which a suspend would break, outlive a load that plays, pauses and
// plays again: the player drives its own streams only.
TEST_F(IdleSink, ALoadLeavesTheSinkAndItsOtherClientsAlone)
{
    auto bystander = SinkBystander::join(sink->name());
    ASSERT_NE(bystander, nullptr);
    {
        auto player = load();
        player->playMediaAtNormalForwardRate();
        EXPECT_TRUE(eventually([&] { return bystander->loudest() > kBeepAmplitude / 2; }))
                << "the beep is not heard on the sink";
        player->forcePause();
        std::this_thread::sleep_for(200ms);
        player->playMediaAtNormalForwardRate();
        std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(100ms); // what the server says of the streams' end arrives
    EXPECT_EQ(bystander->suspends(), 0) << "the sink was suspended";
    EXPECT_FALSE(bystander->streamEnded()) << "another application's stream was ended";
}

// The start may come later than usual (the player waits for the sink to take sound), but it is
// heard from the beep's first sample: its rise from silence is on the monitor as played, not
// cut into by a clock that ran before the sink did.
TEST_F(IdleSink, AStartIsHeardFromItsFirstSample)
{
    auto recorder = MonitorRecorder::open(sink->monitorName());
    ASSERT_NE(recorder, nullptr);
    auto player = load();
    player->playMediaAtNormalForwardRate();
    const std::vector<float> heard = recorder->record(6.0);
    player.reset();
    ASSERT_FALSE(heard.empty());

    // Where the beep first passes a tenth of its amplitude, in the recording and in the file.
    const auto loud = [](float sample) { return std::abs(sample) > kBeepAmplitude / 10; };
    const auto firstHeard = std::find_if(heard.begin(), heard.end(), loud);
    ASSERT_NE(firstHeard, heard.end()) << "the beep is not heard";
    long firstInFile = 0;
    while (!loud(beepSample(firstInFile))) {
        ++firstInFile;
    }
    const long offset = long(firstHeard - heard.begin()) - firstInFile;
    // From 10 ms before the beep to 100 ms into it, the recording is the beep, sample for sample.
    const long from = -long(kIdleSinkRate / 100);
    ASSERT_GE(offset + from, 0) << "the recording starts with the beep";
    float worst = 0.0f;
    long worstAt = 0;
    for (long k = from; k < long(kIdleSinkRate / 10); ++k) {
        const float off = std::abs(heard[size_t(offset + k)] - beepSample(k));
        if (off > worst) {
            worst = off;
            worstAt = k;
        }
    }
    EXPECT_LT(worst, 0.02f) << "the recording leaves the beep at its sample " << worstAt << " (off by "
                            << worst << "): its opening is lost";
}
