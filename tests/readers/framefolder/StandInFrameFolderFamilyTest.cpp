// A stand-in frame-folder family made from what a new family's folder holds alone (its reader
// base, its video reader over the frame-folder base, its track and file pipelines and its
// AVMFrameFolderFamily), played the way the engine plays a family's folder: the volume opened,
// the track pipelines built by its file pipeline, the reader filling in frame order. Its frame
// files hold a number, which its "decoder" makes the width of the frame's picture.
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMFrameFolderFamily.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/ReaderHarness.h"
#include "readers/framefolder/RawVolumeTiming.h"
#include "readers/framefolder/RawVolumeTrackIOPipeline.h"
#include "readers/framefolder/RawVolumeTrackReader.tpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <mutex>

#include <unistd.h>

namespace pellix {
namespace {

using FrameList = std::vector<std::filesystem::path>;

// The frame files of a folder in name order.
FrameList framesIn(const std::filesystem::path& folder)
{
    FrameList frames;
    // With the error_code form, a folder that is missing or can't be opened gives an iterator
    // already at its end, so the list comes back empty instead of an exception being thrown.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".frm")
            frames.push_back(entry.path());
    }
    // Directory iteration has no promised order, and the position in this list is what makes a
    // file frame 0, 1, 2 and so on.
    std::sort(frames.begin(), frames.end());
    return frames;
}

// A file holding "8" gives an 8 x 1 picture. One that is missing, doesn't start with a number or
// holds 0 gives null, so a real picture is at least one pixel wide.
std::shared_ptr<AVMImage> pictureOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    uint64_t width = 0;
    if (!(in >> width) || width == 0)
        return nullptr;
    return AVMImage::imageWithWidth(width, 1, kAVMFourCC_32ARGB);
}

class StandInAssetTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
};

// Supplies what the base asks of a family: configureVolume takes the folder's frame list,
// frameURLs hands it back, and the three decode overrides turn one file into a picture.
class StandInVideoAssetTrackReader : public RawVolumeTrackReader<StandInAssetTrackReader> {
public:
    using RawVolumeTrackReader::RawVolumeTrackReader;

protected:
    bool configureVolume(const std::filesystem::path& url, const Dictionary&,
                         const AVMReaderOptions::ColorCorrection&) override
    {
        // Listed into a local before the lock is taken, so disk access doesn't hold up frameURLs,
        // and a folder without frames returns false with the stored list untouched.
        FrameList frames = framesIn(url);
        if (frames.empty())
            return false;
        {
            // Held for the assignment alone. The mutex isn't recursive, so a call back to
            // frameURLs on this thread while the decoder is being made would deadlock if the lock
            // lasted longer.
            std::lock_guard lock(mutex_);
            frames_ = std::move(frames);
        }
        makeFrameDecoder(2, 0, 0);
        return true;
    }
    FrameList frameURLs() const override
    {
        // The list is returned by copy, made under the lock, so a caller can walk it while another
        // configureVolume replaces the stored one.
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::shared_ptr<AVMImage> decodeFrameNow(const std::filesystem::path& url, const Dictionary*) override
    {
        return pictureOf(url);
    }
    std::shared_ptr<AVMImage> decodeFullSizeNow(const std::filesystem::path& url, const Dictionary*) override
    {
        return pictureOf(url);
    }
    // Needs no lock: pictureOf works from the path alone and touches no member, so several frames
    // may be decoded at once.
    std::shared_ptr<AVMImage> decodeFrameOnWorker(const std::filesystem::path& url, size_t,
                                                  const Dictionary*) override
    {
        return pictureOf(url);
    }

private:
    mutable std::mutex mutex_;
    FrameList frames_;
};

} // namespace

// The family's video reader over the frame-folder base, instantiated in the family's own source.
template class RawVolumeTrackReader<StandInAssetTrackReader>;

namespace {

class StandInTrackIOPipeline
    : public RawVolumeTrackIOPipeline<StandInVideoAssetTrackReader, StandInAssetTrackReader> {};

class StandInIOPipeline : public AVMAssetFileIOPipelineOf<StandInTrackIOPipeline> {
public:
    // The folder's frame count alone sets the length, with no rate given: five files make a
    // composition of duration 5. openVolume takes a null result as a folder without frames.
    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override
    {
        return RawVolumeTiming::compositionForRate(std::nullopt, framesIn(url).size());
    }
};

class StandInFrameFolderFamily : public AVMFrameFolderFamily {
public:
    ErrorStatus openVolume(const Request& request, Volume& volume) const override
    {
        auto pipeline = std::make_shared<StandInIOPipeline>();
        volume.composition = pipeline->assetForMediaFileAtURL(request.folder);
        if (!volume.composition)
            return {ErrorStatus::Outcome::unsupportedMedia, "no frames in " + request.folder.string()};
        // Moved only now, since the composition had to be made through it first. On refusal the
        // volume gets no pipeline, url or options.
        volume.filePipeline = std::move(pipeline);
        volume.url = request.folder;
        volume.readerOptions = request.readerOptions;
        return {};
    }
    // Asks the pipeline's own reader for its next frames and measures the first. A reader of
    // another type, no frames, a frame that isn't video or one without a picture each end in
    // nullopt.
    std::optional<Size> firstPictureSize(const AVMAssetTrackIOPipeline& pipeline,
                                         const Volume&) const override
    {
        const auto reader = std::dynamic_pointer_cast<StandInVideoAssetTrackReader>(pipeline.trackReader());
        const auto frames = reader ? reader->nextDecodedAndTransformedFrames()
                                   : std::vector<AVMAssetTrackReader::FrameRef>{};
        const auto video =
                frames.empty() ? nullptr : std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames.front());
        if (!video || !video->coreVideoCapableImage())
            return std::nullopt;
        return video->coreVideoCapableImage()->dimensions();
    }
};

