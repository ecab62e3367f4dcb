// RED's decoding card: finds the cards, opens one and decodes batches of R3D frames on it,
// calling the caller's completion for each job. Every call forwards to the card group; while the
// group is not bound nothing is called.
#pragma once

#include "readers/r3dsdk/R3DAcceleratedInterface.h"
#include "readers/r3dsdk/VideoDecodeJob.h"

namespace pellix::R3DSDK {

class RedRocket {
public:
    RedRocket();
    ~RedRocket();
    RedRocket(const RedRocket&) = delete;
    RedRocket& operator=(const RedRocket&) = delete;

    static size_t RocketsAvailable();
    static int GetRocketInfo(size_t index, RocketInfo& info);
    int Open(size_t index, RocketInfo& info);
    int Close();
    bool DecodeSupportedForClip(const Clip& clip) const;
    static void AlignOutputWidth(size_t& width, VideoPixelType pixelType, bool flag);
    // Submits copies of `count` jobs; each job must outlive its completion callback.
    int Decode(RocketDecodeJob* jobs, size_t count);

private:
    template <class Fn>
    Fn entry(size_t index) const;

    void* handle_ = nullptr;
};

// The library completes every copy of a batch here: the caller job's callback (if any) gets the
// caller's job and the status; the batch is released with its last copy.
void RocketDecodeCallback(RocketDecodeJobRecord* copy, RedRocketStatus status);

} // namespace pellix::R3DSDK
