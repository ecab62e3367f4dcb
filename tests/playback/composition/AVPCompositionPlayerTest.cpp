/*
 * Drives a composition player through its configuration, transport, seek and stand-down calls and
 * checks which track players it builds and what state they end in. Many tests start from
 * configure(), which force-pauses a new player, loads a clip and returns once the load has
 * answered. Where a test must decide when the picture answers, it installs a facade before
 * configuring, and the facade hands the composition a fake or rigged video player. Loading,
 * starting and decoding go on in the background, so their results are awaited or polled, while
 * pauses are checked directly after the call that should cause them.
 */
#include "playback/composition/AVPCompositionPlayer.h"

#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/CompositionTestSupport.h"
#include "readers/platform/AVPAppleAssetVideoTrackReader.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <utility>

namespace pellix {
namespace {

using test::CompletionRecord;
using test::eventually;
using test::FakeVideoPlayer;
using test::FixtureClip;
using test::InstalledFacade;
using test::RecordingPlatformFacade;
using URLList = AVPCompositionPlayer::URLList;

// What the player showed each time it told that its video player was ready.
struct VideoReadyRecord {
    // Held by the ready handler while it updates the fields below; the test reads them after it
    // has waited for the completion.
    std::mutex mutex;
    size_t calls = 0;
    // Starts true and is combined with "and", so one call made without a video player turns it
    // false for good. The two flags below start false and are combined with "or", so one call made
    // too late sticks in the same way. With no call at all, as for an audio-only clip, the three
    // keep these starting values and the test's checks on them still hold.
    bool withVideoPlayer = true;
    bool afterCompletion = false;
    bool afterAudio = false;
};

// What configure() hands back. The completion and ready records are shared with the handlers given
// to the player, so they stay valid however long the player keeps those handlers.
struct Configured {
    std::shared_ptr<AVPCompositionPlayer> player;
    std::shared_ptr<CompletionRecord> record;
    // The answer the completion gave: true when the clip was built into track players, false when
    // the load failed.
    bool built = false;
    std::shared_ptr<VideoReadyRecord> videoReady = std::make_shared<VideoReadyRecord>();
};

// A new, force-paused player configured through the multimedia route, as the application does it.
Configured configure(const std::filesystem::path& clip, URLList audio = {},
                     std::shared_ptr<CCFColorTransformer> transformer = nullptr)
{
    Configured c{AVPCompositionPlayer::unconfiguredPlayer(), std::make_shared<CompletionRecord>()};
    c.player->forcePause();
    // The handler holds the player weakly. The player keeps the handler, so a shared pointer in it
    // would make the player own itself, and the tests that drop a composition and expect its track
    // players to go would wait in vain.
    c.player->setVideoPlayerReadyHandler(
            [weak = std::weak_ptr(c.player), ready = c.videoReady, record = c.record] {
                const auto player = weak.lock();
                std::lock_guard lock(ready->mutex);
                ++ready->calls;
                ready->withVideoPlayer = ready->withVideoPlayer && player && player->videoFramePlayer();
                ready->afterCompletion = ready->afterCompletion || record->answered();
                ready->afterAudio = ready->afterAudio || (player && !player->audioTrackPlayers().empty());
            });
    c.player->asynchronuslyConfigurePlayerForMultiMediaFileAtURL(clip, std::move(audio),
                                                                 std::move(transformer), c.record->handler());
    // Blocks until the load has answered, so callers can look at the track players without
    // polling.
    c.built = c.record->waitForAnswer();
    return c;
}

// Gives one number for each channel player, in the player's own order, so a stereo track 0 yields
// {0, 0} and two mono tracks yield {0, 1}. Audio players of another type, such as one supplied by
// the platform facade, are left out.
std::vector<uint64_t> trackNumbers(const AVPCompositionPlayer& player)
{
    std::vector<uint64_t> numbers;
    for (const auto& p : player.audioTrackPlayers()) {
        if (auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(p)) {
            numbers.push_back(channel->trackNumber());
        }
    }
    return numbers;
}

// True when the composition and its track players all report the asked state. A mixture gives
// false for both values of paused, so allPaused(player, false) means that everything runs and is
// not the opposite of allPaused(player, true). Without track players the composition's own flag
// decides.
bool allPaused(const AVPCompositionPlayer& player, bool paused)
{
    for (const auto& p : player.allTrackPlayers()) {
        if (p->pauseRendering() != paused) {
            return false;
        }
    }
    return player.pauseRendering() == paused;
}

// Runs one table of good, audio-only and unreadable clips through the same checks, so a failed
// load is held to the same rules as a successful one: one answer, given on another thread, with
// the player still paused.
TEST(AVPCompositionPlayerTest, ConfigurationReportsOnceOffTheCallingThread)
{
    struct Case {
        FixtureClip clip;
        bool built;
        bool video;
        std::vector<uint64_t> tracks; // track number of each channel player
        // Whether the picture's start offset is above 0; looked at just for clips with video.
        bool startsLate;
    };
    const Case cases[] = {
            {FixtureClip::H264AacMp4, true, true, {0, 0}, false}, // AAC stereo: two channels of track 0
            {FixtureClip::Mpeg2Mxf, true, true, {0, 1}, false},   // two mono PCM tracks
            {FixtureClip::H264AacTs, true, true, {0}, true},      // a stream that starts after 0
            {FixtureClip::StereoWav, true, false, {0, 0}, false}, // audio only
            {FixtureClip::RandomBytes, false, false, {}, false},
            {FixtureClip::TruncatedMp4, false, false, {}, false},
    };
    for (const auto& c : cases) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        const auto configured = configure(clip);
        const auto& player = *configured.player;
        EXPECT_EQ(configured.built, c.built);
        EXPECT_EQ(player.playerTracksAreBuilt(), c.built);
        EXPECT_NE(configured.record->thread(), std::this_thread::get_id());
        EXPECT_EQ(bool(player.videoFramePlayer()), c.video);
        EXPECT_EQ(trackNumbers(player), c.tracks);
        // The primary player is the video player when there is one, otherwise the first audio
        // player, and null when nothing was built.
        EXPECT_EQ(player.primaryTrackPlayer(),
                  c.video ? player.videoPlayer()
                          : (c.tracks.empty() ? nullptr : player.audioTrackPlayers().front()));
        if (c.video) {
            EXPECT_EQ(player.videoFramePlayer()->playbackStartOffsetInSeconds() > 0, c.startsLate);
        }
        EXPECT_TRUE(player.pauseRendering());
        EXPECT_EQ(configured.record->count(), 1u);
        // A clip with video tells once, with its video player in place and before its sound.
        const VideoReadyRecord& ready = *configured.videoReady;
        EXPECT_EQ(ready.calls, c.video ? 1u : 0u);
        EXPECT_TRUE(ready.withVideoPlayer);
        EXPECT_FALSE(ready.afterCompletion);
        EXPECT_FALSE(ready.afterAudio);
    }
}

// The path lies in a fresh, empty folder, so nothing can be there. The load must still answer,
// once, and leave no track players behind.
TEST(AVPCompositionPlayerTest, AMissingFileReportsFalse)
{
    test::TempDir dir;
    const auto configured = configure(dir / "nothing-here.mp4");
    EXPECT_FALSE(configured.built);
    EXPECT_TRUE(configured.player->allTrackPlayers().empty());
    EXPECT_EQ(configured.record->count(), 1u);
}

TEST(AVPCompositionPlayerTest, ExternalAudioFilesAddTheirChannelPlayers)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    test::TempDir dir;
    // The WAV listed twice plays once; a file that opens nowhere is skipped.
    const auto configured = configure(clip, {wav, dir / "missing.wav", wav});
    ASSERT_TRUE(configured.built);
    EXPECT_TRUE(configured.player->videoFramePlayer());
    // Each file counts its audio tracks from 0.
    EXPECT_EQ(trackNumbers(*configured.player), (std::vector<uint64_t>{0, 0, 0, 0}));
}

