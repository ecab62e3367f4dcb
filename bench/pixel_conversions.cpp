// 1920x1080 'y420' to '2vuy' and to 32-bit ARGB on one thread, next to libswscale doing the same
// conversion in the same run; prints the time ratio of each pair and checks both give the same pixels.
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pellix;

// Both sizes are even, as 4:2:0 needs: each chroma plane holds 960 x 540 samples.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The input picture both converters read. Its lines are longer than the picture, 1984 bytes for
// 1920 luma samples and 1024 for 960 chroma samples, so a converter that ignored the line size
// would drift by 64 bytes a line.
struct Frame {
    // FFmpeg-like planes: 64-byte padded line sizes.
    int lumaLine = 1984, chromaLine = 1024;
    std::vector<uint8_t> y, cb, cr;
    // Members are initialised in order of declaration, so the line sizes must stay above the
    // planes, and cb above cr, which takes its size from it. Luma takes 1984 * 1080 bytes, each
    // chroma plane 1024 * 540.
    Frame() : y(size_t(lumaLine) * kHeight), cb(size_t(chromaLine) * kHeight / 2), cr(cb.size())
    {
        // The fixed seed gives the same picture in every run, which keeps timings and byte
        // differences comparable.
        std::mt19937 rng(5);
        for (auto* p : {&y, &cb, &cr}) {
            for (auto& b : *p) {
                // The remainder is 0 to 219, so the samples lie between 16 and 235, inside the
                // nominal video range for luma and chroma alike.
                b = uint8_t(16 + rng() % 220);
            }
        }
    }
};

const Frame& frame()
{
    // Built on the first call and then shared, so both libraries convert identical bytes.
    static const Frame f;
    return f;
}

// One conversion described for both libraries. The two formats must mean the same byte layout, or
// the comparison of outputs says nothing; bytesPerPixel sizes the output buffers and libswscale's
// output lines.
struct Road {
    AVMPixelFormat output;
    AVPixelFormat ffmpegOutput;
    int bytesPerPixel;
};

const Road kTo2vuy{kAVMPixelFormat_2vuy, AV_PIX_FMT_UYVY422, 2};
const Road kToARGB{kAVMPixelFormat_32ARGB, AV_PIX_FMT_ARGB, 4};

// Passes each plane as its address, line size and byte count. The output buffer has room for
// exactly width * bytesPerPixel * height bytes, with no padding, which is also how convertSws lays
// out its lines.
bool convertOurs(const AVMPixelConverter& converter, std::vector<uint8_t>& out)
{
    const Frame& f = frame();
    return converter.convert({{f.y.data(), uint64_t(f.lumaLine), f.y.size()},
                              {f.cb.data(), uint64_t(f.chromaLine), f.cb.size()},
                              {f.cr.data(), uint64_t(f.chromaLine), f.cr.size()}},
                             {{out.data(), 0, out.size()}}, kWidth, kHeight);
}

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Input and output sizes are equal, so the context converts the format without scaling the
// picture; SWS_POINT selects nearest-neighbour sampling. The caller owns the context through the
// deleter.
std::unique_ptr<SwsContext, SwsDeleter> swsFor(const Road& road)
{
    return std::unique_ptr<SwsContext, SwsDeleter>(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth,
                                                                  kHeight, road.ffmpegOutput, SWS_POINT,
                                                                  nullptr, nullptr, nullptr));
}

