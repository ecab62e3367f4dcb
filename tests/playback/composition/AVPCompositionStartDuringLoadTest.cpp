// Play asked for while a load of several sound files is still connecting their outputs, each
// connect answered late as a slow server answers it: every file's channel is heard.
#include "playback/composition/AVPCompositionPlayer.h"

#include "media/audio/AVMAudioConversions.h"
#include "media/model/ModelTestSupport.h"
#include "playback/audio/AVPAudioPacketPlayer.h"
#include "playback/audio/MonitorRecorder.h"
#include "playback/audio/PulseConnection.h"
#include "playback/audio/PulseOutputStream.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <numbers>

namespace pellix {
namespace {

using test::eventually;

// One tone for each file, so a single recording of the mix tells which file's channel is missing.
// At an eighth of full scale each, the four together peak at no more than half, so the sum cannot
// clip.
constexpr double kTones[] = {300, 500, 700, 900};
// Long enough that the files are still sounding while one second is recorded after a late start.
constexpr int kSeconds = 4;

// A mono 16-bit WAV file of the tone at an eighth of full scale.
void writeTone(const std::filesystem::path& path, double hz)
{
    constexpr uint32_t rate = 48000;
    const uint32_t samples = rate * kSeconds;
    const uint32_t bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Writes the low `size` bytes of the value, lowest first, as WAV wants them: put(48000, 4)
    // gives 80 bb 00 00.
    const auto put = [&out](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out.put(char((value >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    // The RIFF size counts what follows it: 36 bytes of header and the samples, here 36 + 384000.
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    out << "data";
    put(bytes, 4);
    // The cast through int16_t and uint16_t keeps a negative sample's two's complement form in its
    // low 16 bits: -1 is written as ff ff.
    for (uint32_t i = 0; i < samples; ++i)
        put(uint32_t(uint16_t(int16_t(std::lround(4096 * std::sin(2 * std::numbers::pi * hz * i / rate))))),
            2);
}

int runs()
{
    // Unset, zero, negative or non-numeric text all give 2 runs.
    const char* runs = std::getenv("PELLIX_START_DURING_LOAD_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 2;
}

// Every stream connecting while it lives is answered this much later.
struct SlowConnects {
    // The delay is a static setting shared by all streams, so the destructor puts it back to 0
    // even when a failed ASSERT leaves the test early.
    explicit SlowConnects(int64_t ns) { PulseOutputStream::delayConnectAnswersForTests(ns); }
    ~SlowConnects() { PulseOutputStream::delayConnectAnswersForTests(0); }
};

// Keeps the private sink awake and serving at once, as the test services keep theirs.
struct AwakeSink : AVMAudioPlaybackDataSource {
    // Atomic because the test polls it while the player may be rendering on another thread.
    std::atomic<int> renders{0};
    bool suppressPlayback() override { return false; }
    void populateAudioDataBuffers(AVMAudioBufferList&, const AVMAudioTimeStamp&, uint32_t) override
    {
        ++renders;
    }
    void updateCurrentPlaybackPointToTimeStamp(double) override {}
};

TEST(AVPCompositionStartDuringLoad, EveryFilesChannelIsHeardWhenPlayComesWhileTheyConnect)
{
    const auto sink = test::PrivateNullSink::load();
    const auto connection = PulseConnection::shared();
    if (!sink || !connection->isReady())
        GTEST_SKIP() << "no sound server reachable (these tests run under scripts/with-services)";
    auto recorder = test::MonitorRecorder::open(sink->monitorName());
    ASSERT_TRUE(recorder);
    auto awake = std::make_shared<AwakeSink>();
    const auto awakePlayer = AVPAudioPacketPlayer::audioPlayerWithPlaybackDataSource(
            awake, AVMAudioConversions::canonicalOSXAudioStreamDescription(), {1, 0, 4, 0}, connection);
    awakePlayer->invokeRenderCallback();
    ASSERT_TRUE(eventually([&] { return awake->renders.load() > 20; }));

    test::TempDir dir;
    std::vector<std::filesystem::path> files;
    for (const double hz : kTones) {
        files.push_back(dir.path() / ("tone" + std::to_string(int(hz)) + ".wav"));
        writeTone(files.back(), hz);
    }
    // 60 ms for each connect. It is set only after the awake player is already rendering, so that
    // player's own connect is not held up.
    const SlowConnects slow(60'000'000);
    int allHeard = 0;
    for (int run = 0; run < runs(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        player->forcePause();
        std::promise<bool> built;
        player->asynchronuslyConfigurePlayerForMultiMediaFileAtURL(
                files[0], {files.begin() + 1, files.end()}, nullptr,
                [&built](bool ok) { built.set_value(ok); });
        // Play as soon as one file's channel is in: the others are still connecting.
        ASSERT_TRUE(eventually([&] { return !player->audioTrackPlayers().empty(); }));
        player->playMediaAtNormalForwardRate();
        // Waits for the load to end. Only then is the number of track players final and fit to
        // compare with the number of tones.
        ASSERT_TRUE(built.get_future().get());
        ASSERT_EQ(player->audioTrackPlayers().size(), std::size(kTones));
        // Play was asked for in the middle of the load, so the start may come later than the
        // completion; recording waits for it.
        ASSERT_TRUE(eventually([&] { return !player->pauseRendering(); }, std::chrono::seconds(5)));
        recorder->restart();
        const std::vector<float> sound = recorder->record(1.0);
        bool all = true;
        for (const double hz : kTones) {
            const double amplitude = test::toneAmplitudeNear(sound, hz);
            // EXPECT and not ASSERT, so that one silent channel neither hides the others nor ends
            // the remaining runs. The tones are written at 0.125, which leaves a wide margin above
            // 0.02.
            EXPECT_GT(amplitude, 0.02) << hz << " Hz";
            all = all && amplitude > 0.02;
        }
        allHeard += all ? 1 : 0;
        // The next run plays the same tones into the same sink, so sound left over from this
        // player could pass for a channel that is missing there.
        player->forcePause();
    }
    std::printf("[start during load] every channel heard in %d of %d runs\n", allHeard, runs());
}

} // namespace
} // namespace pellix