TEST(AVPCompositionPlayerTest, TransportFansOutAndPauseStatesMoveTogether)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    const auto configured = configure(clip, {wav});
    ASSERT_TRUE(configured.built);
    auto& player = *configured.player;
    // One video player, two channels from the clip's AAC and two from the WAV.
    ASSERT_EQ(player.allTrackPlayers().size(), 5u);

    // Play returns at once; the start follows.
    player.playMediaAtNormalForwardRate();
    // Also waits until no start is pending, so that the pause further down meets a player that
    // really runs and not one whose start has yet to arrive.
    EXPECT_TRUE(eventually([&] { return allPaused(player, false) && !player.startOnItsWay(); }));
    // The clip's and the external file's channels all play: each moves on through its frames.
    for (const auto& audio : player.audioTrackPlayers()) {
        const auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(audio);
        ASSERT_TRUE(channel);
        EXPECT_TRUE(eventually([&] { return channel->currentFrame() != nullptr; }));
        const auto first = channel->currentFrame();
        // A current frame other than the first one seen shows that this channel advances, which
        // the pause flag alone would not prove.
        EXPECT_TRUE(eventually([&] { return channel->currentFrame() != first; }));
    }
    player.forcePause();
    EXPECT_TRUE(allPaused(player, true));

    // A track player that pauses or resumes by itself takes everything with it, and Play/Pause
    // follows (a picture stopping at the end of the clip leaves play to be asked for again).
    player.playMediaAtNormalForwardRate();
    ASSERT_TRUE(eventually([&] { return allPaused(player, false) && !player.startOnItsWay(); }));
    // Called on the track player itself, not on the composition. The next check does not poll, so
    // the pause must have reached the other players by the time this call returns.
    player.videoPlayer()->forcePause();
    EXPECT_TRUE(allPaused(player, true));
    EXPECT_FALSE(player.playRequested());
    // The last audio player belongs to the external WAV, so this also shows that a file added from
    // outside can set the whole composition going, picture included.
    player.audioTrackPlayers().back()->setPauseRendering(false);
    EXPECT_TRUE(allPaused(player, false));
    EXPECT_TRUE(player.playRequested());

    // Volume reaches every audio player, clamped.
    player.setAudioVolume(1.7);
    for (const auto& audio : player.audioTrackPlayers()) {
        EXPECT_EQ(std::dynamic_pointer_cast<AVPAudioPlayer>(audio)->audioVolume(), 1.0);
    }
    player.setAudioVolume(0.25);
    EXPECT_EQ(std::dynamic_pointer_cast<AVPAudioPlayer>(player.audioTrackPlayers().front())->audioVolume(),
              0.25);
}

