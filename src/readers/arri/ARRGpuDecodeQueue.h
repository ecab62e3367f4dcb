// The ARRIRAW decode queue of the accelerated path: a decode thread of its own sets the backend up
// from the recorded sample frame, decodes scheduled frames into 16-bit RGBA textures, reads each
// back into a buffer sized from the texture, hands the frame over and fills its 8-bit ARGB picture
// on the serial "translationQueue". Used only when an OpenCL device is usable.
#pragma once

#include "readers/arri/ARRDecodeQueue.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace pellix {

class ARRGpuDecodeQueue : public ARRDecodeQueue {
public:
    ARRGpuDecodeQueue();
    ~ARRGpuDecodeQueue() override;

    // Whether the accelerated path can run here (an OpenCL device answers).
    static bool isGpuModeAvailable();
    // Records the sample frame and settings; the decode thread sets up from them. Answers true.
    bool configureSettingsBasedOnRawFile(const std::filesystem::path& url,
                                         const Dictionary* settings) override;
    // The set-up itself, run by the decode thread.
    bool new_configureSettingsBasedOnRawFile(const std::filesystem::path& url, const Dictionary* settings);
    void scheduleFrameAtURLForDecoding(const std::filesystem::path& url, AVMTimeRange range,
                                       std::optional<Dictionary> settings) override;
    // Width x height RGBA 16-bit samples into the image's ARGB 8-bit pixels (high bytes).
    static bool convert16BitTextureData(const uint16_t* samples, AVMImage& image, uint32_t width,
                                        uint32_t height);

    bool alreadyConfigured() const;

private:
    struct Operation {
        std::filesystem::path frame;
        AVMTimeRange timeRange;
    };
    void beginDecodeCycle();
    void decode(const Operation& operation);

    std::shared_ptr<SerialQueue> translationQueue_;
    mutable std::mutex cycleMutex_; // guards the members below
    std::condition_variable cycleChanged_;
    std::deque<Operation> decodeOperations_;
    std::optional<Dictionary> cachedSettings_;
    std::filesystem::path sampleURL_;
    bool alreadyConfigured_ = false;
    bool stopping_ = false;
    std::thread decodeThread_;
};

} // namespace pellix
