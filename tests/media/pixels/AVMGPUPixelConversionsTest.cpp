// The GPU members on the OpenCL device the machine has (PoCL's CPU device in CI) give the bytes
// of their CPU twins; requests a kernel cannot take, and bad requests, go to the CPU twin.
#include "media/pixels/AVMOpenCLPixelKernels.h"
#include "media/pixels/AVMOpenCLPixelProgram.h"
#include "media/pixels/AVMPixelConversions.h"

#include "PixelTestPlanes.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace pellix {
namespace {

using test::TestPlane;

// Ties a kernel and its public GPU function to the CPU function whose bytes both must match. A
// format can appear more than once, as P410 does for its 1D and 2D kernels.
struct GPUMember {
    AVMPixelFormat in;
    AVMOpenCLKernel kernel;
    AVMPixelConversionMethod gpu, cpu;
};

const GPUMember kMembers[] = {
        {kAVMPixelFormat_P410, AVMOpenCLKernel::YUV444x10_1D,
         YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_1D_GPU,
         YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved},
        {kAVMPixelFormat_P410, AVMOpenCLKernel::YUV444x10_2D,
         YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
         YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved},
        {kAVMPixelFormat_P210, AVMOpenCLKernel::YUV422x10_2D,
         YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU,
         YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved},
        {kAVMPixelFormat_p442, AVMOpenCLKernel::YUV422_2D,
         YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU, YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved},
        {kAVMPixelFormat_y420, AVMOpenCLKernel::YUV420_2D, YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU,
         YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved},
        {kAVMPixelFormat_p411, AVMOpenCLKernel::YUV411_2D,
         YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU, YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved},
        {kAVMPixelFormat_r48p, AVMOpenCLKernel::RGB16Planar_2D,
         RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU, RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved},
};

// How the planes lie in memory. The offset is applied to the sources alone; the padding reaches
// the destination only when line sizes are passed for it.
struct Layout {
    uint64_t padding;
    size_t offset;
    bool destinationLineSizes;
};

// Fills the planes with repeatable noise. The seed depends on the picture size and grows by one
// per plane: 16x4 starts at 28 and the next plane uses 29, so planes do not share content and a
// mix-up between them can show.
std::vector<TestPlane> sources(AVMPixelFormat f, uint64_t w, uint64_t h, const Layout& l)
{
    std::vector<TestPlane> planes;
    uint32_t seed = uint32_t(w + 3 * h);
    for (auto s : test::sourceShapes(f, w, h)) {
        planes.emplace_back(s, l.padding, l.offset);
        planes.back().randomise(seed++);
    }
    return planes;
}

// The destination bytes are returned even when the conversion failed, so a test can check that a
// refused request left them alone.
struct Result {
    bool done;
    std::vector<uint8_t> bytes;
};

// Runs one conversion into a new ARGB destination. Since each run starts from the same sources and
// the same 0x77 fill, two results can be compared byte by byte, and bytes that were not written
// stay recognisable. The callback gets a changeable request, which a test may alter before the
// call.
template <typename Run>
Result convert(const std::vector<TestPlane>& src, uint64_t w, uint64_t h, const Layout& l, Run run)
{
    std::vector<TestPlane> dst;
    dst.emplace_back(test::destinationShapes(kAVMPixelFormat_32ARGB, w, h)[0],
                     l.destinationLineSizes ? l.padding : 0);
    dst.back().fill(0x77);
    AVMPixelConversionEssence e = test::essenceOver(src, dst, w, h, l.destinationLineSizes);
    const bool done = run(e);
    return {done, dst.back().storage()};
}

TEST(AVMGPUPixelConversions, DeviceOutputEqualsTheCPUTwin)
{
    if (!AVMOpenCLPixelProgram::available()) {
        GTEST_SKIP() << "no OpenCL device";
    }
    // Includes a single row, odd widths and heights, and widths that are not multiples of four (6,
    // 17, 258), where block-wise code has a remainder to handle.
    const std::pair<uint64_t, uint64_t> sizes[] = {{4, 1}, {6, 3}, {17, 5}, {64, 4}, {258, 7}};
    const Layout layouts[] = {{0, 0, false}, {9, 3, true}, {32, 1, false}};
    for (const GPUMember& m : kMembers) {
        for (auto [w, h] : sizes) {
            for (const Layout& l : layouts) {
                const auto src = sources(m.in, w, h, l);
                const Result twin = convert(
                        src, w, h, l, [&](AVMPixelConversionEssence& e) { return m.cpu(&e, 1, nullptr); });
                ASSERT_TRUE(twin.done);
                // The 16-bit planar RGB kernel takes rows without padding only, so two of the
                // three layouts must be refused for it. The other kernels must accept every
                // layout.
                const bool expressible = m.in != kAVMPixelFormat_r48p || l.padding == 0;
                // The preference may change where the kernel runs, but neither the outcome nor the
                // pixels.
                for (bool preferGPU : {true, false}) {
                    const Result device = convert(src, w, h, l, [&](AVMPixelConversionEssence& e) {
                        return AVMOpenCLPixelProgram::run(m.kernel, e, preferGPU);
                    });
                    EXPECT_EQ(device.done, expressible)
                            << std::hex << m.in << std::dec << " " << w << "x" << h;
                    if (device.done) {
                        EXPECT_EQ(device.bytes, twin.bytes)
                                << std::hex << m.in << std::dec << " " << w << "x" << h;
                    }
                }
                // Unlike the direct run above, the public function must succeed for every layout,
                // because it turns to the CPU when the kernel refuses.
                const Result member = convert(
                        src, w, h, l, [&](AVMPixelConversionEssence& e) { return m.gpu(&e, 1, nullptr); });
                EXPECT_TRUE(member.done);
                EXPECT_EQ(member.bytes, twin.bytes) << std::hex << m.in << std::dec << " " << w << "x" << h;
            }
        }
    }
}

TEST(AVMGPUPixelConversions, RequestsTheDeviceCannotTakeGoToTheCPU)
{
    const uint64_t w = 16, h = 4;
    // Cr rows spaced differently from Cb rows: the kernels have one chroma step.
    std::vector<TestPlane> src;
    src.emplace_back(test::PlaneShape{w, h});
    src.emplace_back(test::PlaneShape{w / 2, h / 2});
    // Eight extra bytes per row put Cr rows 16 bytes apart, against 8 for Cb.
    src.emplace_back(test::PlaneShape{w / 2, h / 2}, 8);
    for (auto& p : src) {
        p.randomise(3);
    }
    const Layout packed{0, 0, false};
    auto viaDevice = [](AVMPixelConversionEssence& e) {
        return AVMOpenCLPixelProgram::run(AVMOpenCLKernel::YUV420_2D, e, true);
    };
    // There is no device check in this test, so the refusal is expected on a machine without a
    // device as well.
    EXPECT_FALSE(convert(src, w, h, packed, viaDevice).done);
    const Result member = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
        return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(&e, 1, nullptr);
    });
    const Result twin = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
        return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(&e, 1, nullptr);
    });
    EXPECT_TRUE(member.done);
    EXPECT_EQ(member.bytes, twin.bytes);

    // A picture larger than its planes fails on both paths and writes nothing.
    LogCapture log;
    const Result tooLarge = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
        // The planes hold 4 rows, and the request is changed to 64 just before the call. Here the
        // CPU is no way out, as it must refuse the same request.
        e.imageHeight = 64;
        return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(&e, 1, nullptr);
    });
    EXPECT_FALSE(tooLarge.done);
    EXPECT_EQ(std::count(tooLarge.bytes.begin(), tooLarge.bytes.end(), 0x77),
              ptrdiff_t(tooLarge.bytes.size()));
    // One failed request gives exactly one log line, even though two paths could have reported it.
    EXPECT_EQ(log.lines().size(), 1U);

    EXPECT_FALSE(YUV420_8Bit_Planar_To_YUV422_8Bit_Interleaved_2D_GPU(nullptr, 1, nullptr));
}