// Uses a fake video player that holds its seeks until the test answers them, so the time between
// asking and answering can be examined. The rows and the steps after them share one player and
// build on each other's location.
TEST(AVPCompositionPlayerTest, SeekCompletesOnceAfterEveryPlayerHasAnswered)
{
    PELLIX_REQUIRE_CLIP(mov, FixtureClip::ProResMov);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    auto facade = std::make_shared<RecordingPlatformFacade>();
    auto video = std::make_shared<FakeVideoPlayer>();
    // Must be in place before configure(), because the facade is asked while the clip loads. A
    // QuickTime file without a transformer is offered to it, so the fake becomes the composition's
    // video player.
    facade->video = [video](const auto&) { return AVPPlatformMediaFacade::VideoAnswer{true, video}; };
    InstalledFacade installed(facade);
    const auto configured = configure(mov, {wav});
    ASSERT_TRUE(configured.built);
    auto& player = *configured.player;
    ASSERT_EQ(player.videoPlayer(), video);
    ASSERT_EQ(player.audioTrackPlayers().size(), 3u); // the clip's mono track, the WAV's two channels

    struct Case {
        double time;
        bool syncAudio;
        bool videoReaches;
        double locationAfter;
    };
    // The order of the rows matters: the third seek asks for 0.75 but fails, so the location stays
    // at the 0.25 that the second row left.
    const Case cases[] = {
            {0.5, true, true, 0.5},
            {0.25, false, true, 0.25},
            {0.75, true, false, 0.25}, // the video did not get there: reported, location kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Play is asked for first so that the pause checked after the seek is the seek's own
        // doing.
        player.playMediaAtNormalForwardRate();
        CompletionRecord seek;
        player.updatePlaybackLocationToTimeStamp(c.time, c.syncAudio, seek.handler());
        EXPECT_TRUE(allPaused(player, true));
        // The video has not answered yet, so the seek must still be open, whatever the audio
        // players have done by now.
        EXPECT_FALSE(seek.answered());
        EXPECT_EQ(video->pendingSeeks(), 1u);
        video->answerSeeks(c.videoReaches);
        EXPECT_EQ(seek.count(), 1u);
        EXPECT_EQ(seek.waitForAnswer(), c.videoReaches);
        EXPECT_DOUBLE_EQ(player.playbackLocation(), c.locationAfter);
    }

    // Steps pause and move the video player.
    player.playMediaAtNormalForwardRate();
    player.advanceToNextFrame();
    EXPECT_TRUE(allPaused(player, true));
    player.retreatToPreviousFrame();
    EXPECT_EQ(video->stepsForward.load(), 1);
    EXPECT_EQ(video->stepsBack.load(), 1);

    // Play at the end seeks everything to the start first, then plays.
    video->setPlaybackDuration(1.0);
    video->setPlaybackLocation(1.0);
    player.playMediaAtNormalForwardRate();
    EXPECT_TRUE(allPaused(player, true));
    ASSERT_EQ(video->pendingSeeks(), 1u);
    video->answerSeeks(true);
    EXPECT_TRUE(eventually([&] { return allPaused(player, false); }));
    EXPECT_DOUBLE_EQ(player.playbackLocation(), 0.0);

    // A pause, a step or a seek made before that seek answers drops the play: however late the
    // answer comes, the player stays paused where the later control left it.
    const std::pair<const char*, std::function<void()>> laterControls[] = {
            {"pause", [&] { player.forcePause(); }},
            {"step", [&] { player.advanceToNextFrame(); }},
            {"Home", [&] { player.updatePlaybackLocationToTimeStamp(0.0, true, {}); }},
    };
    for (const auto& [name, control] : laterControls) {
        SCOPED_TRACE(name);
        // Puts the picture back at its end for each round. From anywhere else play would start
        // without a seek, and there would be no pending answer for the later control to overtake.
        video->setPlaybackLocation(1.0);
        player.playMediaAtNormalForwardRate();
        ASSERT_EQ(video->pendingSeeks(), 1u);
        control();
        video->answerSeeks(true);
        EXPECT_TRUE(allPaused(player, true));
        EXPECT_FALSE(player.playRequested());
    }
}

