// The ARRIRAW decode queue that decodes on the processor, one frame after another on its serial
// "decodeQueue", and hands each frame (null when it failed) to its delegate in scheduling order.
#pragma once

#include "readers/arri/ARRDecodeQueue.h"

#include <functional>

namespace pellix {

class ARRCpuDecodeQueue : public ARRDecodeQueue {
public:
    using RegistryCompletion = std::function<void(std::optional<Registry>)>;

    void scheduleFrameAtURLForDecoding(const std::filesystem::path& url, AVMTimeRange range,
                                       std::optional<Dictionary> settings) override;
    // On decodeQueue: configures from the first URL, then decodes every file; the completion gets
    // nothing when the configuration failed.
    void asynchronuslyDecodeFrameURLs(std::vector<std::filesystem::path> urls,
                                      std::optional<Dictionary> settings, RegistryCompletion completion);
    std::optional<Registry> decodedFrameRegistryForFrameURLs(const std::vector<std::filesystem::path>& urls,
                                                             const Dictionary* settings) override;
};

} // namespace pellix
