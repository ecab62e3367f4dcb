// The platform reader's file pipeline: describes a file the platform plays as a composition of
// the engine (one video track per platform-playable video track, one audio track per audio
// track, the rate and length the platform gives the file) and makes track pipelines whose video
// readers decode through the platform player.
#pragma once

#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "readers/platform/AVPAppleAssetTrackIOPipeline.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace pellix {

class AVMMutableComposition;
class AVMMutableCompositionTrack;

class AVPAppleAssetFileIOPipeline : public AVMAssetFileIOPipelineOf<AVPAppleAssetTrackIOPipeline> {
public:
    using CompositionHandler = std::function<void(std::shared_ptr<AVMMutableComposition>)>;

    // The platform's own asset of the file being described, or null.
    std::shared_ptr<AVMAsset> urlAsset() const { return urlAsset_.get(); }
    void setUrlAsset(std::shared_ptr<AVMAsset> asset) { urlAsset_.set(std::move(asset)); }

    // A video track of the platform asset the platform decodes itself: one of a QuickTime/ISO
    // movie whose video has a sample description the platform knows.
    static bool videoTrackIsPlayable(const std::filesystem::path& url, const AVMAssetTrack& track);
    // On the global queue: the composition of the file (null when the file does not open or
    // has no tracks), handed to the handler there. Returns at once.
    static void asynchronuslyBuildAssetForMediaFileAtURL(const std::filesystem::path& url,
                                                         CompositionHandler handler);
    // The same, built before returning.
    static std::shared_ptr<AVMMutableComposition>
    compositionForMediaFileAtURL(const std::filesystem::path& url);
    // A video track over the whole composition with the rate as natural and playback rate.
    static std::shared_ptr<AVMMutableCompositionTrack>
    addVideoTrackToComposition(AVMMutableComposition& composition,
                               const AVMFramesPerSeconds& naturalFrameRate);

    // The rate a duration counted in units of 1/timescale names: timescale frames per second
    // ({ts, 1, 1} below 1000, else {ts, 1000, 1000}).
    static AVMFramesPerSeconds frameRateForDurationTimescale(int64_t timescale);
    // That rate when it is the track's own (the duration counts the track's frames), else the
    // track's rate: a movie counted in 1/600 s is not 600 frames per second.
    static AVMFramesPerSeconds naturalFrameRateForTrack(int64_t durationTimescale,
                                                        const AVMFramesPerSeconds& trackRate);

    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override;

private:
    AVMAtomicProperty<std::shared_ptr<AVMAsset>> urlAsset_;
};

} // namespace pellix
