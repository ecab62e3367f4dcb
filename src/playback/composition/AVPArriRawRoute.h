// The route of an ARRIRAW frame folder: its volume read by the ARRIRAW reader with decoder
// settings made from the decoding options (proxy decoding chosen by "scaleFactor"), played at the
// size of its first frame as decoded and at the frames' project rate (else the metadata's). The folder's own audio file plays, then the external ones.
#pragma once

#include "playback/composition/AVPVolumeVideoRoute.h"

namespace pellix {

class AVPArriRawRoute : public AVPVolumeVideoRoute {
public:
    explicit AVPArriRawRoute(Dictionary decodingOptions) : decodingOptions_(std::move(decodingOptions)) {}

    URLList audioFileURLs(const std::filesystem::path& folder, const URLList& external) const override;

    // The decoder settings of a volume: proxy defaults, the GPU choice, the volume, the decoding
    // options, the transformer, and last the proxy rule on "scaleFactor".
    static Dictionary decoderSettings(const Dictionary& decodingOptions, const Dictionary& readerOptions,
                                      const std::shared_ptr<Object>& volume);

protected:
    ErrorStatus prepareVolume(const AVPCompositionBuild& build, Volume& volume) const override;
    std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                           const Volume& volume) const override;

private:
    // The rate of the clip's metadata (from the parent, or the sidecar found at recognition),
    // which times a clip whose frames give none.
    std::optional<float> metadataFramesPerSecond() const;

    Dictionary decodingOptions_;
};

} // namespace pellix
