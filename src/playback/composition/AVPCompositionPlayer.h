// The one player the application drives for a clip: a configure call chosen by the clip's kind
// builds the composition, a video player over its video track and audio players for its audio
// and any external audio files; play, pause, seeks and steps then fan out to those track players,
// whose pause states move together.
#pragma once

#include "base/Dictionary.h"
#include "base/StatusCompletion.h"
#include "playback/AVPPlayer.h"
#include "playback/audio/AVPAudioChannelSides.h"
#include "readers/ReaderFamily.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMAsset;
class AVMDecodeActivity;
class AVMAssetTrack;
class AVMAssetTrackIOPipeline;
class AVPCompositionBuild;
class AVPCompositionRoute;
class AVPImageVolume;
class AVPVideoFramePlayer;
class AVPVideoPlayerProtocol;
class CCFColorTransformer;
class PulseStreamGroup;
class SerialQueue;

class AVPCompositionPlayer : public AVPPlayer {
public:
    // Called exactly once per configure call, always on a global-queue thread, with ok when at
    // least one track player was built, else the reason (logged once by the player). A callable
    // taking a bool gets true for ok.
    using ConfigureCompletion = StatusCompletion;
    using URLList = std::vector<std::filesystem::path>;
    using PlayerList = std::vector<std::shared_ptr<AVPPlayer>>;
    using AssetList = std::vector<std::shared_ptr<AVMAsset>>;
    using ColorTransformer = std::shared_ptr<CCFColorTransformer>;
    // How far ahead of a play command picture and sound start together.
    static constexpr int64_t kStartLeadNs = 80'000'000;
    // A load's first start waits for the sound's time line this long after the first picture at
    // most (its pre-roll ends sooner). The outputs run from the configuration on, so the time line
    // has usually settled by then; the player never wakes, suspends or reconfigures a sink. While
    // the device has taken no sound at all, the start waits for it longer, up to
    // AVPAudioChannelPlayer::kDeviceStartDeadlineNs; a device that has not started by then joins
    // the clock where it stands once it does, rather than hold the picture.
    static constexpr int64_t kFirstStartSoundWaitNs = 250'000'000;
    // When a start of the frame player's load stops waiting for the sound's time line: 0 (the
    // usual bound) unless it is the load's first start, after the first picture.
    static int64_t soundSettleDeadlineNs(const AVPVideoFramePlayer* frames);

    // A new player with nothing configured: paused at 0.0, no track players, "shuttle queue" made.
    static std::shared_ptr<AVPCompositionPlayer> unconfiguredPlayer();
    AVPCompositionPlayer();
    // Pauses every track player (sound and picture stop at once, also where others still hold
    // a player), stops observing them and releases them. Configurations still running report false.
    ~AVPCompositionPlayer() override;

    // --- Configuration. Every call tears down what the player held and returns at once; the work
    // (file probes included) runs on the global queue. ---

