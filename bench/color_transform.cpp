// Speed of the cubic colour transformer: a 33-point cube applied to a 1920x1080 32-bit ARGB picture
// with every processor, as milliseconds per frame. The cube and the picture come from the
// environment (PELLIX_BENCH_CUBE: a .cube text file; PELLIX_BENCH_ARGB: one raw 1920x1080 ARGB
// frame) so that bench/compare_ffmpeg_lut3d.sh can hand the same ones to ffmpeg; without them a
// cube and a picture are made here.
#include "color/CCFCubicColorTransformer.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace pellix {
namespace {

constexpr size_t kWidth = 1920;
constexpr size_t kHeight = 1080;

// A look that moves every channel and mixes them, so no shortcut through the cube exists.
std::filesystem::path madeCube()
{
    const auto path = std::filesystem::temp_directory_path() / fmt::format("pellix-bench-{}.cube", getpid());
    std::ofstream out(path);
    out << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                const double R = r / 32.0, G = g / 32.0, B = b / 32.0;
                out << fmt::format("{:.6f} {:.6f} {:.6f}\n", std::sqrt(R), 0.5 * (G * G + B),
                                   1.0 - 0.8 * B + 0.1 * R);
            }
    return path;
}

std::shared_ptr<CCFColorTransformer> cube()
{
    const char* given = std::getenv("PELLIX_BENCH_CUBE");
    const auto path = given ? std::filesystem::path(given) : madeCube();
    std::shared_ptr<CCFColorTransformer> result;
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            path, [&](std::shared_ptr<CCFColorTransformer> t) { result = std::move(t); });
    if (!given) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return result;
}

PixelBufferRef picture()
{
    auto buffer = PixelBuffer::createWithLayout(32, kWidth, kHeight, {{kWidth, kHeight, 4 * kWidth}});
    auto* bytes = static_cast<uint8_t*>(buffer->baseAddress());
    std::vector<char> raw;
    if (const char* given = std::getenv("PELLIX_BENCH_ARGB")) {
        std::ifstream in(given, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (raw.size() >= 4 * kWidth * kHeight) {
        std::memcpy(bytes, raw.data(), 4 * kWidth * kHeight);
    } else {
        std::mt19937 rng(7);
        for (size_t i = 0; i < 4 * kWidth * kHeight; ++i)
            bytes[i] = uint8_t(rng());
    }
    return buffer;
}

// Source into destination, so every iteration sees the same colours.
void BM_Cube33OnARGB1080(benchmark::State& state)
{
    const auto transformer = cube();
    if (!dynamic_cast<CCFCubicColorTransformer*>(transformer.get())) {
        state.SkipWithError("the cube did not give a cubic transformer");
        return;
    }
    const auto source = picture();
    const auto destination =
            PixelBuffer::createWithLayout(32, kWidth, kHeight, {{kWidth, kHeight, 4 * kWidth}});
    for (auto _ : state) {
        transformer->transformColorsInPixelBuffer(*source, *destination);
        benchmark::DoNotOptimize(destination->baseAddress());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Cube33OnARGB1080)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace pellix
