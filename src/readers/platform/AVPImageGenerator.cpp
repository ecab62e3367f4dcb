/*
 * Serves single pictures by time from a sequential track reader. The factory builds a track
 * pipeline for the first video track, waits for it to open and returns a generator only if its
 * reader can decode. Requests then run one by one on the generator's serial queue, where imageAt
 * turns the time into a frame number and takes the frame from the buffer, decodes onward, or seeks
 * first. The buffer and nextFrame_ have no lock and rely on that queue.
 */
#include "readers/platform/AVPImageGenerator.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMMediaType.h"
#include "readers/ReaderCatalog.h"
#include "readers/ReaderFamilies.h"

#include <chrono>
#include <cmath>
#include <future>

namespace pellix {

namespace {

constexpr auto kReaderTimeout = std::chrono::seconds(30);
// Segments decoded past a read-head move before giving up on a time.
constexpr int kMostSegmentsPerImage = 400;

uint64_t frameNumberOf(const std::shared_ptr<AVMMediaFrame>& frame)
{
    // The start is compared directly with frame indices, so this depends on the reader stamping
    // frames by number instead of by time.
    return frame->naturalTimeRange().start;
}

} // namespace

std::shared_ptr<AVPImageGenerator>
AVPImageGenerator::generatorForFileAtURL(const std::filesystem::path& url,
                                         const std::optional<Dictionary>& readerOptions)
{
    const auto filePipeline = ReaderFamilies::filePipelineOf(ReaderFamilyID::platform);
    auto asset = filePipeline->assetForMediaFileAtURL(url);
    const auto track = asset ? asset->firstTrackOfMediaType(AVMMediaTypeVideo) : nullptr;
    if (!track)
        return nullptr;
    // Shared with the callback so that a pipeline finished after the timeout can still set its
    // result when this function has already returned.
    auto built = std::make_shared<std::promise<AVMAssetIOPipeline::TrackPipelines>>();
    auto future = built->get_future();
    filePipeline->asynchronuslyBuildTrackPipelines({track}, url, readerOptions,
                                                   [built](AVMAssetIOPipeline::TrackPipelines pipelines) {
                                                       built->set_value(std::move(pipelines));
                                                   });
    if (future.wait_for(kReaderTimeout) != std::future_status::ready) {
        logf("Image generator: the reader of {} did not open in time", url.string());
        return nullptr;
    }
    const auto pipelines = future.get();
    const auto pipeline = pipelines.empty() ? nullptr : pipelines.front();
    const auto reader = pipeline ? pipeline->trackReader() : nullptr;
    if (!reader || !reader->readerFacts().decodable)
        return nullptr;
    // The constructor is private, which rules out make_shared. The generator must still be owned
    // by a shared_ptr, because requests rely on weak_from_this.
    auto generator = std::shared_ptr<AVPImageGenerator>(new AVPImageGenerator());
    generator->asset_ = std::move(asset);
    generator->pipeline_ = pipeline;
    generator->queue_ = SerialQueue::make("image generator queue");
    generator->fps_ = track->naturalFrameRate();
    generator->naturalSize_ = reader->readerFacts().dimensions;
    generator->duration_ = ReaderCatalog::audioFileFormatOfFile(url).durationInSeconds;
    return generator;
}

AVPImageGenerator::~AVPImageGenerator() = default;

void AVPImageGenerator::generateImageAsynchronouslyForTime(double seconds, Handler handler)
{
    // A waiting request does not keep the generator alive. If it is destroyed first, the handler
    // is still called, with a null image and kFailed.
    std::weak_ptr<AVPImageGenerator> weak = weak_from_this();
    queue_->async([weak, seconds, handler = std::move(handler)] {
        const auto self = weak.lock();
        auto image = self ? self->imageAt(seconds) : nullptr;
        if (handler)
            handler(seconds, image, image ? kSucceeded : kFailed);
    });
}

std::shared_ptr<AVMImage> AVPImageGenerator::imageAt(double seconds)
{
    // The negated test also turns away NaN. A rate with a zero in either part is refused before it
    // is used in the division below.
    if (!(seconds >= 0.0) || seconds >= duration_ || fps_.frames == 0 || fps_.nominalSeconds == 0)
        return nullptr;
    // A hair's breadth before a frame's start still counts as that frame.
    const auto wanted =
            uint64_t(std::floor(seconds * double(fps_.frames) / double(fps_.nominalSeconds) + 1e-6));
    while (!decoded_.empty() && frameNumberOf(decoded_.front()) < wanted)
        decoded_.pop_front();
    const bool buffered = !decoded_.empty() && frameNumberOf(decoded_.front()) == wanted;
    // Seeks only when the frame is neither buffered nor next in line. If frames 10 to 13 were
    // decoded for a request for 10, then 12 comes from the buffer and 14 just reads on, while 9 or
    // 20 clears the buffer and seeks.
    if (!buffered && wanted != nextFrame_) {
        decoded_.clear();
        if (!moveReadHeadTo(seconds))
            return nullptr;
    }
    const auto reader = pipeline_->trackReader();
    for (int segment = 0; segment < kMostSegmentsPerImage; ++segment) {
        while (!decoded_.empty()) {
            const auto frame = decoded_.front();
            // The later frame stays at the front of the buffer, so a following request for it
            // needs no new decode.
            if (frameNumberOf(frame) > wanted)
                return nullptr; // the picture at the time did not decode
            // Frames before the wanted one are dropped: if reading resumes at 96 for a request for
            // 100, frames 96 to 99 are discarded on the way.
            decoded_.pop_front();
            if (frameNumberOf(frame) == wanted) {
                const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
                return video ? video->coreVideoCapableImage() : nullptr;
            }
        }
        const auto frames = reader->nextDecodedAndTransformedFrames();
        if (frames.empty())
            return nullptr;
        for (const auto& frame : frames) {
            // Placeholders carry no picture to return, so they are neither buffered nor allowed to
            // advance nextFrame_.
            if (frame && !frame->isPlaceholder()) {
                decoded_.push_back(frame);
                nextFrame_ = frameNumberOf(frame) + 1;
            }
        }
    }
    return nullptr;
}

bool AVPImageGenerator::moveReadHeadTo(double seconds)
{
    auto moved = std::make_shared<std::promise<ErrorStatus>>();
    auto future = moved->get_future();
    // The reader gets the time rather than the frame number and does its own conversion. A timeout
    // or a failed status makes imageAt return null, with the buffer already emptied.
    pipeline_->trackReader()->repositionReadHeadToTimeLocation(
            seconds, [moved](const ErrorStatus& status) { moved->set_value(status); });
    if (future.wait_for(kReaderTimeout) != std::future_status::ready)
        return false;
    if (const ErrorStatus status = future.get(); !status) {
        logf("Image generator: seek to {:.3f} s failed: {}", seconds, status.description());
        return false;
    }
    nextFrame_ = 0; // not known until the next frame decodes
    return true;
}

} // namespace pellix