// Play asked for waits for the picture's first frames; the frame player's report that they are in
// reaches the application later (on its main thread), which then calls playAfterWaitForFrames. A
// Play/Pause press meanwhile pauses, and the frames or the report coming after it do not undo it.
TEST(AVPCompositionPlayerTest, APauseWhilePlayWaitsForFramesWins)
{
    PELLIX_REQUIRE_CLIP(mov, FixtureClip::ProResMov);
    for (const bool pauseBeforeTheFrames : {true, false}) {
        SCOPED_TRACE(pauseBeforeTheFrames ? "paused while waiting" : "paused as the report comes");
        test::PlayerRig rig({25, 1, 1}, 250);
        // Holds delivery at index 8, so frames 0 to 7, eight in all, get through, which is too few
        // for play to begin. The gate is set before the rig starts so that the reader cannot run
        // past that frame first.
        test::DeliveryGate gate(*rig.reader, [](uint64_t index) { return index == 8; });
        rig.start();
        auto facade = std::make_shared<RecordingPlatformFacade>();
        // The callback refers to the rig, which is declared before the facade and its installation
        // and therefore outlives both.
        facade->video = [&rig](const auto&) { return AVPPlatformMediaFacade::VideoAnswer{true, rig.player}; };
        InstalledFacade installed(facade);
        const auto configured = configure(mov);
        ASSERT_TRUE(configured.built);
        auto& player = *configured.player;
        ASSERT_EQ(player.videoFramePlayer(), rig.player);

        player.togglePlayPause();
        ASSERT_TRUE(player.playRequested());
        ASSERT_TRUE(eventually([&] { return rig.player->pausedForBuffering(); }))
                << "8 frames decoded: play waits for more";
        // Play is requested but nothing runs yet: during the wait the request and the pause state
        // differ on purpose, and the next toggle has to go by the request to count as a pause.
        EXPECT_TRUE(allPaused(player, true));
        if (pauseBeforeTheFrames) {
            player.togglePlayPause();
        }
        gate.open();
        // Opening the gate lets decoding go on in the background, so the test waits until the full
        // pre-roll has been queued before it looks at the reports.
        ASSERT_TRUE(eventually([&] {
            return rig.channel->totalEnqueuedMediaFrames() >= AVPVideoFramePlayer::kPreRollFrames;
        }));
        rig.refresh(); // a wait still under way is over here
        // A pause during the wait ends it, so no report is made. Without that pause the wait runs
        // to its end and reports once.
        EXPECT_EQ(rig.buffering->completions, pauseBeforeTheFrames ? 0 : 1);
        if (!pauseBeforeTheFrames) {
            player.togglePlayPause();
        }
        player.playAfterWaitForFrames(); // the report, reaching the application after the pause
        EXPECT_TRUE(allPaused(player, true));
        EXPECT_FALSE(player.playRequested());
        EXPECT_FALSE(rig.player->pausedForBuffering());

        // A later play starts without a wait for frames: they are in.
        player.togglePlayPause();
        // Polled, because a start follows after the call returns, while the pause just below is
        // checked directly.
        EXPECT_TRUE(eventually([&] { return allPaused(player, false); }));
        EXPECT_TRUE(player.playRequested());
        player.togglePlayPause();
        EXPECT_TRUE(allPaused(player, true));
    }
}

