// The base of the platform readers that decode inside a track pipeline: they hold the load's colour
// transformer, which the track pipeline applies to every picture they hand over.
#pragma once

#include "base/Guarded.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/io/AVMColorCorrecting.h"

#include <memory>

namespace pellix {

class AVPAppleAssetTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;

    // The load's transformer, or null.
    std::shared_ptr<const AVMColorCorrecting> colorTransformer() const { return colorTransformer_.get(); }
    void setColorTransformer(std::shared_ptr<const AVMColorCorrecting> transformer)
    {
        colorTransformer_.set(std::move(transformer));
    }

private:
    Guarded<std::shared_ptr<const AVMColorCorrecting>> colorTransformer_;
};

} // namespace pellix
