// Presents an image volume to the engine: a composition of one video track lasting one frame per
// picture at the volume's rate (29.97 when it has none), and the track pipeline whose reader
// decodes the pictures.
#pragma once

#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "readers/image/AVPImageVolumeTrackIOPipeline.h"

#include <cstdint>
#include <memory>

namespace pellix {

class AVMMutableComposition;
class AVMMutableCompositionTrack;
class AVPImageVolume;

class AVPImageVolumeIOPipeline : public AVMAssetFileIOPipelineOf<AVPImageVolumeTrackIOPipeline> {
public:
    // 30 frames, NTSC, non-drop, progressive: 29.97 fps.
    static constexpr AVMVideoFrameRate kDefaultImageVolumeFrameRate = 0x4501E;

    // Null for no volume or no frames. A volume without a rate is given the default one.
    static std::shared_ptr<AVMMutableComposition>
    assetForImageVolume(const std::shared_ptr<AVPImageVolume>& volume);
    static std::shared_ptr<AVMMutableCompositionTrack>
    addVideoTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                               AVMFramesPerSeconds naturalFrameRate);
    static std::shared_ptr<AVPImageVolumeIOPipeline>
    ioPipelineForImageVolume(std::shared_ptr<AVPImageVolume> volume);

    std::shared_ptr<AVPImageVolume> imageVolume() const { return imageVolume_.get(); }
    void setImageVolume(std::shared_ptr<AVPImageVolume> volume) { imageVolume_.set(std::move(volume)); }

private:
    AVMAtomicProperty<std::shared_ptr<AVPImageVolume>> imageVolume_;
};

} // namespace pellix
