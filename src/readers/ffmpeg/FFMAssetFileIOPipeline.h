// The file pipeline of any file libavformat opens: probes the file once into a composition with
// one track per audio or video stream (track id = stream index), then closes it again; each
// track's reader reopens the file for itself.
#pragma once

#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMResources.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace pellix {

class AVMMutableComposition;
class AVMMutableCompositionTrack;

class FFMAssetFileIOPipeline : public AVMAssetFileIOPipelineOf<FFMAssetTrackIOPipeline> {
public:
    // The full probe: stream information read, audio rates from up to 2000 packets.
    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override;
    // The quick probe for still pictures: no stream-information pass, audio rates from 5 packets.
    static std::shared_ptr<AVMMutableComposition>
    pictureAssetForMediaFileAtURL(const std::filesystem::path& url);
    // Null (with a log line) when the file cannot be opened or, with findStreamInfo, analysed.
    static std::shared_ptr<AVMMutableComposition>
    assetForMediaFileAtURLFindStreamInfo(const std::filesystem::path& url, bool findStreamInfo,
                                         uint64_t audioFramesToSample);

    static std::shared_ptr<AVMMutableCompositionTrack>
    addVideoTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                               const AVStream* stream, const AVFormatContext* context);
    // An audio track whose rate is one frame per ticksPerFrame of the stream's time base (as
    // FFMBase samples it).
    static std::shared_ptr<AVMMutableCompositionTrack>
    addAudioTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                               const AVStream* stream, const AVFormatContext* context,
                               AVRational ticksPerFrame);

    // The FFmpeg pipelines are filled by their players; nothing to do here.
    void fillAllPipelinesToCapacity() override {}
};

} // namespace pellix