// With no video player and syncAudio false there is no track player to wait for. The completion
// has therefore come before the call returns, and the location still moves to 1.5.
TEST(AVPCompositionPlayerTest, AudioOnlySeekWithoutAudioCompletesAtOnce)
{
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    const auto configured = configure(wav);
    ASSERT_TRUE(configured.built);
    CompletionRecord seek;
    configured.player->updatePlaybackLocationToTimeStamp(1.5, false, seek.handler());
    EXPECT_EQ(seek.count(), 1u);
    EXPECT_TRUE(seek.waitForAnswer());
    EXPECT_DOUBLE_EQ(configured.player->playbackLocation(), 1.5);
}

// The choice goes by the file's extension, in either letter case, and by whether a transformer was
// given. Each clip must be built whether or not it was offered, since the platform's refusal leads
// on to the frame player.
TEST(AVPCompositionPlayerTest, OnlyQuickTimeFilesWithoutTransformerAreOfferedToThePlatformPlayer)
{
    PELLIX_REQUIRE_CLIP(mov, FixtureClip::ProResMov);
    PELLIX_REQUIRE_CLIP(mp4, FixtureClip::H264AacMp4);
    test::TempDir dir;
    struct Case {
        const char* name;
        std::filesystem::path target;
        bool transformer;
        bool offered;
    };
    const Case cases[] = {
            {"lower.mov", mov, false, true},
            {"UPPER.MOV", mov, false, true},
            {"graded.mov", mov, true, false},
            {"clip.mp4", mp4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = dir / c.name;
        // A link gives the same contents another name, so the two spellings of the extension are
        // tested on one clip.
        std::filesystem::create_symlink(c.target, link);
        // The platform sees a video track it cannot play: FFmpeg decodes it.
        auto facade = std::make_shared<RecordingPlatformFacade>();
        facade->video = [](const auto&) { return AVPPlatformMediaFacade::VideoAnswer{true, nullptr}; };
        InstalledFacade installed(facade);
        const auto configured =
                configure(link, {}, c.transformer ? std::make_shared<CCFColorTransformer>() : nullptr);
        EXPECT_TRUE(configured.built);
        EXPECT_TRUE(configured.player->videoFramePlayer());
        EXPECT_EQ(facade->videoOffers().size(), c.offered ? 1u : 0u);
    }
}

// The AAC file is listed as external audio, yet its player must come before the clip's own sound.
TEST(AVPCompositionPlayerTest, AacFilesThePlatformPlaysComeFirst)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::Mpeg2Mxf);
    PELLIX_REQUIRE_CLIP(aac, FixtureClip::CoverArtM4a);
    auto facade = std::make_shared<RecordingPlatformFacade>();
    auto aacPlayer = std::make_shared<AVPPlayer>();
    // Gives a player for the AAC file and null for other files, which leaves those to the channel
    // players.
    facade->aac = [&](const auto& url) { return url == aac ? aacPlayer : nullptr; };
    InstalledFacade installed(facade);
    const auto configured = configure(clip, {aac});
    ASSERT_TRUE(configured.built);
    const auto audio = configured.player->audioTrackPlayers();
    // The platform's AAC player and the clip's two mono tracks. The AAC player is compared by
    // identity because it is a plain AVPPlayer without a track number.
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio.front(), aacPlayer);
}

