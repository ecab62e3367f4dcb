/*
 * Carries a configuration's number and clip between a route and its player, which it holds only
 * weakly. Each method that needs the player locks the pointer for the length of its own call, so a
 * build that outlives the player hands out empty options and refuses installs. Changes are passed
 * on with the configuration number, by which the player can tell a late one.
 */
#include "playback/composition/AVPCompositionBuild.h"

#include "base/Log.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <utility>

namespace pellix {

AVPCompositionBuild::AVPCompositionBuild(std::weak_ptr<AVPCompositionPlayer> player, uint64_t configuration,
                                         std::filesystem::path url, ColorCorrection colorCorrection,
                                         bool familyCorrectsColors)
    : player_(std::move(player)), configuration_(configuration), url_(std::move(url)),
      colorCorrection_(std::move(colorCorrection)), familyCorrectsColors_(familyCorrectsColors)
{
}

AVMReaderOptions AVPCompositionBuild::readerOptions() const
{
    const auto player = player_.lock();
    if (!player) {
        return Dictionary();
    }
    Dictionary settings = player->externalConfigurationOptions();
    // Written into a copy of the player's options, where the player's own flag replaces an entry
    // under the same key.
    settings.set(kAVMUseGPUAccelerationKey, Value(player->useGPU()));
    return {std::move(settings), colorCorrection_};
}

void AVPCompositionBuild::correctPicturesOf(AVMAssetTrackIOPipeline& pipeline) const
{
    if (!colorCorrection_) {
        return;
    }
    if (familyCorrectsColors_) {
        pipeline.setColorCorrection(colorCorrection_);
        return;
    }
    logf("{}: a LUT is not applied to raw frames; the clip plays uncorrected", url_.string());
}

bool AVPCompositionBuild::installVideoPlayer(std::shared_ptr<AVPPlayer> player)
{
    const auto composition = player_.lock();
    const bool installed = composition && composition->installVideoPlayer(configuration_, std::move(player));
    // The flag goes up only after the player has accepted, so videoPlayerInstalled() does not
    // report a refused one.
    if (installed) {
        videoPlayerInstalled_.store(true);
    }
    return installed;
}

void AVPCompositionBuild::appendAsset(const std::shared_ptr<AVMAsset>& asset) const
{
    if (const auto composition = player_.lock()) {
        composition->appendAsset(configuration_, asset);
    }
}

} // namespace pellix
