// An output started on a sink that sleeps through a long idle block (a null sink renders up to
// two seconds ahead while nothing plays on it) is asked for sound at once, not when the block
// ends: the start of a load's sound is not held back or lost.
#include "playback/audio/AudioPlaybackTestSupport.h"
#include "playback/audio/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pellix;
using namespace pellix::test;
using namespace std::chrono_literals;

namespace {

TEST(PulseSinkWake, AnOutputStartedOnASleepingSinkIsAskedForSoundAtOnce)
{
    // Loaded just now with nothing to play, the sink has rendered its first idle block and
    // sleeps through it.
    const auto sink = PrivateNullSink::load();
    const auto connection = sink ? PulseConnection::connect("pellix sink wake test") : nullptr;
    if (!connection || !connection->isReady()) {
        GTEST_SKIP() << "no sound server reachable (these tests run under scripts/with-services)";
    }
    auto source = std::make_shared<CountingSource>();
    auto player = AVPAudioPacketPlayer::audioPlayerWithPlaybackDataSource(
            source, AVMAudioConversions::canonicalOSXAudioStreamDescription(), kFloatWord, connection);
    ASSERT_TRUE(player->isConfigured());
    std::this_thread::sleep_for(200ms); // well inside the sink's idle block
    const int written = source->renders.load(); // what the corked stream was asked for at once

    const auto started = std::chrono::steady_clock::now();
    player->invokeRenderCallback();
    ASSERT_TRUE(eventually([&] { return source->renders.load() >= written + 3; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    player.reset();
}

} // namespace