// The second load is asked for without waiting for the first. What remains must be the WAV alone,
// with two channels of track 0 and no picture, and the overtaken load must still answer once, with
// false.
TEST(AVPCompositionPlayerTest, ANewConfigurationSupersedesOneStillRunning)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    CompletionRecord first;
    CompletionRecord second;
    player->asynchronuslyConfigurePlayerToMediaFileAtURL(clip, first.handler());
    player->asynchronuslyConfigurePlayerToMediaFileAtURL(wav, second.handler());
    // Both records live in this test and are written by the handlers, so both answers are awaited
    // before the test may end.
    EXPECT_TRUE(second.waitForAnswer());
    EXPECT_FALSE(first.waitForAnswer());
    EXPECT_FALSE(player->videoPlayer());
    EXPECT_EQ(trackNumbers(*player), (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(first.count(), 1u);
}

// Released (nothing holds it any more) or stood down by the next load, a playing composition
// pauses its players and lets them go; one still held elsewhere (a window, a view) stays, paused.
TEST(AVPCompositionPlayerTest, ReleasedOrStoodDownACompositionPausesAndFreesItsPlayers)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    for (const bool standDown : {false, true}) {
        SCOPED_TRACE(standDown ? "stood down" : "released");
        auto configured = configure(clip, {wav});
        ASSERT_TRUE(configured.built);
        configured.player->playMediaAtNormalForwardRate();
        // Weak references, so that the list itself does not keep the track players alive.
        std::vector<std::weak_ptr<AVPPlayer>> released;
        for (const auto& p : configured.player->allTrackPlayers()) {
            released.push_back(p);
        }
        // Holds an audio player in one round and the video player in the other, so both kinds are
        // seen to pause while something outside still owns them.
        const auto held =
                standDown ? configured.player->videoPlayer() : configured.player->audioTrackPlayers().back();
        ASSERT_TRUE(held);
        if (standDown) {
            configured.player->standDown();
            EXPECT_FALSE(configured.player->playRequested());
            EXPECT_TRUE(configured.player->allTrackPlayers().empty());
        } else {
            configured.player.reset();
        }
        EXPECT_TRUE(held->pauseRendering());
        for (const auto& weak : released) {
            // The held player is the one that may survive. One that is already gone locks to null,
            // differs from the held one and passes at once; the temporary lock ends with the
            // condition and does not delay the release it waits for.
            if (weak.lock() != held) {
                EXPECT_TRUE(eventually([&] { return weak.expired(); }));
            }
        }
    }
}

