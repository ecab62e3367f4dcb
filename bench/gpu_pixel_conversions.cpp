// Every GPU member on the OpenCL device the machine offers (PoCL's CPU device where there is no
// GPU) next to its CPU twin, at 1920x1080 and 3840x2160, in the same run. Frames have
// FFmpeg-like padded rows; results are checked equal before timing.
#include "media/pixels/AVMOpenCLPixelProgram.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPixelFormat.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pellix;

struct Member {
    const char* name;
    AVMOpenCLKernel kernel;
    AVMPixelConversionMethod cpu;
    // Bytes per row of the first plane and of the chroma planes per pixel of width (x2: halves).
    int lumaBytesTimesTwo, chromaBytesTimesTwo;
    bool chromaHalfHeight;
};

const Member kMembers[] = {
        {"P410_1D", AVMOpenCLKernel::YUV444x10_1D, YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved, 4, 4,
         false},
        {"P410_2D", AVMOpenCLKernel::YUV444x10_2D, YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved, 4, 4,
         false},
        {"P210", AVMOpenCLKernel::YUV422x10_2D, YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved, 4, 2, false},
        {"p442", AVMOpenCLKernel::YUV422_2D, YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved, 2, 1, false},
        {"y420", AVMOpenCLKernel::YUV420_2D, YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved, 2, 1, true},
        {"p411", AVMOpenCLKernel::YUV411_2D, YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved, 2, 1, false},
        {"r48p", AVMOpenCLKernel::RGB16Planar_2D, RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved, 4, 4, false},
};

uint64_t padded(uint64_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

struct Frame {
    uint64_t width, height, lumaLine, chromaLine;
    std::vector<uint8_t> planes[3];
    std::vector<uint8_t> out;

    Frame(const Member& m, uint64_t w, uint64_t h) : width(w), height(h)
    {
        const bool rgb = m.kernel == AVMOpenCLKernel::RGB16Planar_2D;
        // The RGB kernel takes packed rows only; 4:1:1 chroma rows hold a quarter of the width.
        lumaLine = rgb ? w * 2 : padded(w * uint64_t(m.lumaBytesTimesTwo) / 2);
        const uint64_t chromaBytes =
                m.kernel == AVMOpenCLKernel::YUV411_2D ? w / 4 : w * uint64_t(m.chromaBytesTimesTwo) / 2;
        chromaLine = rgb ? lumaLine : padded(chromaBytes);
        const uint64_t chromaRows = m.chromaHalfHeight ? h / 2 : h;
        std::mt19937 rng(7);
        for (int p = 0; p < 3; ++p) {
            planes[p].resize(p == 0 ? lumaLine * h : chromaLine * chromaRows);
            for (auto& b : planes[p])
                b = uint8_t(16 + rng() % 220);
        }
        out.resize(w * h * 4);
    }

    AVMPixelConversionEssence essence()
    {
        AVMPixelConversionEssence e;
        for (int p = 0; p < 3; ++p) {
            e.inputPlanes[size_t(p)] = planes[p].data();
            e.inputLineSizes[size_t(p)] = p == 0 ? lumaLine : chromaLine;
            e.inputPlaneBytes[size_t(p)] = planes[p].size();
        }
        e.outputPlanes[0] = out.data();
        e.outputPlaneBytes[0] = out.size();
        e.imageWidth = width;
        e.imageHeight = height;
        return e;
    }
};

void BM_Convert(benchmark::State& state, const Member& m, uint64_t w, uint64_t h, bool onDevice)
{
    // No GPU here: the OpenCL CPU device (PoCL) stands in for one.
    setenv("PELLIX_OPENCL_CPU_DEVICE", "1", 0);
    Frame frame(m, w, h);
    AVMPixelConversionEssence e = frame.essence();
    std::vector<uint8_t> twin(frame.out.size());
    AVMPixelConversionEssence t = e;
    t.outputPlanes[0] = twin.data();
    if (!m.cpu(&t, 1, nullptr) || (onDevice && !AVMOpenCLPixelProgram::run(m.kernel, e, true))) {
        state.SkipWithError("conversion failed (no OpenCL device?)");
        return;
    }
    if (onDevice && frame.out != twin) {
        state.SkipWithError("device output differs from the CPU twin");
        return;
    }
    for (auto _ : state) {
        const bool done = onDevice ? AVMOpenCLPixelProgram::run(m.kernel, e, true) : m.cpu(&e, 1, nullptr);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.out.size()));
}

const bool gRegistered = [] {
    const std::pair<const char*, std::pair<uint64_t, uint64_t>> sizes[] = {{"1080p", {1920, 1080}},
                                                                           {"UHD", {3840, 2160}}};
    for (const auto& [label, size] : sizes) {
        for (const Member& m : kMembers) {
            for (bool onDevice : {false, true}) {
                const std::string name = std::string(m.name) + "/" + label + (onDevice ? "/OpenCL" : "/CPU");
                benchmark::RegisterBenchmark(name.c_str(), BM_Convert, m, size.first, size.second, onDevice)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime() // the device works on its own threads
                        ->MinTime(0.3);
            }
        }
    }
    return true;
}();

} // namespace
