// One configure call of a composition player as its route sees it: the clip, the options its
// readers are configured with, and the only changes a route may make to the player. Every change
// is refused once a later configuration has begun or the player has gone.
#pragma once

#include "media/io/AVMReaderOptions.h"
#include "media/model/AVMAtomicProperty.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace pellix {

class AVMAsset;
class AVPCompositionPlayer;
class AVPPlayer;

class AVPCompositionBuild {
public:
    AVPCompositionBuild(std::weak_ptr<AVPCompositionPlayer> player, uint64_t configuration,
                        std::filesystem::path url);

    uint64_t configuration() const { return configuration_; }
    // The clip or folder the call names; empty for routes given something else.
    const std::filesystem::path& url() const { return url_; }
    // What the readers are configured with: the player's external configuration options with its
    // GPU flag as settings, and its colour transformer as their colour correction.
    AVMReaderOptions readerOptions() const;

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
    AVMAtomicProperty<std::shared_ptr<AVMAsset>> clipAsset_;
    std::atomic<bool> videoPlayerInstalled_{false};
};

} // namespace pellix