// Standing down directly after the request must not swallow the answer: the caller still hears
// back, with the outcome cancelled, and no track players appear afterwards.
TEST(AVPCompositionPlayerTest, StandingDownCancelsAConfigurationUnderWay)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    auto loading = AVPCompositionPlayer::unconfiguredPlayer();
    std::promise<ErrorStatus> answer;
    loading->asynchronuslyConfigurePlayerToMediaFileAtURL(clip,
                                                          [&](const ErrorStatus& s) { answer.set_value(s); });
    loading->standDown();
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(future.get().outcome(), ErrorStatus::Outcome::cancelled);
    EXPECT_TRUE(loading->allTrackPlayers().empty());
}

TEST(AVPCompositionPlayerTest, RoutesWithoutADecoderOrFramesReportFalseWithALogLine)
{
    using Call = std::function<void(AVPCompositionPlayer&, std::function<void(bool)>)>;
    const std::filesystem::path somewhere = "/nonexistent/clip";
    // Wraps routes with different parameters into one shape, so a single loop can hold them to the
    // same result: one false answer, nothing built and a log line.
    const Call calls[] = {
            [&](auto& p, auto done) {
                p.asynchronuslyConfigurePlayerForREDFile(somewhere, {}, nullptr, {}, done);
            },
            [&](auto& p, auto done) {
                p.asynchronuslyConfigurePlayerForImageVolume(nullptr, nullptr, {}, done);
            },
            [&](auto& p, auto done) {
                p.asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(somewhere, {}, nullptr, {}, done);
            },
            [&](auto& p, auto done) {
                p.asynchronuslyConfigurePlayerForArriRawVolue(somewhere, {}, nullptr, {}, done);
            },
            [&](auto& p, auto done) {
                p.asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(somewhere, {}, nullptr, done);
            },
    };
    for (const auto& call : calls) {
        // A new capture for each round, so a line logged by an earlier route cannot satisfy this
        // one's check.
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

// Follows a graded QuickTime file from the platform reader through the pipeline to a finished
// picture, then loads a missing file on the same player to check the failure and its log line.
TEST(AVPCompositionPlayerTest, ThePlatformReaderPlaysAFileWithItsTransformerThroughTheFramePlayer)
{
    PELLIX_REQUIRE_CLIP(mov, FixtureClip::ProResMov);
    auto facade = std::make_shared<RecordingPlatformFacade>();
    InstalledFacade installed(facade);
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    player->forcePause();
    CompletionRecord record;
    player->asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(
            mov, {}, std::make_shared<CCFColorTransformer>(), record.handler());
    ASSERT_TRUE(record.waitForAnswer());
    ASSERT_TRUE(player->videoFramePlayer());
    EXPECT_EQ(player->videoFramePlayer()->videoDimensions().width, 160);
    EXPECT_EQ(trackNumbers(*player), std::vector<uint64_t>{0});
    EXPECT_TRUE(facade->videoOffers().empty()); // the platform player is not asked
    // The platform reader renders half width and half height; the pictures keep the full size.
    const auto pipeline = player->videoFramePlayer()->videoTrackPipeline();
    const auto reader = std::dynamic_pointer_cast<AVPAppleAssetVideoTrackReader>(pipeline->trackReader());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->colorTransformer());
    EXPECT_TRUE(pipeline->colorCorrection()); // the pipeline corrects what the reader hands over
    std::shared_ptr<AVMImage> picture;
    // Decoding runs in the background, so this polls the first frame of channel 0. The picture
    // stays null while there is no frame, or no image in it yet, and is kept for the checks below
    // once it appears.
    ASSERT_TRUE(eventually([&] {
        const auto frames = pipeline->trackChannelAtIndex(0)->channelFrames();
        const auto video =
                frames.empty() ? nullptr : std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames[0]);
        picture = video ? video->coreVideoCapableImage() : nullptr;
        return picture != nullptr;
    }));
    EXPECT_EQ(picture->dimensions().width, 160);
    // Half of the 160 reported as the picture's width; the 45 rows are likewise half of the full
    // height of 90. The stored buffer is smaller while the picture's dimensions stay those of the
    // clip.
    EXPECT_EQ(picture->pixelBuffer()->width(), 80u);
    EXPECT_EQ(picture->pixelBuffer()->height(), 45u);

    // Started after the successful load, so it holds what is logged from the second request on.
    LogCapture log;
    CompletionRecord missing;
    player->asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(
            "/nonexistent/clip.mov", {}, std::make_shared<CCFColorTransformer>(), missing.handler());
    EXPECT_FALSE(missing.waitForAnswer());
    EXPECT_TRUE(log.contains("nothing in /nonexistent/clip.mov can be played"));
}

