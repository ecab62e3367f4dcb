// A tinted look on screen, end to end: a sepia cube written in the cube format's own order (red
// changing fastest) tints every bar by its brightness, as FFmpeg's lut3d filter does: a pure red
// bar comes out dark and a pure green one light.
#include "PlayerSession.h"
#include "ShownColours.h"

#include "base/Process.h"
#include "support/RunFFmpeg.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pellix {
namespace {

using test::PlayerSession;
using test::ShownRgb;

const QString kName = QStringLiteral("look test");
constexpr int kWaitMs = 20000;
// Must stay a multiple of 8: each bar is 960 / 8 = 120 pixels wide, and a remainder would make the
// picture narrower than the size ffmpegLookColours expects.
constexpr int kWidth = 960;
constexpr int kHeight = 270;

// Full-strength bars, left to right; the outer ones stay lit under the look.
constexpr std::array<ShownRgb, 8> kBars{{{255, 0, 0},
                                         {0, 255, 0},
                                         {0, 0, 255},
                                         {255, 255, 0},
                                         {0, 255, 255},
                                         {255, 0, 255},
                                         {192, 128, 64},
                                         {255, 255, 255}}};

// The process id keeps test runs at the same time apart. The path is only composed; nothing is
// created here.
std::filesystem::path temporaryPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() /
           ("pellix-look-" + std::to_string(::getpid()) + "-" + name);
}

// Rec. 709 luma times a warm tint, each output clamped to 1.
std::array<double, 3> sepia(double r, double g, double b)
{
    // The weights add up to 1, so white keeps its full brightness. Red gives 0.2126, shown as 54,
    // 49, 38; green gives 0.7152, shown as 182, 164, 128.
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {std::min(1.0, luma), std::min(1.0, 0.9 * luma), std::min(1.0, 0.7 * luma)};
}

std::filesystem::path writeSepiaCube()
{
    const auto path = temporaryPath("sepia.cube");
    std::ofstream out(path);
    constexpr int kSize = 33;
    out << "TITLE \"sepia\"\nLUT_3D_SIZE " << kSize << "\n";
    char line[64];
    // Red must be the innermost loop: the row for r, g, b is r + 33g + 1089b, so full red is row
    // 32 and full blue row 34848. With red and blue swapped, the red bar would get blue's luma,
    // 0.0722 instead of 0.2126.
    for (int b = 0; b < kSize; ++b)
        for (int g = 0; g < kSize; ++g)
            for (int r = 0; r < kSize; ++r) {
                const auto o =
                        sepia(double(r) / (kSize - 1), double(g) / (kSize - 1), double(b) / (kSize - 1));
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", o[0], o[1], o[2]);
                out << line;
            }
    return path;
}

std::filesystem::path makeBars()
{
    const auto path = temporaryPath("bars.mp4");
    std::string graph;
    for (size_t i = 0; i < kBars.size(); ++i) {
        char colour[80];
        // The first bar becomes color=c=0xFF0000:s=120x270:r=25:d=2[b0]; and its label is what
        // hstack picks up below.
        std::snprintf(colour, sizeof colour, "color=c=0x%02X%02X%02X:s=%dx%d:r=25:d=2[b%zu];", kBars[i].r,
                      kBars[i].g, kBars[i].b, kWidth / int(kBars.size()), kHeight, i);
        graph += colour;
    }
    for (size_t i = 0; i < kBars.size(); ++i)
        graph += "[b" + std::to_string(i) + "]";
    // The RGB to YUV matrix and range are named for the conversion and then tagged on the frames,
    // so a reader need not guess them. inputs=8 must match the size of kBars.
    graph += "hstack=inputs=8,format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,"
             "setparams=range=tv:colorspace=bt709:color_primaries=bt709:color_trc=bt709[v]";
    // A quantiser of 0 makes x264 lossless here, so only the conversion's rounding can shift a
    // colour.
    if (!test::runFFmpeg(
                {"-filter_complex", graph, "-map", "[v]", "-c:v", "libx264", "-qp", "0", path.string()}))
        return {};
    return path;
}

// The bar centres of the clip's first picture through FFmpeg's lut3d filter; empty when FFmpeg
// cannot give them.
std::vector<ShownRgb> ffmpegLookColours(const std::filesystem::path& clip, const std::filesystem::path& cube)
{
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    const ProcessResult result =
            runProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", clip.string(), "-frames:v", "1", "-vf",
                        "scale=in_color_matrix=bt709:in_range=tv,format=rgb24,lut3d=file=" + cube.string(),
                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                       options);
    const std::string& bytes = result.standardOutput;
    // Exactly 960 x 270 x 3 = 777600 bytes are required, so the offsets below cannot run past the
    // end.
    if (result.exitStatus != 0 || bytes.size() != size_t(kWidth) * kHeight * 3)
        return {};
    std::vector<ShownRgb> colours;
    for (int column = 0; column < 8; ++column) {
        // The middle row at the middle of each bar: x is 60 for the first and 900 for the last,
        // well away from the edges, where neighbouring chroma mixes.
        const size_t at = (size_t(kHeight / 2) * kWidth + size_t((2 * column + 1) * kWidth / 16)) * 3;
        // Through uint8_t because char may be signed: the byte for 200 would otherwise read as
        // -56.
        colours.push_back({uint8_t(bytes[at]), uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2])});
    }
    return colours;
}

TEST(PlayerLook, SepiaCubeInTheFormatsOwnOrderTintsEachBarByItsBrightness)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = makeBars();
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg cannot make the bars here";
    const auto cube = writeSepiaCube();
    std::vector<ShownRgb> wanted;
    for (const ShownRgb& bar : kBars) {
        const auto o = sepia(bar.r / 255.0, bar.g / 255.0, bar.b / 255.0);
        wanted.push_back(
                {int(std::lround(o[0] * 255)), int(std::lround(o[1] * 255)), int(std::lround(o[2] * 255))});
    }
    ASSERT_TRUE(session.launchPlayer(kName));
    const QVariantMap withLook{{QStringLiteral("colorTransformer"), QString::fromStdString(cube.string())}};
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), withLook});
    ASSERT_TRUE(session.waitForPicture(kName, 1, kWaitMs));
    const std::vector<ShownRgb> shown = test::shownColours(session, kName, kWaitMs);
    test::expectColoursNear(shown, wanted, 4, "sepia look");
    // shown is indexed next, so a short list has to end the test here.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_LT(shown[0].r, 80) << "the red bar is dark";
    EXPECT_GT(shown[1].r, 150) << "the green bar is light";

    // A second reference beside the computed colours; an empty list means FFmpeg could not give
    // it, and the test goes on without.
    const std::vector<ShownRgb> ffmpeg = ffmpegLookColours(clip, cube);
    if (!ffmpeg.empty())
        test::expectColoursNear(shown, ffmpeg, 4, "FFmpeg's lut3d");
    std::filesystem::remove(clip);
    std::filesystem::remove(cube);
}

} // namespace
} // namespace pellix