    // A clip of a reader family, by the route of the family's row: a file family's pipeline reads
    // the clip, a frame-folder family opens the folder. The decoding options reach frame folders.
    void asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID family, const std::filesystem::path& url,
                                                     URLList externalAudioFileURLs,
                                                     ColorTransformer colorTransformer,
                                                     Dictionary decodingOptions,
                                                     ConfigureCompletion completionHandler);
    // Any file FFmpeg reads: its first video track through the video frame player, then the
    // file's own audio tracks and each external audio file, one audio player per channel.
    // QuickTime files without a transformer are offered to the platform media player first.
    void asynchronuslyConfigurePlayerForMultiMediaFileAtURL(const std::filesystem::path& url,
                                                            URLList externalAudioFileURLs,
                                                            ColorTransformer colorTransformer,
                                                            ConfigureCompletion completionHandler);
    // The same with no external audio and no transformer.
    void asynchronuslyConfigurePlayerToMediaFileAtURL(const std::filesystem::path& url,
                                                      ConfigureCompletion completionHandler);
    // An R3D clip through the RED reader (RED's decoder library must be installed); external
    // audio files take no part. Without the library the route logs a line and reports
    // unsupported media.
    void asynchronuslyConfigurePlayerForREDFile(const std::filesystem::path& url,
                                                URLList externalAudioFileURLs,
                                                ColorTransformer colorTransformer, Dictionary decodingOptions,
                                                ConfigureCompletion completionHandler);
    // A picture sequence through the image-sequence reader; no audio.
    void asynchronuslyConfigurePlayerForImageVolume(std::shared_ptr<AVPImageVolume> volume,
                                                    ColorTransformer colorTransformer,
                                                    Dictionary decodingOptions,
                                                    ConfigureCompletion completionHandler);
    // A CinemaDNG frame folder with the external audio files.
    void asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(const std::filesystem::path& folderURL,
                                                             URLList externalAudioFileURLs,
                                                             ColorTransformer colorTransformer,
                                                             Dictionary decodingOptions,
                                                             ConfigureCompletion completionHandler);
    // An ARRIRAW frame folder with its own audio file, then the external ones.
    void asynchronuslyConfigurePlayerForArriRawVolue(const std::filesystem::path& folderURL,
                                                     URLList externalAudioFileURLs,
                                                     ColorTransformer colorTransformer,
                                                     Dictionary decodingOptions,
                                                     ConfigureCompletion completionHandler);
    // A file the platform decodes, read frame by frame through the platform player at half size
    // so that every frame passes through the colour transformer before the frame player shows
    // it; without a transformer the route logs a line and reports unsupported media.
    void asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(const std::filesystem::path& url,
                                                                 URLList externalAudioFileURLs,
                                                                 ColorTransformer colorTransformer,
                                                                 ConfigureCompletion completionHandler);

    // Called on a global-queue thread by each later configuration as soon as its video player is
    // in place (its reader already decoding) and before its audio is built, so that the picture
    // can be shown while the sound is still being set up; not called when the video step fails.
    // Play still waits for the configure call's completion.
    void setVideoPlayerReadyHandler(std::function<void()> handler);

    // Adds the audio players of the files to audioTrackPlayers: an AAC file the platform plays
    // whole, any other file FFmpeg opens gets one channel player per channel of each audio
    // track (started at once, paused). Files that open nowhere are skipped. The completion
    // (optional) is called once with true when the last file's players are in place: before
    // returning when no file needs a pipeline build, else on a global-queue thread.
    void asynchronuslyAddExternalAudioFileURLs(URLList urls, std::function<void(bool)> completionHandler);

    // Drops the assets and every track player.
    void tearDownCurrentPlaybackStructures();
    // The clip stops for good: a configuration under way is dropped (it reports it was
    // cancelled) and every track player is paused and let go, its sound with it. Whoever still
    // holds the video player (a view) keeps the picture it shows.
    void standDown();

    // --- Transport ---

    // Plays every track player from where it stands, or first seeks everything to 0.0 when the
    // primary track player stands at its end. Returns at once: the start is carried out on the
    // player's "start queue" (it waits for the first pictures and for the sound that can come,
    // then starts every track player at one host time), and a pause, seek, step or reload
    // before it starts drops it. While the video frame player waits for frames (a pre-roll, a
    // pause for buffering) play is only asked for: playAfterWaitForFrames starts it.
    void playMediaAtNormalForwardRate() override;
    // Pauses every track player and ends a wait for frames: play asked for before is dropped.
    void forcePause() override;
    // Pauses when play is asked for (playing, or waiting for frames to play), else plays.
    void togglePlayPause() override;
    // Play asked for and not dropped since: by a pause, a seek, a step or the end of the clip.
    bool playRequested() const;
    // A start asked for is still on the start queue: not yet carried out or dropped.
    bool startOnItsWay() const;
    // The video frame player's wait for frames is over (its buffering delegate was told): play
    // starts, or goes on, when it is still asked for and the player is paused.
    void playAfterWaitForFrames();
    // Pauses, then moves the video player (and, with syncAudio, every audio player) to the time.
    // The completion (optional) is called once when all have answered: true when every one of
    // them reached the time, and only then is playbackLocation recorded.
    void updatePlaybackLocationToTimeStamp(double timeStamp, bool syncAudio,
                                           CompletionHandler completionHandler);
    // The same with syncAudio.
    void updatePlaybackLocationToTimeStamp(double timeStamp,
                                           CompletionHandler completionHandler = {}) override;
    // Moves every audio player to the time, without pausing and without waiting.
    void updateAudioPlaybackLocationToTimeStamp(double timeStamp);
    // Pause, then one video frame on / back.
    void advanceToNextFrame() override;
    void retreatToPreviousFrame() override;
    // The gain (clamped to 0.0 ... 1.0) of every audio track player.
    void setAudioVolume(double level);

    // --- Track players ---

    // The video player: an AVPVideoFramePlayer, or a platform video player; null without one.
    std::shared_ptr<AVPPlayer> videoPlayer() const;
    // The same player through its video interface.
    std::shared_ptr<AVPVideoPlayerProtocol> videoPlayerProtocol() const;
    // The video player when it is the video frame player (the OpenGL view's data source).
    std::shared_ptr<AVPVideoFramePlayer> videoFramePlayer() const;
    // The decoding of the video reader that must be stopped before the process exits; null when
    // its reader decodes only on threads of its own.
    std::shared_ptr<AVMDecodeActivity> videoDecodeActivity() const;
    // The video player, else the first audio player: its location and duration stand for the
    // whole composition.
    std::shared_ptr<AVPPlayer> primaryTrackPlayer() const;
    // In the order they were added: platform AAC players, then the FFmpeg channel players
    // (AVPAudioChannelPlayer), file by file.
    PlayerList audioTrackPlayers() const;
    // videoPlayer (when there is one), then audioTrackPlayers.
    PlayerList allTrackPlayers() const;

    // --- Settings and what the configuration made ---

    // Whether the FFmpeg video reader may use the GPU pixel conversions; false by default.
    bool useGPU() const;
    void setUseGPU(bool useGPU);
    // Options handed in before configuring (the playback-item dictionary); every route passes all
    // of them to its reader. A colour transformer among them ("colorTransformer") is taken out
    // here and serves a later configure call that names none.
    Dictionary externalConfigurationOptions() const;
    void setExternalConfigurationOptions(Dictionary options);
    // The transformer of the last configure call; null for none.
    ColorTransformer colorTransformer() const;
    // Every asset made while configuring, kept for the player's life.
    AssetList playbackAVMAssets() const;
    // Serial queue "shuttle queue": carries the fan-out of seeks.
    std::shared_ptr<SerialQueue> shuttleQueue() const;

    // The first track of the asset with the media type, in track order; null when none.
    static std::shared_ptr<AVMAssetTrack> firstTrackOfMediaType(uint64_t mediaType,
                                                                const std::shared_ptr<AVMAsset>& asset);

    // Paused channel players for every channel of each audio track pipeline with a reader,
    // numbered by track from 0 (tracksPlayed tells how many tracks got players), their outputs in
    // the group (corked while paused: the first play starts them all together); each reader then
    // starts decoding.
    using ChannelSides = AVPAudioChannelSides;
    static PlayerList
    channelPlayersForTrackPipelines(const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines,
                                    const std::shared_ptr<PulseStreamGroup>& group, size_t& tracksPlayed,
                                    ChannelSides sides = {});

    struct State;

