// The configure calls of AVPCompositionPlayer and their video steps.
#include "playback/composition/AVPCompositionPlayer.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionPlayerState.h"
#include "playback/platform/AVPPlatformMediaFacade.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace pellix {

namespace {

// A completion called at most once; when every copy is dropped without a call, it reports false.
class CompletionOnce {
public:
    explicit CompletionOnce(AVPCompositionPlayer::ConfigureCompletion completion)
        : slot_(std::make_shared<Slot>(std::move(completion)))
    {
    }
    void operator()(bool built) const { slot_->call(built); }

private:
    struct Slot {
        explicit Slot(AVPCompositionPlayer::ConfigureCompletion c) : completion(std::move(c)) {}
        ~Slot() { call(false); }
        void call(bool built)
        {
            if (!called.exchange(true) && completion) {
                completion(built);
            }
        }
        AVPCompositionPlayer::ConfigureCompletion completion;
        std::atomic<bool> called{false};
    };
    std::shared_ptr<Slot> slot_;
};

// ".MOV" in any case.
bool isQuickTimeFile(const std::filesystem::path& url)
{
    std::string text = url.string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text.ends_with(".MOV");
}

// The presentation time of the stream's first frame; 0.0 when it has no positive start time.
double startOffsetOfStream(const AVStream* stream)
{
    if (!stream || stream->start_time == AV_NOPTS_VALUE || stream->start_time <= 0 ||
        stream->time_base.den <= 0) {
        return 0.0;
    }
    return double(stream->start_time) * double(stream->time_base.num) / double(stream->time_base.den);
}

} // namespace

void AVPCompositionPlayer::runConfiguration(
        ConfigureCompletion completion,
        std::function<void(const std::shared_ptr<AVPCompositionPlayer>&, ConfigureCompletion)> work)
{
    const ConfigureCompletion once = CompletionOnce(std::move(completion));
    GlobalQueue::shared().async([weak = weakSelf<AVPCompositionPlayer>(), once, work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(self, once);
        } else {
            once(false);
        }
    });
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForMultiMediaFileAtURL(
        const std::filesystem::path& url, URLList externalAudioFileURLs, ColorTransformer colorTransformer,
        ConfigureCompletion completionHandler)
{
    const bool platformPermitted = !colorTransformer && isQuickTimeFile(url);
    const uint64_t configuration = beginConfiguration(std::move(colorTransformer));
    runConfiguration(std::move(completionHandler),
                     [configuration, url, platformPermitted, audio = std::move(externalAudioFileURLs)](
                             const std::shared_ptr<AVPCompositionPlayer>& self, ConfigureCompletion done) {
                         self->asynchronuslyAddVideoPlayerFromMediaFileAtURL(
                                 configuration, url, platformPermitted,
                                 [weak = self->weakSelf<AVPCompositionPlayer>(), configuration, url, audio,
                                  done](bool hasVideo, bool made) {
                                     if (auto player = weak.lock()) {
                                         player->continueWithAudio(configuration, url, audio, hasVideo, made,
                                                                   done);
                                     } else {
                                         done(false);
                                     }
                                 });
                     });
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerToMediaFileAtURL(const std::filesystem::path& url,
                                                                        ConfigureCompletion completionHandler)
{
    asynchronuslyConfigurePlayerForMultiMediaFileAtURL(url, {}, nullptr, std::move(completionHandler));
}

void AVPCompositionPlayer::continueWithAudio(uint64_t configuration, const std::filesystem::path& url,
                                             URLList externalAudioFileURLs, bool hasVideoTrack,
                                             bool videoPlayerMade, ConfigureCompletion completion)
{
    if (hasVideoTrack && !videoPlayerMade) {
        logf("Composition player: the video of {} cannot be played", url.string());
        completion(false);
        return;
    }
    URLList audio{url};
    audio.insert(audio.end(), externalAudioFileURLs.begin(), externalAudioFileURLs.end());
    addExternalAudio(configuration, std::move(audio),
                     [weak = weakSelf<AVPCompositionPlayer>(), configuration, completion](bool) {
                         if (auto self = weak.lock()) {
                             self->finishConfiguration(configuration, true, completion);
                         } else {
                             completion(false);
                         }
                     });
}

void AVPCompositionPlayer::asynchronuslyAddVideoPlayerFromMediaFileAtURL(uint64_t configuration,
                                                                         const std::filesystem::path& url,
                                                                         bool appleVideoPlaybackPermitted,
                                                                         VideoStepCompletion completion)
{
    if (url.empty()) {
        completion(false, false);
        return;
    }
    bool hasVideoTrack = false;
    if (appleVideoPlaybackPermitted) {
        auto answer = AVPPlatformMediaFacade::shared()->nativeVideoPlayerForFile(url);
        hasVideoTrack = answer.hasVideoTrack;
        if (std::dynamic_pointer_cast<AVPVideoPlayerProtocol>(answer.player)) {
            completion(hasVideoTrack, installVideoPlayer(configuration, answer.player));
            return;
        }
    }
    const auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(url);
    if (!asset) {
        completion(hasVideoTrack, false);
        return;
    }
    appendAsset(configuration, asset);
    const auto track = firstTrackOfMediaType(AVMMediaTypeVideo, asset);
    if (!track) {
        completion(hasVideoTrack, false);
        return;
    }
    Dictionary options = externalConfigurationOptions();
    if (auto transformer = colorTransformer()) {
        options.set(kAVMColorTransformerKey, Value(transformer));
    }
    options.set(kAVMUseGPUAccelerationKey, Value(useGPU()));
    FFMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
            {track}, url, std::move(options),
            [weak = weakSelf<AVPCompositionPlayer>(), configuration,
             completion](AVMAssetIOPipeline::TrackPipelines pipelines) {
                if (auto self = weak.lock()) {
                    self->adoptFFmpegVideoPipelines(configuration, pipelines, completion);
                } else {
                    completion(true, false);
                }
            });
}

