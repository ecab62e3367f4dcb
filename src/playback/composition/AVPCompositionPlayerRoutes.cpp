// The configure calls of AVPCompositionPlayer: each chooses a route and runs it.
#include "playback/composition/AVPCompositionPlayer.h"

#include "base/AllocatorArenas.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "playback/composition/AVPCompositionPlayerState.h"
#include "playback/composition/AVPFrameFolderRoute.h"
#include "playback/composition/AVPImageVolumeRoute.h"
#include "playback/composition/AVPPlatformVideoRoute.h"
#include "playback/composition/AVPReaderVideoRoute.h"
#include "playback/composition/AVPRefusedRoute.h"
#include "readers/ReaderCatalog.h"
#include "readers/ReaderFamilies.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace pellix {

namespace {

// The platform reader renders at half width and half height: a quarter of the pixels to correct.
constexpr double kPlatformReaderScale = 0.5;

// A completion called at most once; when every copy is dropped without a call, it reports that
// the configuration was abandoned. A failure's reason is logged once, here.
class CompletionOnce {
public:
    // The callback moves into a shared slot, so each copy of this object that a lambda or a
    // std::function makes still points at one flag and one callback. A plain by-value callback
    // would let two copies each report.
    explicit CompletionOnce(AVPCompositionPlayer::ConfigureCompletion completion)
        : slot_(std::make_shared<Slot>(std::move(completion)))
    {
    }
    void operator()(const ErrorStatus& status) const { slot_->call(status); }

private:
    struct Slot {
        explicit Slot(AVPCompositionPlayer::ConfigureCompletion c) : completion(std::move(c)) {}
        // Runs on whichever thread drops the last copy, for instance when a queued task or a
        // route's callback is destroyed unrun. After an earlier call the flag is already set, so
        // call returns at once and the caller hears nothing more.
        ~Slot() { call({ErrorStatus::Outcome::cancelled, "the configuration was abandoned"}); }
        void call(const ErrorStatus& status)
        {
            // The exchange sets the flag and returns its old value in one step: the first caller
            // gets false and goes on, later ones get true and leave. If two threads report at the
            // same moment, only one result reaches the callback and the other is dropped.
            if (called.exchange(true)) {
                return;
            }
            // Cancellation is left out of the log because it is the ordinary end of a
            // configuration whose player went away. For other failures the details are preferred,
            // and the description stands in when they are empty.
            if (!status.ok() && status.outcome() != ErrorStatus::Outcome::cancelled) {
                logf("Composition player: {}",
                     status.details().empty() ? status.description() : status.details());
            }
            completion(status);
            // Let go here rather than in the destructor, since copies of the completion held by
            // callbacks can keep the slot alive well after the result was reported. It comes after
            // the callback, so the hold still covers whatever the callback does.
            heapReturnsHeld.reset();
        }
        AVPCompositionPlayer::ConfigureCompletion completion;
        std::atomic<bool> called{false};
        // A clip unloaded meanwhile gives its memory back once this configuration is over.
        std::shared_ptr<const void> heapReturnsHeld = holdHeapReturns();
    };
    std::shared_ptr<Slot> slot_;
};

// ".MOV" in any case.
bool isQuickTimeFile(const std::filesystem::path& url)
{
    // The test looks at the end of the whole path, not at a parsed extension: "/a/clip.mov"
    // becomes "/A/CLIP.MOV" and matches, while "/a/clip.mov.bak" does not. The lambda takes
    // unsigned char because std::toupper is undefined for negative values, which the bytes of a
    // non-ASCII name can be where char is signed.
    std::string text = url.string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text.ends_with(".MOV");
}

// The frame player of a file route, at the size the family's route names.
AVPReaderVideoRoute::PlayerFactory framePlayerFactory(ReaderFamilyRoute::PictureSize size)
{
    // In this case the facts are ignored and the frame player is built from the pipeline alone;
    // for other sizes the reader's dimensions are handed over. Both lambdas capture nothing, so
    // the factory may outlive this call.
    if (size == ReaderFamilyRoute::PictureSize::rotatedFacts) {
        return [](const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, const AVMTrackReaderFacts&) {
            return AVPVideoFramePlayer::videoPlayerWithFFMAssetTrackIOPipeline(pipeline);
        };
    }
    return [](const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, const AVMTrackReaderFacts& facts) {
        return AVPVideoFramePlayer::videoPlayerWithTrackPipeline(pipeline, facts.dimensions);
    };
}

// A file the platform decodes, read through the platform player at half size and played by the
// video frame player, so that its frames can be corrected.
std::shared_ptr<const AVPCompositionRoute> platformReaderRoute(const ReaderFamilyRoute& route)
{
    // Calls readerPipeline without a check, so the caller must have made sure it is set, as
    // familyRoute does. The scale goes in as a reader option, while the frame player is still
    // given the dimensions from the reader's facts.
    return std::make_shared<AVPReaderVideoRoute>(
            route.readerPipeline(),
            [](const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, const AVMTrackReaderFacts& facts) {
                return AVPVideoFramePlayer::videoPlayerWithAppleVideoTrackPipeLine(pipeline,
                                                                                   facts.dimensions);
            },
            std::string(), Dictionary{{kAVMScaleFactorKey, Value(kPlatformReaderScale)}});
}

// The route a family's row gives a clip. A route that needs a transformer refuses a load without one.
std::shared_ptr<const AVPCompositionRoute> familyRoute(const ReaderFamily& family,
                                                       const std::filesystem::path& url, bool hasTransformer,
                                                       Dictionary decodingOptions)
{
    // The checks run from most to least specific, and their order matters. Each call ends in a
    // route object, never null: a clip that cannot be played gets a refusing route, so the failure
    // travels through the same completion as any other result.
    const ReaderFamilyRoute& route = family.route;
    // Tested before the kinds, so that the refusal holds whatever kind the row names.
    if (route.needsColorTransformer && !hasTransformer) {
        return std::make_shared<AVPRefusedRoute>(std::string("without a colour transformer the ") +
                                                 family.name + "-reader route has no use; the file");
    }
    if (route.kind == ReaderFamilyRoute::Kind::platformReader && route.readerPipeline) {
        return platformReaderRoute(route);
    }
    if (route.kind == ReaderFamilyRoute::Kind::frameFolder && route.frameFolder) {
        return std::make_shared<AVPFrameFolderRoute>(*route.frameFolder, std::move(decodingOptions));
    }
    // Also catches a platformReader or frameFolder row whose factory is not set, since the two
    // branches above let it fall through. Past this point the kind is file and filePipeline can be
    // called.
    if (route.kind != ReaderFamilyRoute::Kind::file || !family.filePipeline) {
        return std::make_shared<AVPRefusedRoute>(std::string("the ") + family.name +
                                                 " reader needs the clip's volume; the folder");
    }
    // noPictureReason may be null, and a std::string must not be built from a null pointer, hence
    // the conditional.
    std::shared_ptr<const AVPCompositionRoute> reader = std::make_shared<AVPReaderVideoRoute>(
            family.filePipeline(), framePlayerFactory(route.pictureSize),
            route.noPictureReason ? route.noPictureReason : "");
    // With a transformer the clip stays on the reader route, whose frames can be corrected. For a
    // row that makes the offer, "clip.mov" without a transformer goes to the platform route, which
    // receives the reader route built above; "clip.mxf" gets the reader route itself.
    if (route.offersQuickTimeToPlatformPlayer && !hasTransformer && isQuickTimeFile(url)) {
        return std::make_shared<AVPPlatformVideoRoute>(std::move(reader));
    }
    return reader;
}

} // namespace

