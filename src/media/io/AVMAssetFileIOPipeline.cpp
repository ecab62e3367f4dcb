/*
 * Turns the tracks of a clip stored at a URL into track pipelines whose readers are configured for
 * that file. The static builder works on one global-queue task: it configures all readers side by
 * side, waits for them, then gives the pipelines their frame limits and byte budgets and passes
 * them to the completion without storing them. The instance build stores the asset and pipelines
 * in the object first, then configures the readers and counts their reports to know when to call
 * the completion. Subclasses steer both through the virtual factories, so an object of the right
 * class has to stay alive until the task ends.
 */
#include "media/io/AVMAssetFileIOPipeline.h"

#include "base/DispatchGroup.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "media/io/AVMFrameByteBudget.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace pellix {

namespace {

constexpr int64_t kDefaultSecondsToBuffer = 3;
constexpr uint64_t kAudioChannelFrameLimit = 1000;
// The rate assumed for a video track whose natural rate was never set.
constexpr AVMFramesPerSeconds kFallbackVideoRate{25000, 1000, 1000};

// Absent settings, an absent key and a negative value all give the default of 3. Zero is accepted
// and leads to a video limit of 0 frames.
int64_t secondsToBuffer(const AVMAssetFileIOPipeline::Options& options)
{
    const Dictionary* settings = options.settingsOrNull();
    if (!settings || !settings->contains(kAVMTotalNumberOfSecondsToBufferKey)) {
        return kDefaultSecondsToBuffer;
    }
    const int64_t seconds =
            settings->integerValue(kAVMTotalNumberOfSecondsToBufferKey, kDefaultSecondsToBuffer);
    // The caller casts the result to uint64_t, where -1 would become an enormous number of
    // seconds, so negatives have to stop here.
    if (seconds < 0) {
        logf("negative \"{}\" ({}): buffering {} seconds", kAVMTotalNumberOfSecondsToBufferKey, seconds,
             kDefaultSecondsToBuffer);
        return kDefaultSecondsToBuffer;
    }
    return seconds;
}

} // namespace

uint64_t AVMAssetFileIOPipeline::channelFrameLimitForTrack(const AVMAssetTrack& track, const Options& options)
{
    if (track.mediaType() == AVMMediaTypeAudio) {
        return kAudioChannelFrameLimit;
    }
    // kAVMNotFound stands for "no limit" here and in the overflow case below.
    if (track.mediaType() != AVMMediaTypeVideo) {
        return kAVMNotFound;
    }
    AVMFramesPerSeconds rate = track.naturalFrameRate();
    // realSeconds is the divisor at the end, so a rate that was never set is replaced before the
    // arithmetic. With the default 3 seconds the fallback gives 3 x 25000 / 1000 = 75 frames.
    if (rate.realSeconds == 0) {
        logf("video track {} has no frame rate: buffering as at 25 frames per second", track.trackId());
        rate = kFallbackVideoRate;
    }
    const auto seconds = static_cast<uint64_t>(secondsToBuffer(options));
    // Tests by division whether the product below would exceed 64 bits; the check for zero frames
    // keeps this division itself valid.
    if (rate.frames != 0 && seconds > std::numeric_limits<uint64_t>::max() / rate.frames) {
        return kAVMNotFound;
    }
    // Multiplying before dividing keeps the fraction of rates such as 30000/1001: 3 x 30000 / 1001
    // gives 89 frames, whereas dividing first would give 3 x 29 = 87.
    return seconds * rate.frames / rate.realSeconds;
}

std::shared_ptr<AVMAsset> AVMAssetFileIOPipeline::assetForMediaFileAtURL(const std::filesystem::path&) const
{
    return nullptr;
}

std::shared_ptr<AVMAssetTrackIOPipeline> AVMAssetFileIOPipeline::trackIOPipelineStub() const
{
    return std::make_shared<AVMAssetTrackIOPipeline>();
}

std::shared_ptr<AVMAssetTrackIOPipeline> AVMAssetFileIOPipeline::defaultTrackIOPipeline() const
{
    return std::make_shared<AVMAssetTrackIOPipeline>();
}

// A null track yields the bare stub without a reader, and a null stub is returned as it is. The
// class builder calls this for several tracks at once on the same self, so an override of
// trackIOPipelineStub must tolerate concurrent calls.
std::shared_ptr<AVMAssetTrackIOPipeline>
AVMAssetFileIOPipeline::configuredTrackPipeline(const AVMAssetFileIOPipeline& self,
                                                const std::shared_ptr<AVMAssetTrack>& track,
                                                const std::filesystem::path& url, const Options& options)
{
    auto pipeline = self.trackIOPipelineStub();
    if (!pipeline || !track) {
        return pipeline;
    }
    pipeline->setAssetTrack(track);
    auto reader = pipeline->unconfiguredTrackReaderForMediaType(track->mediaType(), track, pipeline);
    pipeline->setTrackReader(reader);
    if (reader) {
        reader->configureReaderWithVolumeAtURL(url, options, nullptr);
    }
    return pipeline;
}

void AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelines(TrackList tracks, std::filesystem::path url,
                                                              Options options,
                                                              TrackPipelinesCompletion completion) const
{
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object. The cast is
    // needed because the base class is what enables shared ownership.
    buildTrackPipelinesAsynchronously(
            std::static_pointer_cast<const AVMAssetFileIOPipeline>(shared_from_this()), std::move(tracks),
            std::move(url), std::move(options), std::move(completion));
}

void AVMAssetFileIOPipeline::buildTrackPipelinesAsynchronously(
        std::shared_ptr<const AVMAssetFileIOPipeline> self, TrackList tracks, std::filesystem::path url,
        Options options, TrackPipelinesCompletion completion)
{
    GlobalQueue::shared().async([self = std::move(self), tracks = std::move(tracks), url = std::move(url),
                                 options = std::move(options), completion = std::move(completion)] {
        TrackPipelines pipelines;
        // The clip's frame byte budget is shared equally by its video tracks.
        const auto videoTracks = std::count_if(tracks.begin(), tracks.end(), [](const auto& track) {
            return track && track->mediaType() == AVMMediaTypeVideo;
        });
        // Null tracks are not counted. The floor of 1 avoids dividing by zero for a clip with
        // sound only; with two video tracks each gets half.
        const uint64_t share = AVMClipFrameByteBudget() / uint64_t(std::max<std::ptrdiff_t>(videoTracks, 1));
        // Each reader opens the file on its own read queue: the tracks' readers open side by side
        // (a clip with eight sound tracks opened them one after another).
        TrackPipelines configured(tracks.size());
        // One preallocated slot per track lets every task write its own element without a lock and
        // keeps the track order, whichever reader opens first.
        DispatchGroup opening;
        for (size_t i = 0; i < tracks.size(); ++i) {
            opening.async([&configured, &self, &tracks, &url, &options, i] {
                configured[i] = configuredTrackPipeline(*self, tracks[i], url, options);
            });
        }
        // The tasks hold references to locals of this lambda, so it must not go on before all have
        // finished; the loop below also moves the slots out.
        opening.wait();
        for (size_t i = 0; i < tracks.size(); ++i) {
            const auto& track = tracks[i];
            auto pipeline = std::move(configured[i]);
            // Null stubs are dropped, so the result can be shorter than the track list and its
            // indexes need not match.
            if (!pipeline) {
                continue;
            }
            if (track) {
                pipeline->updateChannelMediaFrameLimit(channelFrameLimitForTrack(*track, options));
                pipeline->setFrameByteBudget(share);
            }
            pipelines.push_back(std::move(pipeline));
        }
        if (completion) {
            completion(std::move(pipelines));
        }
    });
}

void AVMAssetFileIOPipeline::buildPipelineAsynchronouslyForAsset(const std::shared_ptr<AVMAsset>& asset,
                                                                 std::function<void()> completion)
{
    // The asset is set on the calling thread, even when the ownership check below ends the build,
    // in which case the completion is not called.
    setAsset(asset);
    auto self = std::static_pointer_cast<AVMAssetFileIOPipeline>(weak_from_this().lock());
    if (!self) {
        logLine("an asset pipeline builds asynchronously only when shared ownership holds it");
        return;
    }
    GlobalQueue::shared().async([self, asset, completion = std::move(completion)] {
        TrackPipelines pipelines;
        // A null asset counts as one without tracks: the stored pipelines become an empty list and
        // the completion still runs.
        for (const auto& track : asset ? asset->tracks() : AVMAsset::TrackList{}) {
            auto pipeline = self->defaultTrackIOPipeline();
            if (!pipeline) {
                continue;
            }
            pipeline->setAssetTrack(track);
            pipeline->setTrackReader(pipeline->unconfiguredTrackReaderForMediaType(
                    track ? track->mediaType() : 0, track, pipeline));
            pipelines.push_back(std::move(pipeline));
        }
        // configureReaders reads the stored pipelines back, so they must be set first.
        self->setTrackIOPipelines(std::move(pipelines));
        self->configureReaders(completion);
    });
}

void AVMAssetFileIOPipeline::configureReaders(std::function<void()> completion)
{
    // A private copy fixes the number of expected reports, even if the stored pipelines are
    // replaced meanwhile.
    const TrackPipelines pipelines = trackIOPipelines();
    if (pipelines.empty()) {
        if (completion) {
            completion();
        }
        return;
    }
    // Reports may come from several threads at once; the count is one atomic, and only the report
    // that completes it calls the completion.
    auto reports = std::make_shared<std::atomic<size_t>>(0);
    const size_t expected = pipelines.size();
    // The counter is shared because reports may arrive after this function has returned. With
    // three pipelines, the report that finds 2 already counted calls the completion. A reader that
    // never reports therefore holds it back for good.
    auto report = [reports, expected, completion] {
        if (reports->fetch_add(1) + 1 == expected && completion) {
            completion();
        }
    };
    const std::filesystem::path url = inputFileURL();
    for (const auto& pipeline : pipelines) {
        if (auto reader = pipeline->trackReader()) {
            reader->configureReaderWithVolumeAtURL(url, {}, report);
        } else {
            report(); // no reader will ever report for this track
        }
    }
}

} // namespace pellix
