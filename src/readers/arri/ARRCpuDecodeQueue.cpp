/*
 * Decodes ARRIRAW frames on the serial decode queue and reports them by callback. A single frame
 * is scheduled as a batch of one; the batch job configures the queue from its first file, decodes
 * all files into a registry keyed by path, and the frame is then looked up there and passed to the
 * delegate.
 */
#include "readers/arri/ARRCpuDecodeQueue.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/arri/ARRDecodeQueueDelegate.h"
#include "readers/framefolder/RawDeveloper.h"

namespace pellix {

void ARRCpuDecodeQueue::scheduleFrameAtURLForDecoding(const std::filesystem::path& url, AVMTimeRange range,
                                                      std::optional<Dictionary> settings)
{
    // The completion holds the queue weakly, so it does not keep the queue alive by itself; with
    // the queue or its delegate gone, the result is dropped.
    auto weak = std::weak_ptr<ARRDecodeQueue>(shared_from_this());
    asynchronuslyDecodeFrameURLs(
            {url}, std::move(settings), [weak, url, range](std::optional<Registry> registry) {
                auto self = weak.lock();
                auto delegate = self ? self->delegate() : nullptr;
                if (!delegate) {
                    return;
                }
                // Stays null when the batch failed or the registry lacks this path. The delegate
                // is still called, so each request gets an answer while a delegate is there.
                std::shared_ptr<AVMVideoMediaFrame> frame;
                if (registry) {
                    auto found = registry->find(url);
                    if (found != registry->end()) {
                        frame = AVMVideoMediaFrame::videoMediaFrameWithImage(found->second, range);
                    }
                }
                delegate->videoFrameDecoded(frame);
            });
}

void ARRCpuDecodeQueue::asynchronuslyDecodeFrameURLs(std::vector<std::filesystem::path> urls,
                                                     std::optional<Dictionary> settings,
                                                     RegistryCompletion completion)
{
    // The strong reference keeps this object alive until the queued job has run, even if its owner
    // lets go meanwhile.
    auto self = std::static_pointer_cast<ARRCpuDecodeQueue>(shared_from_this());
    decodeQueue()->async([self, urls = std::move(urls), settings = std::move(settings),
                          completion = std::move(completion)] {
        // The pointer refers to the settings captured by the job, so it is good only during this
        // call; null means none were given.
        auto registry = self->decodedFrameRegistryForFrameURLs(urls, settings ? &*settings : nullptr);
        if (completion) {
            completion(std::move(registry));
        }
    });
}

std::optional<ARRDecodeQueue::Registry>
ARRCpuDecodeQueue::decodedFrameRegistryForFrameURLs(const std::vector<std::filesystem::path>& urls,
                                                    const Dictionary* settings)
{
    // Must come first, since front() on an empty list is undefined.
    if (urls.empty()) {
        return std::nullopt;
    }
    // The first frame is read once: its header configures the queue and its bytes are decoded.
    std::string error;
    auto sample = RawDeveloper::readFile(urls.front(), &error);
    // Configuration has to succeed before decoding starts. An unreadable or unusable first frame
    // fails the whole batch, whatever the later files hold.
    if (!sample || !configureFromFrame(urls.front(), *sample, settings)) {
        logf("Read error: ARRIRAW frame {} cannot be read", urls.front().string());
        return std::nullopt;
    }
    return decodeFiles(urls, std::move(sample));
}

} // namespace pellix
