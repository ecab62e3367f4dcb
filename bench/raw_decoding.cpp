// Decoding speed of 2.8K (2880 x 1620) CinemaDNG and ARRIRAW frames, at full and half size, on
// every core: one thread per core, each with its own decoder, works through its share of the
// frames, as the readers' workers do. Beside each, on the same threads and frames, a plain LibRaw
// loop: one processor per thread opening, unpacking, developing and making the picture of each
// file with the readers' development settings (no automatic brightness, camera white balance,
// sRGB; 8-bit for CinemaDNG, 16-bit for ARRIRAW), then recycled for the next, the work LibRaw's
// sample program does per file at those settings. Besides frames per second, each reports the
// CPU time its threads spent per frame (with that of the raw developer processes the readers'
// threads develop in), which a busy machine disturbs far less than the rate.
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/framefolder/RawDeveloper.h"

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>
#if __has_include(<omp.h>)
#include <omp.h>
#endif

#include <sys/resource.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

// The processes the calling thread started: its raw developer.
std::vector<pid_t> threadChildren()
{
    std::vector<pid_t> children;
    std::ifstream list("/proc/thread-self/children");
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

// Page faults of the calling thread and its developer so far: first touches of fresh memory.
int64_t threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    int64_t faults = int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
    for (const pid_t child : threadChildren()) {
        // /proc/<pid>/stat: minflt and majflt are the 10th and 12th fields, the name (2nd) in
        // parentheses.
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 12 && fields >> field; ++i) {
            if (i == 10 || i == 12) {
                faults += std::stoll(field);
            }
        }
    }
    return faults;
}

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU time of the calling thread and of the processes it started (its raw developer, where
// the readers' LibRaw work runs), all their threads included.
double threadCPUSeconds()
{
    double seconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (const pid_t child : threadChildren()) {
        clockid_t clock{};
        if (clock_getcpuclockid(child, &clock) == 0) {
            seconds += cpuSeconds(clock);
        }
    }
    return seconds;
}

struct Pass {
    int64_t decoded = 0;
    double cpuSeconds = 0; // the decoding threads' CPU time, summed
};

// Every frame decoded once on one thread per core, frame i on thread i modulo the thread count;
// each thread, set to use no threads of LibRaw's own as a reader's worker is, makes its own
// decoder with makeDecoder() and calls decode(decoder, frame).
template <class MakeDecoder, class Decode>
Pass decodeAllInParallel(const std::vector<std::filesystem::path>& frames, MakeDecoder makeDecoder,
                         Decode decode)
{
    std::atomic<int64_t> decoded{0};
    std::atomic<int64_t> cpuNs{0};
    std::vector<std::thread> threads;
    const unsigned count = cores();
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            const double began = threadCPUSeconds();
            RawDeveloper::developOnCallingThreadOnly();
            auto decoder = makeDecoder();
            for (size_t i = t; i < frames.size(); i += count) {
                decoded += decode(*decoder, frames[i]) ? 1 : 0;
            }
            cpuNs += int64_t((threadCPUSeconds() - began) * 1e9);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return Pass{decoded.load(), double(cpuNs.load()) * 1e-9};
}

// LibRaw on its own: one processor per thread, recycled between files, using no threads of its
// own (as the readers' workers ask of their developers).
std::unique_ptr<LibRaw> makeLibRaw()
{
#if __has_include(<omp.h>)
    omp_set_num_threads(1);
#endif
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

Pass& operator+=(Pass& total, const Pass& pass)
{
    total.decoded += pass.decoded;
    total.cpuSeconds += pass.cpuSeconds;
    return total;
}

void report(benchmark::State& state, const Pass& total)
{
    state.SetItemsProcessed(total.decoded);
    state.counters["frames_per_second"] =
            benchmark::Counter(double(total.decoded), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] =
            total.decoded == 0 ? 0.0 : total.cpuSeconds * 1e3 / double(total.decoded);
}

Dictionary dngSettings(bool half)
{
    return Dictionary{{"preferredWidth", half ? kWidth / 2 : kWidth},
                      {"minimumWidth", half ? kWidth / 4 : 0},
                      {"maximumWidth", kWidth}};
}

bool dngDecode(ADBDecodeQueue& decoder, const std::filesystem::path& path, const Dictionary& settings)
{
    return !decoder.decodedFrameRegistryForFrameURLs({path}, &settings).empty();
}

void BM_DNGDecodeQueue(benchmark::State& state)
{
    const Dictionary settings = dngSettings(state.range(0) != 0);
    const auto& paths = dngFrames(); // written before the timing starts
    Pass frames;
    for (auto _ : state) {
        frames += decodeAllInParallel(
                paths, [&] { return ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings); },
                [&](ADBDecodeQueue& decoder, const auto& path) {
                    return dngDecode(decoder, path, settings);
                });
    }
    report(state, frames);
}

void BM_DNGLibRaw(benchmark::State& state)
{
    const auto& paths = dngFrames(); // written before the timing starts
    Pass frames;
    for (auto _ : state) {
        frames += decodeAllInParallel(paths, makeLibRaw, [&](LibRaw& processor, const auto& path) {
            return libRawDecode(processor, path, state.range(0) != 0, 8);
        });
    }
    report(state, frames);
}

Dictionary arriSettings(bool half)
{
    return Dictionary{{"proxyMode", half}, {"proxyFactor", 1}};
}

bool arriDecode(ARRCpuDecodeQueue& queue, const std::filesystem::path& path, const Dictionary& settings)
{
    auto registry = queue.decodedFrameRegistryForFrameURLs({path}, &settings);
    return registry && !registry->empty();
}

void BM_ARRIDecodeQueue(benchmark::State& state)
{
    const Dictionary settings = arriSettings(state.range(0) != 0);
    const auto& paths = arriFrames(); // written before the timing starts
    Pass frames;
    for (auto _ : state) {
        frames += decodeAllInParallel(
                paths, [] { return std::make_shared<ARRCpuDecodeQueue>(); },
                [&](ARRCpuDecodeQueue& queue, const auto& path) {
                    return arriDecode(queue, path, settings);
                });
    }
    report(state, frames);
}

void BM_ARRILibRaw(benchmark::State& state)
{
    const auto& paths = arriFrames(); // written before the timing starts
    Pass frames;
    for (auto _ : state) {
        frames += decodeAllInParallel(paths, makeLibRaw, [&](LibRaw& processor, const auto& path) {
            return libRawDecode(processor, path, state.range(0) != 0, 16);
        });
    }
    report(state, frames);
}

// Ours and LibRaw by turns on every thread, each frame decoded by one and then by the other:
// both meet the same load at nearly the same moment, so their CPU times per frame compare
// closely even on a busy machine. Reports both, their first touches of fresh memory (page faults)
// per frame, and LibRaw's CPU time over ours, which is our frame rate over LibRaw's when the
// cores are kept busy.
template <class MakeOurs, class DecodeOurs, class DecodeLibRaw>
void sideBySide(benchmark::State& state, const std::vector<std::filesystem::path>& frames, MakeOurs makeOurs,
                DecodeOurs decodeOurs, DecodeLibRaw decodeLibRaw)
{
    std::atomic<int64_t> oursNs{0};
    std::atomic<int64_t> libRawNs{0};
    std::atomic<int64_t> oursFaults{0};
    std::atomic<int64_t> libRawFaults{0};
    std::atomic<int64_t> decoded{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        const unsigned count = cores();
        for (unsigned t = 0; t < count; ++t) {
            threads.emplace_back([&, t] {
                RawDeveloper::developOnCallingThreadOnly();
                auto ours = makeOurs();
                auto processor = makeLibRaw();
                // First each side decodes the thread's first frame untimed, as a worker that has
                // decoded before: a fresh thread's first frame pays for its heap's first touches
                // (on a virtual machine as much as the decode itself), which the timed turns would
                // otherwise charge to whichever side happens to go first.
                if (t < frames.size() &&
                    !(decodeOurs(*ours, frames[t]) && decodeLibRaw(*processor, frames[t]))) {
                    return;
                }
                // Then each side by itself on a frame, so that neither finds the other's work in the
                // caches; who goes first alternates between frames and between threads.
                const auto timed = [](std::atomic<int64_t>& total, std::atomic<int64_t>& faults,
                                      const auto& decode) {
                    const int64_t faultsBefore = threadPageFaults();
                    const double began = threadCPUSeconds();
                    const bool done = decode();
                    total += int64_t((threadCPUSeconds() - began) * 1e9);
                    faults += threadPageFaults() - faultsBefore;
                    return done;
                };
                for (size_t i = t, turn = 0; i < frames.size(); i += count, ++turn) {
                    const auto oursTurn = [&] {
                        return timed(oursNs, oursFaults, [&] { return decodeOurs(*ours, frames[i]); });
                    };
                    const auto libRawTurn = [&] {
                        return timed(libRawNs, libRawFaults,
                                     [&] { return decodeLibRaw(*processor, frames[i]); });
                    };
                    const bool both =
                            (turn + t) % 2 == 0 ? oursTurn() && libRawTurn() : libRawTurn() && oursTurn();
                    decoded += both ? 1 : 0;
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    const double frameCount = double(std::max<int64_t>(decoded.load(), 1));
    state.counters["ours_cpu_ms_per_frame"] = double(oursNs.load()) * 1e-6 / frameCount;
    state.counters["libraw_cpu_ms_per_frame"] = double(libRawNs.load()) * 1e-6 / frameCount;
    state.counters["ours_rate_over_libraw"] =
            double(libRawNs.load()) / double(std::max<int64_t>(oursNs.load(), 1));
    state.counters["frames_decoded_by_both"] = double(decoded.load());
    state.counters["ours_page_faults_per_frame"] = double(oursFaults.load()) / frameCount;
    state.counters["libraw_page_faults_per_frame"] = double(libRawFaults.load()) / frameCount;
}

void BM_DNGSideBySide(benchmark::State& state)
{
    const bool half = state.range(0) != 0;
    const Dictionary settings = dngSettings(half);
    sideBySide(
            state, dngFrames(), [&] { return ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings); },
            [&](ADBDecodeQueue& decoder, const auto& path) { return dngDecode(decoder, path, settings); },
            [&](LibRaw& processor, const auto& path) { return libRawDecode(processor, path, half, 8); });
}

void BM_ARRISideBySide(benchmark::State& state)
{
    const bool half = state.range(0) != 0;
    const Dictionary settings = arriSettings(half);
    sideBySide(
            state, arriFrames(), [] { return std::make_shared<ARRCpuDecodeQueue>(); },
            [&](ARRCpuDecodeQueue& queue, const auto& path) { return arriDecode(queue, path, settings); },
            [&](LibRaw& processor, const auto& path) { return libRawDecode(processor, path, half, 16); });
}

BENCHMARK(BM_DNGDecodeQueue)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DNGLibRaw)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRIDecodeQueue)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRILibRaw)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DNGSideBySide)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ARRISideBySide)->ArgName("half")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pellix
