// The platform's image generator of this system: the picture of a movie at a time, decoded by the
// platform reader on the generator's own queue. Times are asked for one after another; a time at
// or past the end, or one whose picture does not decode, fails.
#pragma once

#include "base/Dictionary.h"
#include "base/Size.h"
#include "media/time/AVMFramesPerSeconds.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pellix {

class AVMAsset;
class AVMAssetTrackIOPipeline;
class AVMImage;
class AVMMediaFrame;
class SerialQueue;

class AVPImageGenerator : public std::enable_shared_from_this<AVPImageGenerator> {
public:
    static constexpr int kSucceeded = 0;
    static constexpr int kFailed = 2;
    // (the time asked for, the picture or null, kSucceeded or kFailed)
    using Handler = std::function<void(double requestedTime, std::shared_ptr<AVMImage> image, int result)>;

    // A generator over the file's first video track, its reader given the options (output format,
    // resize); null when it has none that decodes.
    static std::shared_ptr<AVPImageGenerator>
    generatorForFileAtURL(const std::filesystem::path& url,
                          const std::optional<Dictionary>& readerOptions = {});
    ~AVPImageGenerator();

    // Returns at once; the handler runs on the generator's queue.
    void generateImageAsynchronouslyForTime(double seconds, Handler handler);

    std::shared_ptr<AVMAsset> asset() const { return asset_; }
    double durationInSeconds() const { return duration_; }
    AVMFramesPerSeconds framesPerSeconds() const { return fps_; }
    // The track's picture size as coded.
    Size naturalSize() const { return naturalSize_; }

private:
    AVPImageGenerator() = default;
    // Generator queue only.
    std::shared_ptr<AVMImage> imageAt(double seconds);
    bool moveReadHeadTo(double seconds);

    std::shared_ptr<AVMAsset> asset_;
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline_;
    std::shared_ptr<SerialQueue> queue_;
    AVMFramesPerSeconds fps_;
    double duration_ = 0.0;
    Size naturalSize_;
    // Generator queue only: the frame the reader gives next, and frames decoded past a request.
    uint64_t nextFrame_ = 0;
    std::deque<std::shared_ptr<AVMMediaFrame>> decoded_;
};

} // namespace pellix
