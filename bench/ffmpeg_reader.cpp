// Decoding speed of the FFmpeg video reader: a whole clip read through the fill loop into '2vuy'
// pictures, and into half-size 8-bit ARGB converted by the clip's colour tags (what the platform
// reader asks for), as frames per second. The 1920x1080 clips come from the environment
// (PELLIX_BENCH_H264, PELLIX_BENCH_PRORES); bench/compare_ffmpeg_decode.sh makes them and runs
// ffmpeg beside this.
#include "CountingFrameDelegate.h"
#include "base/Dictionary.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMVideoAssetTrackReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace pellix {
namespace {

using bench::CountingFrameDelegate;

// Passes the reader's end of clip on to the counting delegate. The delegate is built without an
// expected count, so its frame total cannot end the wait in practice; this call is what does.
class TimedReader : public FFMVideoAssetTrackReader {
public:
    using FFMVideoAssetTrackReader::FFMVideoAssetTrackReader;
    std::weak_ptr<CountingFrameDelegate> counter;
    void outOfFrames() override
    {
        if (auto c = counter.lock()) {
            c->end();
        }
    }
};

// A clip that cannot run skips the benchmark with an error, and a null `options` goes to the
// reader unchanged.
void readWholeClip(benchmark::State& state, const char* variable, const Dictionary* options = nullptr)
{
    const char* path = std::getenv(variable);
    if (!path) {
        state.SkipWithError("clip path not set in the environment");
        return;
    }
    auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(path);
    std::shared_ptr<AVMAssetTrack> track;
    // A null asset is replaced by an empty list, so a file that could not be opened ends in the
    // "no video track" skip below.
    for (const auto& t : asset ? asset->tracks() : AVMAsset::TrackList{}) {
        if (t->mediaType() == AVMMediaTypeVideo) {
            track = t;
            break;
        }
    }
    if (!track) {
        state.SkipWithError("no video track");
        return;
    }
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The delegate's count and ended flag are never reset, so each pass needs a new delegate
        // and a new reader.
        auto delegate = std::make_shared<CountingFrameDelegate>();
        auto reader = std::make_shared<TimedReader>(track, delegate);
        reader->counter = delegate;
        // Both links must be in place before the first read: the delegate requests each further
        // segment through `reader`, and the end arrives through `counter`.
        delegate->reader = reader;
        reader->configureReaderWithVolumeAtURL(path, options, nullptr);
        // The clock starts after configuring, so the time covers reading and decoding but not the
        // setup.
        const auto start = std::chrono::steady_clock::now();
        reader->readNextDataSegment();
        frames = delegate->wait();
        const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["frames"] = double(frames);
    // `frames` holds the last pass only, so it is multiplied by the passes: 500 frames read 3
    // times in 6 s in total give 500 * 3 / 6 = 250 fps.
    state.counters["fps"] = seconds > 0 ? double(frames) * double(state.iterations()) / seconds : 0;
}

void BM_ReaderH264To2vuy(benchmark::State& state)
{
    readWholeClip(state, "PELLIX_BENCH_H264");
}
void BM_ReaderProResTo2vuy(benchmark::State& state)
{
    readWholeClip(state, "PELLIX_BENCH_PRORES");
}

// 960x540 ARGB out of the 1920x1080 clips, scaled with Lanczos.
Dictionary halfSizeARGB()
{
    // Both sides are halved (1920 / 960 = 1080 / 540 = 2), so the stretch resize keeps the
    // picture's proportions.
    return {{kAVMDesiredOutputAVMPixelFormatKey, Value(uint64_t(kAVMPixelFormat_32ARGB))},
            {kAVMResizeDetailsKey, Value(AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(
                                           {1920, 1080}, {960, 540}, AVMImageResizeTypeStretch))}};
}
void BM_ReaderH264ToHalfARGB(benchmark::State& state)
{
    // Passed by pointer and used in every pass, so it has to live until `readWholeClip` returns.
    const Dictionary options = halfSizeARGB();
    readWholeClip(state, "PELLIX_BENCH_H264", &options);
}
void BM_ReaderProResToHalfARGB(benchmark::State& state)
{
    const Dictionary options = halfSizeARGB();
    readWholeClip(state, "PELLIX_BENCH_PRORES", &options);
}

// Manual time makes the library report the span given to `SetIterationTime`, leaving out the setup
// inside the loop.
BENCHMARK(BM_ReaderH264To2vuy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReaderProResTo2vuy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReaderH264ToHalfARGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReaderProResToHalfARGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace pellix
