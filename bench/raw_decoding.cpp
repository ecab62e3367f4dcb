// Decoding speed of 2.8K (2880 x 1620) CinemaDNG and ARRIRAW frames, at full and half size, on
// every core: one thread per core, each with its own decoder, works through its share of the
// frames, as the readers' workers do. Beside each, on the same threads and frames, a plain LibRaw
// loop: one processor per thread opening, unpacking, developing and making the picture of each
// file with the readers' development settings (no automatic brightness, camera white balance,
// sRGB; 8-bit for CinemaDNG, 16-bit for ARRIRAW), then recycled for the next, the work LibRaw's
// sample program does per file at those settings.
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/dng/RawDeveloper.h"

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace pellix {
namespace {

constexpr uint32_t kWidth = 2880;
constexpr uint32_t kHeight = 1620;

unsigned cores()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// Frames per thread in each pass.
constexpr unsigned kFramesPerThread = 3;

const std::vector<std::filesystem::path>& dngFrames()
{
    static const auto frames = [] {
        test::DNGFrameRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        const auto folder = test::makeDNGFolder("bench-dng", int(cores() * kFramesPerThread), recipe);
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            paths.push_back(entry.path());
        }
        return paths;
    }();
    return frames;
}

const std::vector<std::filesystem::path>& arriFrames()
{
    static const auto frames = [] {
        test::ARRIFrameRecipe recipe{kWidth, kHeight, 0};
        const auto folder = test::makeARRIFolder("bench-arri", int(cores() * kFramesPerThread), recipe);
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            paths.push_back(entry.path());
        }
        return paths;
    }();
    return frames;
}

// Every frame decoded once on one thread per core, frame i on thread i modulo the thread count;
// each thread, set to use no threads of LibRaw's own as a reader's worker is, makes its own
// decoder with makeDecoder() and calls decode(decoder, frame). Answers how many decoded.
template <class MakeDecoder, class Decode>
int64_t decodeAllInParallel(const std::vector<std::filesystem::path>& frames, MakeDecoder makeDecoder,
                            Decode decode)
{
    std::atomic<int64_t> decoded{0};
    std::vector<std::thread> threads;
    const unsigned count = cores();
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            RawDeveloper::developOnCallingThreadOnly();
            auto decoder = makeDecoder();
            for (size_t i = t; i < frames.size(); i += count) {
                decoded += decode(*decoder, frames[i]) ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return decoded.load();
}

// LibRaw on its own: one processor per thread, recycled between files.
std::unique_ptr<LibRaw> makeLibRaw()
{
    return std::make_unique<LibRaw>();
}

bool libRawDecode(LibRaw& processor, const std::filesystem::path& path, bool half, int bits)
{
    auto& params = processor.imgdata.params;
    params.half_size = half ? 1 : 0;
    params.no_auto_bright = 1;
    params.use_camera_wb = 1;
    params.output_color = 1;
    params.output_bps = bits;
    const bool developed = processor.open_file(path.c_str()) == LIBRAW_SUCCESS &&
                           processor.unpack() == LIBRAW_SUCCESS &&
                           processor.dcraw_process() == LIBRAW_SUCCESS;
    int error = 0;
    libraw_processed_image_t* image = developed ? processor.dcraw_make_mem_image(&error) : nullptr;
    LibRaw::dcraw_clear_mem(image);
    processor.recycle();
    return image != nullptr;
}

void report(benchmark::State& state, int64_t frames)
{
    state.SetItemsProcessed(frames);
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_DNGDecodeQueue(benchmark::State& state)
{
    const bool half = state.range(0) != 0;
    const Dictionary settings{{"preferredWidth", half ? kWidth / 2 : kWidth},
                              {"minimumWidth", half ? kWidth / 4 : 0},
                              {"maximumWidth", kWidth}};
    const auto& paths = dngFrames(); // written before the timing starts
    int64_t frames = 0;
    for (auto _ : state) {
        frames += decodeAllInParallel(
                paths, [&] { return ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings); },
                [&](ADBDecodeQueue& decoder, const std::filesystem::path& path) {
                    return !decoder.decodedFrameRegistryForFrameURLs({path}, &settings).empty();
                });
    }
    report(state, frames);
}

void BM_DNGLibRaw(benchmark::State& state)
{
    const auto& paths = dngFrames(); // written before the timing starts
    int64_t frames = 0;
    for (auto _ : state) {
        frames += decodeAllInParallel(paths, makeLibRaw, [&](LibRaw& processor, const auto& path) {
            return libRawDecode(processor, path, state.range(0) != 0, 8);
        });
    }
    report(state, frames);
}

void BM_ARRIDecodeQueue(benchmark::State& state)
{
    const bool half = state.range(0) != 0;
    const Dictionary settings{{"proxyMode", half}, {"proxyFactor", 1}};
    const auto& paths = arriFrames(); // written before the timing starts
    int64_t frames = 0;
    for (auto _ : state) {
        frames += decodeAllInParallel(
                paths, [] { return std::make_shared<ARRCpuDecodeQueue>(); },
                [&](ARRCpuDecodeQueue& queue, const std::filesystem::path& path) {
                    auto registry = queue.decodedFrameRegistryForFrameURLs({path}, &settings);
                    return registry && !registry->empty();
                });
    }
    report(state, frames);
}

void BM_ARRILibRaw(benchmark::State& state)
{
    const auto& paths = arriFrames(); // written before the timing starts
    int64_t frames = 0;
    for (auto _ : state) {
        frames += decodeAllInParallel(paths, makeLibRaw, [&](LibRaw& processor, const auto& path) {
            return libRawDecode(processor, path, state.range(0) != 0, 16);
        });
    }
    report(state, frames);
}

BENCHMARK(BM_DNGDecodeQueue)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DNGLibRaw)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRIDecodeQueue)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRILibRaw)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pellix