// 0 stands for a frame without a picture; it can't be mistaken for a real width, as pictureOf
// refuses 0.
uint64_t pictureWidth(const AVMAssetTrackReader::FrameRef& frame)
{
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    return image ? uint64_t(image->dimensions().width) : 0;
}

AVMFrameFolderFamily::Request requestFor(const std::filesystem::path& folder)
{
    AVMFrameFolderFamily::Request request;
    request.folder = folder;
    return request;
}

// A temporary folder with one file per width, removed on destruction. Its name is built from the
// process id and the number of widths, so two alive at once in a process must differ in that
// number.
struct FrameFolder {
    std::filesystem::path path;
    explicit FrameFolder(const std::vector<int>& widths)
    {
        path = std::filesystem::temp_directory_path() /
               ("stand-in-family-" + std::to_string(::getpid()) + "-" + std::to_string(widths.size()));
        // Clears what an earlier run with the same process id may have left, whose files would
        // otherwise be counted as frames.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        for (size_t i = 0; i < widths.size(); ++i) {
            char name[32];
            // Padded with zeros so that name order is frame order: f0002 sorts before f0010, where
            // f2 would sort after f10.
            std::snprintf(name, sizeof name, "f%04zu.frm", i);
            std::ofstream(path / name) << widths[i];
        }
    }
    ~FrameFolder() { std::filesystem::remove_all(path); }
};

TEST(StandInFrameFolderFamily, PlaysItsFolderThroughTheFrameFolderBaseInFrameOrder)
{
    // All different and not in rising order, so a frame delivered out of place shows up as a wrong
    // width.
    const std::vector<int> widths{4, 8, 2, 6, 10};
    FrameFolder folder(widths);
    const StandInFrameFolderFamily family;
    AVMFrameFolderFamily::Volume volume;
    ASSERT_TRUE(family.openVolume(requestFor(folder.path), volume).ok());
    ASSERT_EQ(volume.composition->tracks().size(), 1u);
    EXPECT_EQ(volume.composition->naturalTimeRange().duration, widths.size());

    // The file pipeline builds the family's track pipeline and reader, configured with the folder.
    std::promise<AVMAssetIOPipeline::TrackPipelines> built;
    // The promise carries the result over whether the callback runs before this call returns or
    // later on another thread.
    volume.filePipeline->asynchronuslyBuildTrackPipelines(
            volume.composition->tracks(), volume.url, volume.readerOptions,
            [&built](AVMAssetIOPipeline::TrackPipelines pipelines) {
                built.set_value(std::move(pipelines));
            });
    auto future = built.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto pipelines = future.get();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<StandInTrackIOPipeline>(pipelines.front()));
    // The first file holds 4, hence 4 x 1.
    EXPECT_EQ(family.firstPictureSize(*pipelines.front(), volume), (Size{4, 1}));

    // Frames decoded on the workers reach the channel in frame order, stamped with their index.
    auto delegate = std::make_shared<test::CollectingDelegate>();
    // A second reader, apart from the pipeline's, so the frames taken for firstPictureSize don't
    // count here. Reader and delegate refer to each other, so they are joined in two steps before
    // reading starts.
    auto reader = std::make_shared<StandInVideoAssetTrackReader>(nullptr, delegate);
    delegate->reader = reader;
    reader->configureReaderWithVolumeAtURL(volume.url, volume.readerOptions, nullptr);
    reader->readNextDataSegment();
    ASSERT_TRUE(delegate->waitForDeliveries(widths.size()));
    const auto frames = delegate->frames();
    ASSERT_EQ(frames.size(), widths.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->naturalTimeRange().start, uint64_t(i));
        EXPECT_EQ(pictureWidth(frames[i]), uint64_t(widths[i])) << i;
    }
}

TEST(StandInFrameFolderFamily, AFolderWithoutFramesIsRefused)
{
    // The folder exists but holds no files, so it is the empty list that is refused, not a missing
    // path.
    FrameFolder empty({});
    const StandInFrameFolderFamily family;
    AVMFrameFolderFamily::Volume volume;
    EXPECT_FALSE(family.openVolume(requestFor(empty.path), volume).ok());
    auto reader = std::make_shared<StandInVideoAssetTrackReader>();
    reader->configureReaderWithVolumeAtURL(empty.path, AVMReaderOptions(), nullptr);
    EXPECT_TRUE(reader->nextDecodedAndTransformedFrames().empty());
}

} // namespace
} // namespace pellix
