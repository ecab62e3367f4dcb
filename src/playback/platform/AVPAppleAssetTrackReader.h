// The base of the platform readers that decode inside a track pipeline: they hold the colour
// transformer every decoded picture goes through before it is handed on.
#pragma once

#include "base/Guarded.h"
#include "media/io/AVMAssetTrackReader.h"

#include <memory>

namespace pellix {

class CCFColorTransformer;

class AVPAppleAssetTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;

    // The transformer applied to each decoded frame, or null.
    std::shared_ptr<CCFColorTransformer> colorTransformer() const { return colorTransformer_.get(); }
    void setColorTransformer(std::shared_ptr<CCFColorTransformer> transformer)
    {
        colorTransformer_.set(std::move(transformer));
    }

private:
    Guarded<std::shared_ptr<CCFColorTransformer>> colorTransformer_;
};

} // namespace pellix
