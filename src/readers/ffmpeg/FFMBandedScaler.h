// Converts pictures of one FFmpeg format and size into another format of the same size in bands
// of rows on the compute pool: each band has its own libswscale scaler, or, for pairs libswscale
// handles slowly (10-bit 4:2:0 to '2vuy'), the bands run the project's own row conversion.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"
#include "readers/ffmpeg/FFMResources.h"

#include <cstdint>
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
    // Whether the bands run a row conversion of the project's own rather than libswscale.
    bool convertsDirectly() const { return direct_ != nullptr; }

private:
    struct Band {
        int firstRow = 0;
        int rows = 0;
        FFMScaleContextPtr scaler;
    };

    FFMBandedScaler() = default;
    bool scaleBand(const Band& band, const uint8_t* const input[], const int inputStride[],
                   uint8_t* const output[], const int outputStride[]) const;
    bool convertBandDirectly(const Band& band, const uint8_t* const input[], const int inputStride[],
                             uint8_t* const output[], const int outputStride[]) const;

    std::vector<Band> bands_;
    AVMPixelConversionMethod direct_ = nullptr;
    int width_ = 0;
    // Per plane: log2 of the picture rows per plane row.
    int inputRowShift_[4] = {};
    int outputRowShift_[4] = {};
};

} // namespace pellix
