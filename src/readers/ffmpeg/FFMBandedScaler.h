// Converts pictures of one FFmpeg format and size into another format of the same size with
// libswscale, in bands of rows on the compute pool: each band has its own scaler.
#pragma once

#include "readers/ffmpeg/FFMResources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellix {

class FFMBandedScaler {
public:
    // Null when libswscale cannot convert between the formats.
    static std::unique_ptr<FFMBandedScaler> make(int inputFormat, int outputFormat, int width, int height,
                                                 int flags);

    // Converts a whole picture; false when any band fails.
    bool scale(const uint8_t* const input[], const int inputStride[], uint8_t* const output[],
               const int outputStride[]) const;
    size_t bandCount() const { return bands_.size(); }
    // Gives every band's scaler the same set-up (its colour details); false when any refuses.
    bool configureEach(const std::function<bool(SwsContext&)>& configure);

private:
    struct Band {
        int firstRow = 0;
        int rows = 0;
        FFMScaleContextPtr scaler;
    };

    FFMBandedScaler() = default;

    std::vector<Band> bands_;
    // Per plane: log2 of the picture rows per plane row.
    int inputRowShift_[4] = {};
    int outputRowShift_[4] = {};
};

} // namespace pellix