TEST(AVPCompositionPlayerTest, AConfigurationReportsItsOutcomeWithTheReasonLoggedOnce)
{
    PELLIX_REQUIRE_CLIP(noise, FixtureClip::RandomBytes);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    using Call = std::function<void(AVPCompositionPlayer&, AVPCompositionPlayer::ConfigureCompletion)>;
    struct Case {
        Call call;
        ErrorStatus::Outcome outcome;
        std::string reason; // a fragment of the details and of the one log line
    };
    // The RED row uses a WAV that exists and plays by the ordinary route, so its failure comes
    // from the route having no decoder and not from the file.
    const Case cases[] = {
            {[&](auto& p, auto done) { p.asynchronuslyConfigurePlayerToMediaFileAtURL(wav, done); },
             ErrorStatus::Outcome::ok, ""},
            {[&](auto& p, auto done) { p.asynchronuslyConfigurePlayerToMediaFileAtURL(noise, done); },
             ErrorStatus::Outcome::unsupportedMedia, "nothing in " + noise.string() + " can be played"},
            {[&](auto& p, auto done) {
                 p.asynchronuslyConfigurePlayerForREDFile(wav, {}, nullptr, {}, done);
             },
             ErrorStatus::Outcome::unsupportedMedia, "no RED decoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        LogCapture log;
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        std::promise<ErrorStatus> answer;
        // A promise takes one value and throws on a second, so an extra answer would not go
        // unnoticed.
        c.call(*player, [&](const ErrorStatus& status) { answer.set_value(status); });
        auto future = answer.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const ErrorStatus status = future.get();
        EXPECT_EQ(status.outcome(), c.outcome);
        EXPECT_NE(status.details().find(c.reason), std::string::npos) << status.details();
        // The answer and the player's state must agree: tracks are built exactly when the status
        // is ok.
        EXPECT_EQ(player->playerTracksAreBuilt(), status.ok());
        size_t reasonLines = 0;
        for (const auto& line : log.lines()) {
            // Counts by the player's own prefix, so lines logged by readers or other parts do not
            // matter. A failure must give one such line and a success none.
            reasonLines += line.starts_with("Composition player:") ? 1 : 0;
        }
        EXPECT_EQ(reasonLines, status.ok() ? 0u : 1u);
        if (!status.ok()) {
            EXPECT_TRUE(log.contains(c.reason));
        }
    }
}

// Reads the full status of an overtaken load, where a plain false could not tell being replaced
// from a clip that failed to open.
TEST(AVPCompositionPlayerTest, ASupersededConfigurationReportsItWasCancelled)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    std::promise<ErrorStatus> first;
    CompletionRecord second;
    player->asynchronuslyConfigurePlayerToMediaFileAtURL(clip,
                                                         [&](const ErrorStatus& s) { first.set_value(s); });
    player->asynchronuslyConfigurePlayerToMediaFileAtURL(wav, second.handler());
    EXPECT_TRUE(second.waitForAnswer());
    auto future = first.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(future.get().outcome(), ErrorStatus::Outcome::cancelled);
}

} // namespace
} // namespace pellix