// Wraps the completion before anything is queued, so a task destroyed without running still
// reports cancellation. The task holds the player weakly: waiting in the queue does not keep it
// alive, but once started, the locked pointer does so until work returns.
void AVPCompositionPlayer::runConfiguration(ConfigureCompletion completion, ConfigurationWork work)
{
    const CompletionOnce once(std::move(completion));
    GlobalQueue::shared().async([weak = weakSelf<AVPCompositionPlayer>(), once, work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(self, once);
        } else {
            once({ErrorStatus::Outcome::cancelled, "the player has gone"});
        }
    });
}

// The common path of the configure calls: it takes a configuration number, queues the work, lets
// the route add the video player, reports the picture as ready, and then adds the sound. The
// number travels along through the build, and later steps compare it with the current one, so that
// results of a superseded configuration are not installed.
void AVPCompositionPlayer::configureThroughRoute(std::shared_ptr<const AVPCompositionRoute> route,
                                                 const std::filesystem::path& url,
                                                 URLList externalAudioFileURLs,
                                                 ColorTransformer colorTransformer, bool familyCorrectsColors,
                                                 ConfigureCompletion completion)
{
    // Taken on the calling thread, before queuing, so numbers follow the order of the calls and
    // not the order in which tasks run. It must also precede the capture below, which moves
    // colorTransformer away.
    const uint64_t configuration = beginConfiguration(colorTransformer);
    runConfiguration(std::move(completion),
                     [configuration, url, route = std::move(route), audio = std::move(externalAudioFileURLs),
                      correction = AVPCompositionBuild::ColorCorrection(std::move(colorTransformer)),
                      familyCorrectsColors](const std::shared_ptr<AVPCompositionPlayer>& self,
                                            ConfigureCompletion done) {
                         auto build = std::make_shared<AVPCompositionBuild>(self, configuration, url,
                                                                            correction, familyCorrectsColors);
                         // The callback holds the build and the route, which keeps both alive
                         // until the route has answered, but holds the player only weakly. Should
                         // the route drop the callback without calling it, the last copy of done
                         // reports the cancellation.
                         route->addVideoPlayer(build, [weak = self->weakSelf<AVPCompositionPlayer>(), build,
                                                       route, audio, done](const ErrorStatus& video) {
                             if (auto player = weak.lock()) {
                                 // Readiness is announced before the sound is added, so a picture
                                 // can be shown while audio files are still being opened. The
                                 // handler may therefore run well before the configuration's
                                 // completion.
                                 if (video.ok())
                                     player->reportVideoPlayerReady(build->configuration());
                                 player->continueWithAudio(build, route->audioFileURLs(build->url(), audio),
                                                           video, done);
                             } else {
                                 done({ErrorStatus::Outcome::cancelled, "the player has gone"});
                             }
                         });
                     });
}

