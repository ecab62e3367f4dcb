// The cubic transformer's per-format row path gives, for every format it corrects, the bytes of
// the transformer's own walk of that format, and leaves other formats alone.
#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "color/CCFCubicColorTransformer.h"
#include "color/LUTTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace pellix {
namespace {

using test::RGB;

// Builds a 17-point cube that changes all three channels: red is raised and clipped from about
// 0.89 up, green is lowered and blue is squared. Returns null if the build fails or gives another
// kind of transformer, since the cast passes null through.
std::shared_ptr<CCFCubicColorTransformer> warmCube()
{
    std::shared_ptr<CCFColorTransformer> result;
    const auto warm = [](RGB c) { return RGB{std::min(1.0, c.r * 1.1 + 0.02), c.g * 0.95, c.b * c.b}; };
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            test::writeLUTFile("warm.cube", test::cubeText(17, 0, warm)),
            [&](std::shared_ptr<CCFColorTransformer> t) { result = std::move(t); });
    return std::dynamic_pointer_cast<CCFCubicColorTransformer>(result);
}

// A buffer of the format whose every byte, row padding included, is random.
PixelBufferRef randomBuffer(uint32_t fourcc, size_t width, size_t height, size_t bytesPerRow, uint32_t seed)
{
    auto buffer = PixelBuffer::createWithLayout(fourcc, width, height, {{width, height, bytesPerRow}});
    // The same seed gives the same bytes, which lets the tests make identical buffers without
    // copying.
    std::mt19937 random(seed);
    auto* p = static_cast<uint8_t*>(buffer->baseAddress());
    for (size_t i = 0; i < bytesPerRow * height; ++i)
        p[i] = static_cast<uint8_t>(random());
    return buffer;
}

// Copies the padding as well as the pixels, so a comparison also catches a write past the end of a
// row.
std::vector<uint8_t> bytesOf(const PixelBuffer& buffer)
{
    const auto* p = static_cast<const uint8_t*>(buffer.baseAddress());
    return {p, p + buffer.bytesPerRow() * buffer.height()};
}

TEST(CCFCubicColorAssistant, RowPathsEqualTheTransformersWalkOfEachFormat)
{
    const auto cube = warmCube();
    ASSERT_TRUE(cube);
    struct Case {
        uint32_t fourcc;
        size_t bytesPerPixel; // per pixel pair for 4:2:2
        uint64_t depth;
        bool yuv;
    };
    const Case cases[] = {
            {32, 4, 8, false},
            {fourCharCode("b64a"), 8, 16, false},
            {fourCharCode("y416"), 8, 16, true},
            {fourCharCode("2vuy"), 4, 8, true},
            {fourCharCode("v216"), 8, 16, true},
    };
    uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fourcc);
        // Two geometries in a row: the second reconfigures for its own row length.
        for (const auto& [width, padding] : {std::pair{37, 24}, std::pair{21, 0}}) {
            // The 4:2:2 formats store pixels in pairs, and an odd width rounds up: 37 pixels are
            // 19 pairs, or 76 bytes in 2vuy. The other formats take width times the pixel size,
            // 148 bytes for 37 ARGB pixels.
            const size_t rowBytes = (c.fourcc == fourCharCode("2vuy") || c.fourcc == fourCharCode("v216"))
                                            ? (width + 1) / 2 * c.bytesPerPixel
                                            : width * c.bytesPerPixel;
            const auto viaRows = randomBuffer(c.fourcc, width, 5, rowBytes + padding, seed++);
            // seed was advanced on the line before, so seed - 1 repeats it and both buffers start
            // out equal.
            const auto viaWalk = randomBuffer(c.fourcc, width, 5, rowBytes + padding, seed - 1);
            cube->testTransform(*viaRows);
            cube->transformColorsInPixelBuffer(*viaWalk, c.fourcc);
            EXPECT_EQ(bytesOf(*viaRows), bytesOf(*viaWalk));
            // A third buffer from the same seed shows the original bytes. Without this check, two
            // paths that both did nothing would pass as equal.
            EXPECT_NE(bytesOf(*viaRows),
                      bytesOf(*randomBuffer(c.fourcc, width, 5, rowBytes + padding, seed - 1)));
            const auto& assistant = cube->assistant();
            EXPECT_EQ(assistant.pixelFormat, c.fourcc);
            EXPECT_EQ(assistant.sourceBitDepth, c.depth);
            // Counts components over the whole stride, padding included: 37 b64a pixels with 24
            // bytes of padding make 320 / 2 = 160.
            EXPECT_EQ(assistant.componentsPerRow, (rowBytes + padding) / (c.depth / 8));
            EXPECT_EQ(assistant.yuvToRGBConversionMethod != nullptr, c.yuv);
            EXPECT_EQ(cube->squaredDimensions(), 17 * 17);
        }
    }
}

TEST(CCFCubicColorAssistant, FormatsWithoutARowPathAndShortRowsAreLeftAlone)
{
    const auto cube = warmCube();
    ASSERT_TRUE(cube);
    struct Case {
        uint32_t fourcc;
        size_t bytesPerRow;
    };
    // The v210 and BGRA rows are long enough for 16 pixels, so the format is what rules them out.
    // The last case has a format with a row path, but its rows are 4 bytes short.
    const Case cases[] = {
            {fourCharCode("v210"), 128}, {fourCharCode("BGRA"), 64}, {32, 60}, // 16 ARGB pixels need 64 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fourcc);
        const auto buffer = randomBuffer(c.fourcc, 16, 3, c.bytesPerRow, 9);
        const auto before = bytesOf(*buffer);
        LogCapture log;
        cube->testTransform(*buffer);
        EXPECT_EQ(bytesOf(*buffer), before);
        // Each refusal writes one log line.
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(CCFCubicColorAssistant, BareBlendGivesTheCellsAtSamplesAndBlendsBetween)
{
    std::shared_ptr<CCFColorTransformer> built;
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            test::writeLUTFile("id.cube", test::cubeText(17, 4095, test::identity)),
            [&](std::shared_ptr<CCFColorTransformer> t) { built = std::move(t); });
    const auto cube = std::dynamic_pointer_cast<CCFCubicColorTransformer>(built);
    ASSERT_TRUE(cube);
    const auto& shaper = cube->oneDimensionalShaperLookupTable();
    const auto& table = cube->transformationLookupTable();
    const uint64_t n = cube->cubicFaceLength();
    // The inputs are themselves sample codes, so no blending is due and the cell must come out
    // exactly. Index 16 is the last sample, which has no neighbour above it.
    int in[3] = {shaper[3], shaper[7], shaper[16]};
    int out[3] = {};
    cube->interpolateRGBValues(in, out);
    // With 17 samples an edge this is cell 3 + 119 + 4624 = 4746.
    const auto& cell = table[3 + 7 * n + 16 * n * n]; // red fastest in the file
    EXPECT_EQ(out[0], int(cell.red));
    EXPECT_EQ(out[1], int(cell.green));
    EXPECT_EQ(out[2], int(cell.blue));
    // Half way between two red samples.
    in[0] = (shaper[3] + shaper[4]) / 2;
    // Only red moves, so the result lies between two neighbouring cells. The halved input may be
    // half a code low, hence the tolerance of 1.
    cube->interpolateRGBValues(in, out);
    EXPECT_NEAR(out[0],
                (int(table[3 + 7 * n + 16 * n * n].red) + int(table[4 + 7 * n + 16 * n * n].red)) / 2.0, 1);
}

} // namespace
} // namespace pellix
