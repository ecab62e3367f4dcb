// Decoding speed of 2.8K (2880 x 1620) CinemaDNG and ARRIRAW frames, at full and half size, on
// every core: one decoder per core works through its share of the frames, as the CinemaDNG reader's
// decoder pool does. Beside each, LibRaw's own decode of the same frames in the same way
// (open, unpack, process, make the picture), the work LibRaw's sample program does per file.
#include "readers/arri/ARRDecodeQueue.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/DNGFixtures.h"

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

const std::vector<std::filesystem::path>& dngFrames()
{
    static const auto frames = [] {
        test::DNGFrameRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        const auto folder = test::makeDNGFolder("bench-dng", int(cores()), recipe);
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
        const auto folder = test::makeARRIFolder("bench-arri", int(cores()), recipe);
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            paths.push_back(entry.path());
        }
        return paths;
    }();
    return frames;
}

// Every frame decoded once, one thread per frame; answers how many decoded.
template <class Decode>
int64_t decodeAllInParallel(const std::vector<std::filesystem::path>& frames, Decode decode)
{
    std::atomic<int64_t> decoded{0};
    std::vector<std::thread> threads;
    threads.reserve(frames.size());
    for (const auto& frame : frames) {
        threads.emplace_back([&, frame] { decoded += decode(frame) ? 1 : 0; });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return decoded.load();
}

bool libRawDecode(const std::filesystem::path& path, bool half)
{
    auto processor = std::make_unique<LibRaw>();
    processor->imgdata.params.half_size = half ? 1 : 0;
    processor->imgdata.params.no_auto_bright = 1;
    if (processor->open_file(path.c_str()) != LIBRAW_SUCCESS || processor->unpack() != LIBRAW_SUCCESS ||
        processor->dcraw_process() != LIBRAW_SUCCESS) {
        return false;
    }
    int error = 0;
    libraw_processed_image_t* image = processor->dcraw_make_mem_image(&error);
    LibRaw::dcraw_clear_mem(image);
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
        frames += decodeAllInParallel(paths, [&](const std::filesystem::path& path) {
            return !ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings)
                            ->decodedFrameRegistryForFrameURLs({path}, &settings)
                            .empty();
        });
    }
    report(state, frames);
}

void BM_DNGLibRaw(benchmark::State& state)
{
    const auto& paths = dngFrames(); // written before the timing starts
    int64_t frames = 0;
    for (auto _ : state) {
        frames += decodeAllInParallel(paths,
                                      [&](const auto& path) { return libRawDecode(path, state.range(0)); });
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
        frames += decodeAllInParallel(paths, [&](const std::filesystem::path& path) {
            return ARRDecodeQueue::imageForSequenceFileAtURL(path, &settings) != nullptr;
        });
    }
    report(state, frames);
}

void BM_ARRILibRaw(benchmark::State& state)
{
    const auto& paths = arriFrames(); // written before the timing starts
    int64_t frames = 0;
    for (auto _ : state) {
        frames += decodeAllInParallel(paths,
                                      [&](const auto& path) { return libRawDecode(path, state.range(0)); });
    }
    report(state, frames);
}

BENCHMARK(BM_DNGDecodeQueue)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DNGLibRaw)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRIDecodeQueue)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRILibRaw)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pellix