void AVPCompositionPlayer::setVideoPlayerReadyHandler(std::function<void()> handler)
{
    // The same mutex guards the copy made in reportVideoPlayerReady, so replacing the handler
    // cannot race with reading it. A handler set after a report is not called for that report.
    MutexLock lock(state_->mutex);
    state_->videoPlayerReady = std::move(handler);
}

void AVPCompositionPlayer::reportVideoPlayerReady(uint64_t configuration)
{
    std::function<void()> handler;
    {
        MutexLock lock(state_->mutex);
        // A newer configuration may have begun since the video player was installed, and its
        // picture is not the one being reported. Checking number and player under one lock ensures
        // they belong together.
        if (state_->configuration.load() != configuration || !state_->videoPlayer)
            return;
        // Copied under the lock and called after it is released, so the handler may call back into
        // methods that take this mutex, such as setVideoPlayerReadyHandler.
        handler = state_->videoPlayerReady;
    }
    if (handler)
        handler();
}

void AVPCompositionPlayer::continueWithAudio(const std::shared_ptr<AVPCompositionBuild>& build, URLList audio,
                                             const ErrorStatus& video, ConfigureCompletion completion)
{
    // Without a picture no sound is added: the video error becomes the result of the whole
    // configuration.
    if (!video.ok()) {
        completion(video);
        return;
    }
    const uint64_t configuration = build->configuration();
    // The last argument hands over the asset already read for the clip, so addExternalAudio does
    // not open that file again and leaves its sound with the clip's reader. The callback may run
    // before this call returns, namely when no file is left for a track pipeline. Its bool is
    // ignored because addExternalAudio passes true in each case.
    addExternalAudio(configuration, std::move(audio),
                     [weak = weakSelf<AVPCompositionPlayer>(), build, completion](bool) {
                         if (auto self = weak.lock()) {
                             self->finishConfiguration(build->configuration(), true, build->url(),
                                                       completion);
                         } else {
                             completion({ErrorStatus::Outcome::cancelled, "the player has gone"});
                         }
                     },
                     {build->url(), build->clipAsset()});
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForReaderFamily(
        ReaderFamilyID family, const std::filesystem::path& url, URLList externalAudioFileURLs,
        ColorTransformer colorTransformer, Dictionary decodingOptions, ConfigureCompletion completionHandler)
{
    const ReaderFamily& row = ReaderFamilies::of(family);
    // Must come before familyRoute, which needs to know whether there is a transformer and then
    // takes the options by move.
    colorTransformer = transformerOfCall(std::move(colorTransformer), decodingOptions);
    auto route = familyRoute(row, url, colorTransformer != nullptr, std::move(decodingOptions));
    // Cleared before routing, so the route's audioFileURLs is given an empty list instead of the
    // caller's files.
    if (!row.route.playsExternalAudio) {
        externalAudioFileURLs.clear();
    }
    configureThroughRoute(std::move(route), url, std::move(externalAudioFileURLs),
                          std::move(colorTransformer), row.route.correctsColors,
                          std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForMultiMediaFileAtURL(
        const std::filesystem::path& url, URLList externalAudioFileURLs, ColorTransformer colorTransformer,
        ConfigureCompletion completionHandler)
{
    asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID::ffmpeg, url, std::move(externalAudioFileURLs),
                                                std::move(colorTransformer), {},
                                                std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerToMediaFileAtURL(const std::filesystem::path& url,
                                                                        ConfigureCompletion completionHandler)
{
    asynchronuslyConfigurePlayerForMultiMediaFileAtURL(url, {}, nullptr, std::move(completionHandler));
}

bool AVPCompositionPlayer::installVideoPlayer(uint64_t configuration, std::shared_ptr<AVPPlayer> player)
{
    MutexLock lock(state_->mutex);
    // Number and player are handled under one lock, so a configuration that begins meanwhile
    // cannot end up with this player. On false nothing was stored, and the caller's configuration
    // is out of date.
    if (state_->configuration.load() != configuration) {
        return false;
    }
    state_->videoPlayer = std::move(player);
    return true;
}

// The decoding options are the external configuration options, which the reader already gets.
void AVPCompositionPlayer::asynchronuslyConfigurePlayerForREDFile(const std::filesystem::path& url,
                                                                  URLList externalAudioFileURLs,
                                                                  ColorTransformer colorTransformer,
                                                                  Dictionary,
                                                                  ConfigureCompletion completionHandler)
{
    // The caller's options are dropped here, so transformerOfCall sees an empty dictionary too,
    // and a transformer has to come in as the colorTransformer argument.
    asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID::red, url, std::move(externalAudioFileURLs),
                                                std::move(colorTransformer), {},
                                                std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForImageVolume(std::shared_ptr<AVPImageVolume> volume,
                                                                      ColorTransformer colorTransformer,
                                                                      Dictionary decodingOptions,
                                                                      ConfigureCompletion completionHandler)
{
    // Read before the volume is moved into the route below. A null volume gives an empty path and
    // is still passed on, leaving the answer to the route.
    const std::filesystem::path folder =
            volume ? ReaderCatalog::folderOfImageVolume(*volume) : std::filesystem::path{};
    colorTransformer = transformerOfCall(std::move(colorTransformer), decodingOptions);
    // Bypasses familyRoute, because the route is built from the volume object and not from a path.
    // The row's transformer requirement and its external audio setting are thus not consulted;
    // only its colour correction flag is, and the list of audio files is empty.
    configureThroughRoute(
            std::make_shared<AVPImageVolumeRoute>(std::move(volume), std::move(decodingOptions)), folder, {},
            std::move(colorTransformer),
            ReaderFamilies::of(ReaderFamilyID::imageSequence).route.correctsColors,
            std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(
        const std::filesystem::path& folderURL, URLList externalAudioFileURLs,
        ColorTransformer colorTransformer, Dictionary decodingOptions, ConfigureCompletion completionHandler)
{
    asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID::cinemaDNG, folderURL,
                                                std::move(externalAudioFileURLs), std::move(colorTransformer),
                                                std::move(decodingOptions), std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForArriRawVolue(const std::filesystem::path& folderURL,
                                                                       URLList externalAudioFileURLs,
                                                                       ColorTransformer colorTransformer,
                                                                       Dictionary decodingOptions,
                                                                       ConfigureCompletion completionHandler)
{
    asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID::arriRaw, folderURL,
                                                std::move(externalAudioFileURLs), std::move(colorTransformer),
                                                std::move(decodingOptions), std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(
        const std::filesystem::path& url, URLList externalAudioFileURLs, ColorTransformer colorTransformer,
        ConfigureCompletion completionHandler)
{
    asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID::platform, url,
                                                std::move(externalAudioFileURLs), std::move(colorTransformer),
                                                {}, std::move(completionHandler));
}

} // namespace pellix
