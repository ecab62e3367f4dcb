// RED's GPU decoder, made from a set of decoder options: decodes R3D frames described by decode
// jobs the library makes. Made and released only through CreateDecoder / ReleaseDecoder.
#pragma once

#include "readers/r3dsdk/R3DAcceleratedInterface.h"

namespace pellix::R3DSDK {

class R3DDecoderOptions;

class R3DDecoder {
public:
    // Null in `decoder` (and the library's status, or kAcceleratedNotAvailable) on failure.
    static int CreateDecoder(const R3DDecoderOptions* options, R3DDecoder** decoder);
    static void ReleaseDecoder(R3DDecoder* decoder);
    static int CreateDecodeJob(R3DDecodeJob** job);
    static void ReleaseDecodeJob(R3DDecodeJob* job);

    int decode(R3DDecodeJob* job);

    virtual ~R3DDecoder();

protected:
    R3DDecoder() = default;

private:
    void* handle_ = nullptr;
};

} // namespace pellix::R3DSDK
