// One configure call of a composition player as its route sees it: the clip, the options its
// readers are configured with, the colour correction of its pictures, and the only changes a
// route may make to the player. Every change is refused once a later configuration has begun or
// the player has gone.
#pragma once

#include "media/io/AVMReaderOptions.h"
#include "media/model/AVMAtomicProperty.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace pellix {

class AVMAsset;
class AVMAssetTrackIOPipeline;
class AVPCompositionPlayer;
class AVPPlayer;

class AVPCompositionBuild {
public:
    using ColorCorrection = AVMReaderOptions::ColorCorrection;

    // The load's colour transformer (null for none), and whether the route's family corrects its
    // pictures with it (raw frames are not corrected).
    AVPCompositionBuild(std::weak_ptr<AVPCompositionPlayer> player, uint64_t configuration,
                        std::filesystem::path url, ColorCorrection colorCorrection = nullptr,
                        bool familyCorrectsColors = true);

    uint64_t configuration() const { return configuration_; }
    // The clip or folder the call names; empty for routes given something else.
    const std::filesystem::path& url() const { return url_; }
    // What the readers are configured with: the player's external configuration options with its
    // GPU flag as settings, and the load's colour transformer (a reader picks a picture format
    // the correction takes; raw readers keep it).
    AVMReaderOptions readerOptions() const;
    // The one place a load's colour correction is decided, for the video pipeline the route built
    // (before its reader is first asked for a segment): the pipeline corrects every picture with
    // the load's transformer when the family corrects colours; otherwise the clip plays
    // uncorrected, said in one log line naming the clip.
    void correctPicturesOf(AVMAssetTrackIOPipeline& pipeline) const;

    // The video player of the composition; false when refused.
    bool installVideoPlayer(std::shared_ptr<AVPPlayer> player);
    bool videoPlayerInstalled() const { return videoPlayerInstalled_.load(); }
    // An asset kept for the player's life.
    void appendAsset(const std::shared_ptr<AVMAsset>& asset) const;

    // The clip file's asset as the video step read it, so the audio step does not read the file
    // again; null until then.
    std::shared_ptr<AVMAsset> clipAsset() const { return clipAsset_.get(); }
    void setClipAsset(std::shared_ptr<AVMAsset> asset) { clipAsset_.set(std::move(asset)); }

private:
    std::weak_ptr<AVPCompositionPlayer> player_;
    uint64_t configuration_;
    std::filesystem::path url_;
    ColorCorrection colorCorrection_;
    bool familyCorrectsColors_;
    AVMAtomicProperty<std::shared_ptr<AVMAsset>> clipAsset_;
    std::atomic<bool> videoPlayerInstalled_{false};
};

} // namespace pellix
