// The ARRIRAW frame folder as the engine plays it: its volume read by the ARRIRAW reader with
// decoder settings made from the decoding options (proxy decoding chosen by "scaleFactor"), played
// at the size of its first frame as decoded and at the frames' project rate (else the metadata's).
// The folder's own audio file plays, then the external ones.
#pragma once

#include "media/io/AVMFrameFolderFamily.h"

namespace pellix {

class Object;

class ARRFrameFolderFamily : public AVMFrameFolderFamily {
public:
    ErrorStatus openVolume(const Request& request, Volume& volume) const override;
    std::optional<Size> firstPictureSize(const AVMAssetTrackIOPipeline& pipeline,
                                         const Volume& volume) const override;
    URLList audioFileURLs(const std::filesystem::path& folder, const URLList& external) const override;

    // The decoder settings of a volume: proxy defaults, the GPU choice, the volume, the decoding
    // options, the transformer, and last the proxy rule on "scaleFactor".
    static Dictionary decoderSettings(const Dictionary& decodingOptions, const Dictionary& readerOptions,
                                      const std::shared_ptr<Object>& volume);
};

} // namespace pellix