private:
    friend class AVPCompositionBuild;
    using ConfigurationWork =
            std::function<void(const std::shared_ptr<AVPCompositionPlayer>&, ConfigureCompletion)>;
    // A file whose asset was already read, and that asset.
    struct ReadFile {
        std::filesystem::path url;
        std::shared_ptr<AVMAsset> asset;
    };

    // At the player's edge, a colour transformer handed in a dictionary (under "colorTransformer")
    // is taken out of it: from there on it travels typed.
    static ColorTransformer takeColorTransformer(Dictionary& options);
    // The configure call's transformer, else the one its decoding options carry, else the one the
    // configuration options carried.
    ColorTransformer transformerOfCall(ColorTransformer given, Dictionary& decodingOptions) const;
    // Teardown, then the transformer recorded; returns the new configuration's number. Work left
    // over from an earlier configuration is dropped when it reports.
    uint64_t beginConfiguration(ColorTransformer colorTransformer);
    // Runs the work on the global queue; the completion it is given reports exactly once
    // (cancelled when the player has gone) and logs a failure's reason.
    void runConfiguration(ConfigureCompletion completion, ConfigurationWork work);
    // Every configure call: a new configuration, the route's video step, then the audio step with
    // the clip file and the external files, then the finishing step. The transformer goes typed
    // to the route's build, which corrects the pictures with it when the family corrects colours.
    void configureThroughRoute(std::shared_ptr<const AVPCompositionRoute> route,
                               const std::filesystem::path& url, URLList externalAudioFileURLs,
                               ColorTransformer colorTransformer, bool familyCorrectsColors,
                               ConfigureCompletion completion);
    // The ready handler, when the configuration is still the current one and has a video player.
    void reportVideoPlayerReady(uint64_t configuration);
    void continueWithAudio(const std::shared_ptr<AVPCompositionBuild>& build, URLList audioFileURLs,
                           const ErrorStatus& video, ConfigureCompletion completion);
    // Primary player chosen, pause states observed, playerTracksAreBuilt set, completion called.
    void finishConfiguration(uint64_t configuration, bool primaryMayBeAudio, const std::filesystem::path& url,
                             ConfigureCompletion completion);
    // The audio step; a file named by alreadyRead is not read again.
    void addExternalAudio(uint64_t configuration, URLList urls, std::function<void(bool)> completion,
                          const ReadFile& alreadyRead = {});
    [[nodiscard]] Subscription observePauseStateOf(const std::shared_ptr<AVPPlayer>& player);
    // Play that began while the load's later files were still being built takes their players
    // along (those in the load's stream group play on its clock).
    void takeAlongIntoPlay(const PlayerList& players);
    // Makes every track player follow the one whose pause state changed.
    void trackPlayerPauseStateChanged(const std::shared_ptr<AVPPlayer>& player);
    // Play goes on where the sound stopped: after what was still heard past a pause. The picture
    // (where it was left at the pause, a little ahead or behind) goes on from there too, in step.
    void pictureGoesOnWithTheSound(const PlayerList& players);
    // Drops a configuration under way and lets go of every track player, paused.
    void dropConfigurationAndPlayers();
    // A start on its way is dropped (the players it would start are going).
    void dropStart();
    // Asks for a start of play (play asked for from now on), carried out on the start queue,
    // unless one is on its way already.
    void playStep();
    // playStep, unless the player was paused since the count of pauses read `asked`.
    void playStepUnlessPausedSince(uint64_t asked);
    void askForStart(std::optional<uint64_t> unlessPausedSince);
    // A start as planned before its waits: the players it starts, the sound players it waits for
    // (an AAC file's channel players too) and when its wait for the sound's time line ends.
    struct StartPlan {
        PlayerList players;
        PlayerList sound;
        int64_t settleByHostNs = 0;
    };
    // On the start queue: the start asked for at the count of pauses, carried out unless it is
    // dropped meanwhile; it holds the player only weakly across its waits.
    static void carryOutStart(const std::weak_ptr<AVPCompositionPlayer>& weak, uint64_t asked);
    // Outputs started, the first pictures checked (a wait for them begins when they are not
    // decoded: the start ends, and the frame player asks for play once they are), the picture
    // put where the sound goes on: the plan, or nothing when the start ends here.
    std::optional<StartPlan> planStart(uint64_t asked);
    // Still asked for: no pause since and play still asked for.
    bool startWanted(uint64_t asked) const;
    // Every track player (those of now) started at the host time, unless the start was dropped
    // meanwhile.
    void commitStart(uint64_t asked, int64_t startHostNs);
    // Moves the video player (and, with syncAudio, every audio player) to the time, without pausing.
    void moveTrackPlayersTo(double timeStamp, bool syncAudio, CompletionHandler completionHandler);
    // These change nothing once another configuration has begun; false then.
    bool installVideoPlayer(uint64_t configuration, std::shared_ptr<AVPPlayer> player);
    void appendAsset(uint64_t configuration, const std::shared_ptr<AVMAsset>& asset);
    bool appendAudioPlayers(uint64_t configuration, const PlayerList& players);

    std::shared_ptr<State> state_;
};

} // namespace pellix