// Replaces the first match only and returns the text unchanged when there is none. A case built
// from a missing pattern would therefore run the normal source.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(AVMGPUPixelConversions, ProgramsThatDoNotBuildOrKernelsThatDoNotRunGoToTheCPU)
{
    if (!AVMOpenCLPixelProgram::available()) {
        GTEST_SKIP() << "no OpenCL device";
    }
    const std::string source = kAVMOpenCLPixelConversionsSource;
    const std::string kernel = "YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D";
    const std::string signature =
            kernel + "(__global const uchar* Y, __global const uchar* Cb,\n"
                     "    __global const uchar* Cr, __global uchar* out, int W, int padLuma, int padChroma)";
    // The signature must match the kernel source to the letter, line break included. Stopping here
    // gives a clear failure when the kernel text changes, instead of cases that no longer contain
    // their intended defect.
    ASSERT_NE(source.find(signature), std::string::npos);
    struct Case {
        const char* name;
        std::string source;
    };
    // The cases fail at different stages: compiling, looking up the kernel by name, and passing
    // its arguments. The third edits two places, dropping padChroma from the signature and putting
    // 0 where it was used, so that the program still builds and the argument count is what goes
    // wrong.
    const Case cases[] = {
            {"syntax error", source + "\n__kernel void broken( {"},
            {"kernel missing", replaced(source, kernel + "(", kernel + "_renamed(")},
            {"kernel taking fewer arguments",
             replaced(replaced(source, signature,
                               kernel + "(__global const uchar* Y, __global const uchar* Cb, __global const "
                                        "uchar* Cr, "
                                        "__global uchar* out, int W, int padLuma)"),
                      "pairFrom8Bit(Y, Cb, Cr, out, W, padLuma, padChroma, k, r, r / 2)",
                      "pairFrom8Bit(Y, Cb, Cr, out, W, padLuma, 0, k, r, r / 2)")},
    };
    const uint64_t w = 16, h = 4;
    const Layout packed{0, 0, false};
    const auto src = sources(kAVMPixelFormat_y420, w, h, packed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Builds the given text instead of the built-in source. It has no CPU fallback of its own,
        // so the failure is visible here as false with the 0x77 fill intact.
        const Result device = convert(src, w, h, packed, [&](AVMPixelConversionEssence& e) {
            return AVMOpenCLPixelProgram::runFromSource(c.source.c_str(), AVMOpenCLKernel::YUV420_2D, e,
                                                        true);
        });
        EXPECT_FALSE(device.done);
        EXPECT_EQ(std::count(device.bytes.begin(), device.bytes.end(), 0x77), ptrdiff_t(device.bytes.size()));
        EXPECT_GE(log.lines().size(), 1u);
    }

    // Without an OpenCL device the members convert on the CPU as well.
    const Result twin = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
        return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(&e, 1, nullptr);
    });
    // The variable applies to the whole process, so it is set to 1 again right after the call;
    // later tests in the same run would otherwise see 0.
    setenv("PELLIX_OPENCL_CPU_DEVICE", "0", 1);
    const Result member = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
        return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(&e, 1, nullptr);
    });
    setenv("PELLIX_OPENCL_CPU_DEVICE", "1", 1);
    EXPECT_TRUE(member.done);
    EXPECT_EQ(member.bytes, twin.bytes);
}

TEST(AVMGPUPixelConversions, ConcurrentCallsGiveTheSamePixels)
{
    const uint64_t w = 96, h = 8;
    const Layout packed{0, 0, false};
    // The threads share these sources for reading, while each convert call makes its own
    // destination.
    const auto src = sources(kAVMPixelFormat_y420, w, h, packed);
    const Result twin = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
        return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(&e, 1, nullptr);
    });
    std::vector<std::thread> threads;
    // One counter per thread. Each thread writes just its own element and the vector is not
    // resized, so no lock is needed; the counters are read after the joins.
    std::vector<int> mismatches(4, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. Everything else is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const Result r = convert(src, w, h, packed, [](AVMPixelConversionEssence& e) {
                    return YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(&e, 1, nullptr);
                });
                // A refused call counts as a mismatch too. The final comparison then shows which
                // thread went wrong and in how many of its 10 rounds.
                mismatches[t] += (!r.done || r.bytes != twin.bytes) ? 1 : 0;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace pellix
