// RED's debayer on the host's OpenCL device: jobs processed in an OpenCL context and command queue
// (void* here: no OpenCL header is needed). Available only when the SDK was initialised with
// OPTION_RED_OPENCL.
#pragma once

#include "readers/r3dsdk/R3DDebayer.h"

namespace pellix::R3DSDK {

class REDCL : public R3DDebayer<void*, EXT_OCLAPI_1_1, OpenCLTag> {
public:
    // The text goes to the library as it is.
    REDCL(EXT_OCLAPI_1_1& api, const char* text) : R3DDebayer(api, text) {}
};

} // namespace pellix::R3DSDK
