// RED's debayer on the host's CUDA device: jobs processed on a CUDA device and stream (void* here:
// no CUDA header is needed). Available only when the SDK was initialised with OPTION_RED_CUDA.
#pragma once

#include "readers/r3dsdk/R3DDebayer.h"

namespace pellix::R3DSDK {

class REDCuda : public R3DDebayer<int, EXT_CUDA_API, CudaTag> {
public:
    explicit REDCuda(EXT_CUDA_API& api) : R3DDebayer(api, nullptr) {}
};

} // namespace pellix::R3DSDK