void AVPCompositionPlayer::adoptFFmpegVideoPipelines(
        uint64_t configuration, const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines,
        VideoStepCompletion completion)
{
    for (const auto& pipeline : pipelines) {
        const auto track = pipeline ? pipeline->assetTrack() : nullptr;
        if (!track || track->mediaType() != AVMMediaTypeVideo) {
            continue;
        }
        const auto ffmpegPipeline = std::dynamic_pointer_cast<FFMAssetTrackIOPipeline>(pipeline);
        const auto reader = ffmpegPipeline ? ffmpegPipeline->ffmpegTrackReader() : nullptr;
        if (!reader || !reader->mediaTransformer()) {
            completion(true, false);
            return;
        }
        const auto player = AVPVideoFramePlayer::videoPlayerWithFFMAssetTrackIOPipeline(ffmpegPipeline);
        player->setPlaybackStartOffsetInSeconds(startOffsetOfStream(reader->readerStream()));
        if (!installVideoPlayer(configuration, player)) {
            completion(true, false);
            return;
        }
        reader->readNextDataSegment();
        completion(true, true);
        return;
    }
    completion(true, false);
}

bool AVPCompositionPlayer::installVideoPlayer(uint64_t configuration, std::shared_ptr<AVPPlayer> player)
{
    std::lock_guard lock(state_->mutex);
    if (state_->configuration.load() != configuration) {
        return false;
    }
    state_->videoPlayer = std::move(player);
    return true;
}

// The routes below need decoders this system does not have yet.

void AVPCompositionPlayer::refuseConfiguration(const char* route, const std::filesystem::path& url,
                                               ColorTransformer colorTransformer,
                                               ConfigureCompletion completion)
{
    beginConfiguration(std::move(colorTransformer));
    runConfiguration(std::move(completion),
                     [route, url](const std::shared_ptr<AVPCompositionPlayer>&, ConfigureCompletion done) {
                         logf("Composition player: {} cannot be played: {}", route, url.string());
                         done(false);
                     });
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForREDFile(const std::filesystem::path& url, URLList,
                                                                  ColorTransformer colorTransformer,
                                                                  Dictionary,
                                                                  ConfigureCompletion completionHandler)
{
    refuseConfiguration("no RED decoder; the R3D clip", url, std::move(colorTransformer),
                        std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForImageVolume(std::shared_ptr<AVPImageVolume>,
                                                                      ColorTransformer colorTransformer,
                                                                      Dictionary,
                                                                      ConfigureCompletion completionHandler)
{
    refuseConfiguration("no image-sequence reader; the image volume", {}, std::move(colorTransformer),
                        std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(
        const std::filesystem::path& folderURL, URLList, ColorTransformer colorTransformer, Dictionary,
        ConfigureCompletion completionHandler)
{
    refuseConfiguration("no CinemaDNG decoder; the frame folder", folderURL, std::move(colorTransformer),
                        std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForArriRawVolue(const std::filesystem::path& folderURL,
                                                                       URLList,
                                                                       ColorTransformer colorTransformer,
                                                                       Dictionary,
                                                                       ConfigureCompletion completionHandler)
{
    refuseConfiguration("no ARRIRAW decoder; the frame folder", folderURL, std::move(colorTransformer),
                        std::move(completionHandler));
}

void AVPCompositionPlayer::asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(
        const std::filesystem::path& url, URLList, ColorTransformer colorTransformer,
        ConfigureCompletion completionHandler)
{
    const char* route =
            colorTransformer ? "no platform reader; with a colour transformer, the file"
                             : "without a colour transformer the platform-reader route has no use; the file";
    refuseConfiguration(route, url, std::move(colorTransformer), std::move(completionHandler));
}

} // namespace pellix
