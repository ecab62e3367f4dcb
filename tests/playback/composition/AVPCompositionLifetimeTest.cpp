// A composition of picture and sound keeps nothing once it is replaced: dropping it (or
// configuring it again) frees it, its track players and their readers, and the reader threads,
// open files and sound streams they used.
#include "playback/composition/AVPCompositionPlayer.h"

#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/CompositionTestSupport.h"
#include "readers/ffmpeg/FixtureClips.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pellix {
namespace {

using test::CompletionRecord;
using test::eventually;
using test::FixtureClip;

long entriesIn(const char* folder)
{
    std::error_code error;
    long count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

struct Usage {
    long threads = entriesIn("/proc/self/task");
    long descriptors = entriesIn("/proc/self/fd");
};

// What a configuration made, watched without being held.
struct Watched {
    std::vector<std::weak_ptr<AVPPlayer>> players;
    std::vector<std::weak_ptr<AVMAssetTrackIOPipeline>> pipelines;
    bool released() const
    {
        for (const auto& player : players)
            if (!player.expired())
                return false;
        for (const auto& pipeline : pipelines)
            if (!pipeline.expired())
                return false;
        return true;
    }
};

// Configures the player with the clip, plays it a moment and pauses: what it built, watched.
Watched configureAndPlay(AVPCompositionPlayer& player, const std::filesystem::path& clip)
{
    CompletionRecord record;
    player.forcePause();
    player.asynchronuslyConfigurePlayerForMultiMediaFileAtURL(clip, {}, nullptr, record.handler());
    EXPECT_TRUE(record.waitForAnswer());
    EXPECT_TRUE(player.videoFramePlayer());
    EXPECT_FALSE(player.audioTrackPlayers().empty());
    Watched watched;
    for (const auto& track : player.allTrackPlayers()) {
        watched.players.push_back(track);
        if (auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(track))
            watched.pipelines.push_back(channel->audioPipeline());
    }
    player.playMediaAtNormalForwardRate();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player.forcePause();
    return watched;
}

// Every count may come back a little above where it stood (the global queue may add a worker,
// the sound server connection settles): +2 threads, +2 descriptors. One kept load used to cost
// two reader threads and an open file, so 20 kept loads would be far beyond that.
void expectBackWhereItStood(const Usage& before, const char* road)
{
    Usage after;
    for (int i = 0;
         i < 40 && (after.threads > before.threads + 2 || after.descriptors > before.descriptors + 2); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after = Usage();
    }
    EXPECT_LE(after.threads, before.threads + 2) << road;
    EXPECT_LE(after.descriptors, before.descriptors + 2) << road;
}

TEST(AVPCompositionLifetimeTest, ADroppedCompositionFreesItsPlayersReadersThreadsAndFiles)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    // Two loads first, so that the global queue and the sound server connection are up.
    for (int load = 0; load < 2; ++load)
        configureAndPlay(*AVPCompositionPlayer::unconfiguredPlayer(), clip);
    const Usage before;
    for (int load = 0; load < 20; ++load) {
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        const Watched watched = configureAndPlay(*player, clip);
        std::weak_ptr<AVPCompositionPlayer> composition = player;
        player.reset(); // a start still on the start queue may hold it a moment longer
        ASSERT_TRUE(eventually([&] { return composition.expired(); })) << "load " << load;
        ASSERT_TRUE(eventually([&] { return watched.released(); })) << "load " << load;
    }
    expectBackWhereItStood(before, "new composition per load");
}

TEST(AVPCompositionLifetimeTest, ConfiguringAgainFreesWhatTheLastConfigurationMade)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    configureAndPlay(*player, clip);
    configureAndPlay(*player, clip);
    const Usage before;
    Watched last;
    for (int load = 0; load < 20; ++load) {
        Watched watched = configureAndPlay(*player, clip);
        ASSERT_TRUE(eventually([&] { return last.released(); })) << "load " << load;
        last = std::move(watched);
    }
    expectBackWhereItStood(before, "one composition configured again");
}

} // namespace
} // namespace pellix