void convertSws(SwsContext* c, const Road& road, std::vector<uint8_t>& out)
{
    const Frame& f = frame();
    // libswscale takes up to four planes, so the unused entries are null with a stride of 0. The
    // output is packed into one plane, with lines of 3840 bytes for 2vuy and 7680 for ARGB.
    const uint8_t* src[4] = {f.y.data(), f.cb.data(), f.cr.data(), nullptr};
    const int srcStride[4] = {f.lumaLine, f.chromaLine, f.chromaLine, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {kWidth * road.bytesPerPixel, 0, 0, 0};
    sws_scale(c, src, srcStride, 0, kHeight, dst, dstStride);
}

void BM_Ours(benchmark::State& state, Road road, bool gpu)
{
    // Converter and output buffer are made before the loop, so their cost stays out of the timing.
    const auto converter =
            AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_y420, road.output, gpu);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * size_t(road.bytesPerPixel));
    for (auto _ : state) {
        if (!convertOurs(*converter, out)) {
            state.SkipWithError("conversion failed");
            break;
        }
        // These two calls make the output count as used, so the compiler cannot drop the writes to
        // a buffer nobody reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Swscale(benchmark::State& state, Road road)
{
    auto c = swsFor(road);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * size_t(road.bytesPerPixel));
    for (auto _ : state) {
        convertSws(c.get(), road, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The capture name becomes part of the benchmark's name, "BM_Ours/y420_to_2vuy", which printRatios
// looks up; renaming one means changing the other. The five repetitions give the reporter several
// times to pick the best from.
BENCHMARK_CAPTURE(BM_Ours, y420_to_2vuy, kTo2vuy, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Swscale, y420_to_2vuy, kTo2vuy)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Ours, y420_to_ARGB, kToARGB, false)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Swscale, y420_to_ARGB, kToARGB)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
// The OpenCL member on whatever device the machine offers (not single-threaded on a CPU device).
BENCHMARK_CAPTURE(BM_Ours, y420_to_ARGB_OpenCL, kToARGB, true)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);

// Largest per-byte difference between our output and libswscale's for the same frame.
int largestDifference(const Road& road)
{
    const auto converter =
            AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_y420, road.output, false);
    std::vector<uint8_t> ours(size_t(kWidth) * kHeight * size_t(road.bytesPerPixel));
    std::vector<uint8_t> theirs(ours.size());
    if (!convertOurs(*converter, ours)) {
        // Real differences lie between 0 and 255, so -1 can only mean that our conversion failed.
        return -1;
    }
    convertSws(swsFor(road).get(), road, theirs);
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
    }
    return largest;
}

// Keeps the shortest wall and CPU time per iteration of each benchmark over its repetitions (the
// least disturbed by other load on the machine) and prints the ratios at the end. On a busy
// machine the CPU time of these one-thread conversions is the steadier figure.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation; a small deviation taken for a time would win the minimum.
            if (r.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = r.benchmark_name();
            const Times t{r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
            // Cuts the settings the library appends, so
            // "BM_Ours/y420_to_2vuy/min_time:0.500/repeats:5" is kept as "BM_Ours/y420_to_2vuy"
            // and all repetitions share one entry. A name without that part stays whole.
            auto [it, added] = best_.emplace(name.substr(0, name.find("/min_time")), t);
            if (!added) {
                // The two minima are kept separately and may come from different repetitions.
                it->second.wall = std::min(it->second.wall, t.wall);
                it->second.cpu = std::min(it->second.cpu, t.cpu);
            }
        }
    }
    void printRatios() const
    {
        // The OpenCL run is stored under its own longer name, so it never mixes into the ARGB
        // ratio.
        for (const char* road : {"y420_to_2vuy", "y420_to_ARGB"}) {
            const auto ours = best_.find(std::string("BM_Ours/") + road);
            const auto theirs = best_.find(std::string("BM_Swscale/") + road);
            // A benchmark left out by a command-line filter has no entry, and our times are the
            // divisors below, so such pairs are passed over.
            if (ours == best_.end() || theirs == best_.end() || ours->second.wall <= 0 ||
                ours->second.cpu <= 0) {
                continue;
            }
            // A ratio above 1 means ours is faster: 1.5 ms against 3.0 ms prints 2.00. The times
            // are in milliseconds because the benchmarks are registered with that unit.
            std::printf("%s (best of the repetitions): wall ours %.3f ms, libswscale %.3f ms, "
                        "libswscale/ours = %.2f;"
                        " CPU ours %.3f ms, libswscale %.3f ms, libswscale/ours = %.2f\n",
                        road, ours->second.wall, theirs->second.wall, theirs->second.wall / ours->second.wall,
                        ours->second.cpu, theirs->second.cpu, theirs->second.cpu / ours->second.cpu);
        }
    }

private:
    struct Times {
        double wall, cpu;
    };
    std::map<std::string, Times> best_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios can only be printed after the run, which fills the reporter's table. The byte
    // differences below are computed separately, whatever benchmarks were selected.
    reporter.printRatios();
    std::printf("largest byte difference to libswscale: 2vuy %d, ARGB %d\n", largestDifference(kTo2vuy),
                largestDifference(kToARGB));
    benchmark::Shutdown();
    return 0;
}
