#include "playback/composition/AVPCompositionPlayer.h"

#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/CompositionTestSupport.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace pellix {
namespace {

using test::CompletionRecord;
using test::eventually;
using test::FakeVideoPlayer;
using test::FixtureClip;
using test::InstalledFacade;
using test::RecordingPlatformFacade;
using URLList = AVPCompositionPlayer::URLList;

struct Configured {
    std::shared_ptr<AVPCompositionPlayer> player;
    std::shared_ptr<CompletionRecord> record;
    bool built = false;
};

// A new, force-paused player configured through the multimedia route, as the application does it.
Configured configure(const std::filesystem::path& clip, URLList audio = {},
                     std::shared_ptr<CCFColorTransformer> transformer = nullptr)
{
    Configured c{AVPCompositionPlayer::unconfiguredPlayer(), std::make_shared<CompletionRecord>()};
    c.player->forcePause();
    c.player->asynchronuslyConfigurePlayerForMultiMediaFileAtURL(clip, std::move(audio), std::move(transformer),
                                                                 c.record->handler());
    c.built = c.record->waitForAnswer();
    return c;
}

TEST(AVPCompositionPlayerTest, VideoRouteBuildsTheFramePlayer)
{
    for (auto kind : {FixtureClip::H264AacMp4, FixtureClip::RandomBytes}) {
        PELLIX_REQUIRE_CLIP(clip, kind);
        const auto configured = configure(clip);
        EXPECT_EQ(configured.built, kind == FixtureClip::H264AacMp4);
        EXPECT_EQ(bool(configured.player->videoFramePlayer()), configured.built);
        EXPECT_NE(configured.record->thread(), std::this_thread::get_id());
        EXPECT_EQ(configured.record->count(), 1u);
    }
}

TEST(AVPCompositionPlayerTest, AMissingFileReportsFalse)
{
    test::TempDir dir;
    const auto configured = configure(dir / "nothing-here.mp4");
    EXPECT_FALSE(configured.built);
    EXPECT_TRUE(configured.player->allTrackPlayers().empty());
    EXPECT_EQ(configured.record->count(), 1u);
}

TEST(AVPCompositionPlayerTest, RoutesWithoutADecoderReportFalseWithALogLine)
{
    using Call = std::function<void(AVPCompositionPlayer&, std::function<void(bool)>)>;
    const std::filesystem::path somewhere = "/nonexistent/clip";
    const auto transformer = std::make_shared<CCFColorTransformer>();
    const Call calls[] = {
        [&](auto& p, auto done) { p.asynchronuslyConfigurePlayerForREDFile(somewhere, {}, nullptr, {}, done); },
        [&](auto& p, auto done) { p.asynchronuslyConfigurePlayerForImageVolume(nullptr, nullptr, {}, done); },
        [&](auto& p, auto done) { p.asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(somewhere, {}, nullptr, {}, done); },
        [&](auto& p, auto done) { p.asynchronuslyConfigurePlayerForArriRawVolue(somewhere, {}, nullptr, {}, done); },
        [&](auto& p, auto done) { p.asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(somewhere, {}, nullptr, done); },
        [&](auto& p, auto done) { p.asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(somewhere, {}, transformer, done); },
    };
    for (const auto& call : calls) {
        LogCapture log;
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        CompletionRecord record;
        call(*player, record.handler());
        EXPECT_FALSE(record.waitForAnswer());
        EXPECT_EQ(record.count(), 1u);
        EXPECT_FALSE(player->playerTracksAreBuilt());
        EXPECT_TRUE(log.contains("cannot be played"));
    }
}

} // namespace
} // namespace pellix
