// Colour on screen, end to end: bars coded with either matrix come out as the colours they were
// made from, and an identity LUT leaves them where they are; a chart of black, white, red and
// grey shows its own levels on every road a picture takes (movies of each kind, the platform
// player, picture sequences), with and without a LUT.
#include "PlayerSession.h"
#include "ShownColours.h"

#include "support/RunFFmpeg.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("colour test");
constexpr int kWaitMs = 20000;

using Rgb = test::ShownRgb;

// 75 % bars and one mid tone, left to right.
constexpr std::array<Rgb, 8> kBars{{{191, 191, 191},
                                    {191, 191, 0},
                                    {0, 191, 191},
                                    {0, 191, 0},
                                    {191, 0, 191},
                                    {191, 0, 0},
                                    {0, 0, 191},
                                    {192, 128, 64}}};

struct BarsClip {
    const char* matrix; // as the scale filter and the stream's tags name it
    const char* tag;
    int width; // the other matrix is the one its size would suggest without a tag
    int height;
};

constexpr std::array<BarsClip, 2> kClips{{{"bt601", "smpte170m", 1280, 360}, {"bt709", "bt709", 960, 270}}};

std::filesystem::path makeBars(const BarsClip& clip)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("pellix-bars-" + std::string(clip.matrix) + "-" + std::to_string(::getpid()) + ".mp4");
    std::string graph;
    const int barWidth = clip.width / int(kBars.size());
    for (size_t i = 0; i < kBars.size(); ++i) {
        char colour[64];
        std::snprintf(colour, sizeof colour, "color=c=0x%02X%02X%02X:s=%dx%d:r=25:d=2[b%zu];", kBars[i].r,
                      kBars[i].g, kBars[i].b, barWidth, clip.height, i);
        graph += colour;
    }
    for (size_t i = 0; i < kBars.size(); ++i)
        graph += "[b" + std::to_string(i) + "]";
    graph += "hstack=inputs=8,format=rgb24,scale=out_color_matrix=" + std::string(clip.matrix) +
             ":out_range=tv,format=yuv420p,setparams=range=tv:colorspace=" + clip.tag +
             ":color_primaries=" + clip.tag + ":color_trc=" + clip.tag + "[v]";
    if (!test::runFFmpeg(
                {"-filter_complex", graph, "-map", "[v]", "-c:v", "libx264", "-qp", "0", path.string()}))
        return {};
    return path;
}

std::vector<Rgb> shownColours(PlayerSession& session)
{
    return test::shownColours(session, kName, kWaitMs);
}

void expectNear(const std::vector<Rgb>& shown, const std::vector<Rgb>& wanted, int tolerance,
                const char* what)
{
    test::expectColoursNear(shown, wanted, tolerance, what);
}

std::filesystem::path writeIdentityLut()
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("pellix-identity-" + std::to_string(::getpid()) + ".cube");
    std::ofstream out(path);
    constexpr int kSize = 17;
    out << "LUT_3D_SIZE " << kSize << "\n";
    for (int b = 0; b < kSize; ++b)
        for (int g = 0; g < kSize; ++g)
            for (int r = 0; r < kSize; ++r)
                out << double(r) / (kSize - 1) << ' ' << double(g) / (kSize - 1) << ' '
                    << double(b) / (kSize - 1) << '\n';
    return path;
}

TEST(PlayerColour, BarsOfEitherMatrixShowTheirOwnColoursAndAnIdentityLutKeepsThem)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    std::vector<std::filesystem::path> clips;
    for (const BarsClip& clip : kClips) {
        clips.push_back(makeBars(clip));
        if (clips.back().empty())
            GTEST_SKIP() << "ffmpeg cannot make the bars here";
    }
    const auto lut = writeIdentityLut();
    ASSERT_TRUE(session.launchPlayer(kName));
    const std::vector<Rgb> bars(kBars.begin(), kBars.end());
    int loads = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const QString path = QString::fromStdString(clips[i].string());
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {path, QVariantMap{}});
        ASSERT_TRUE(session.waitForPicture(kName, ++loads, kWaitMs));
        const std::vector<Rgb> plain = shownColours(session);
        expectNear(plain, bars, 4, kClips[i].matrix);

        const QVariantMap withLut{{QStringLiteral("colorTransformer"), QString::fromStdString(lut.string())}};
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {path, withLut});
        ASSERT_TRUE(session.waitForPicture(kName, ++loads, kWaitMs));
        expectNear(shownColours(session), plain, 1, "identity LUT");
    }
    for (const auto& clip : clips)
        std::filesystem::remove(clip);
    std::filesystem::remove(lut);
}

// White, black, red and a mid grey, left to right: black stands inside, so the probe's edges (the
// first and last pixel that is not black) are the picture's own.
constexpr std::array<Rgb, 4> kChart{{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {128, 128, 128}}};

// The chart at the size as a filter graph whose output is [v], `seconds` long at 25 fps, made
// ready for its encoder by the filters `then`.
std::string chartGraph(int width, int height, int seconds, const std::string& then)
{
    std::string graph;
    for (size_t i = 0; i < kChart.size(); ++i) {
        char bar[128];
        std::snprintf(bar, sizeof bar, "color=c=0x%02X%02X%02X:s=%zux%d:r=25:d=%d,format=rgb24[b%zu];",
                      kChart[i].r, kChart[i].g, kChart[i].b, width / kChart.size(), height, seconds, i);
        graph += bar;
    }
    return graph + "[b0][b1][b2][b3]hstack=inputs=4," + then + "[v]";
}

// Y'CbCr coded by the BT.709 matrix at the range: the filters, and the tags that say so.
std::string yCbCr709(const char* range, const char* pixelFormat)
{
    return std::string("scale=out_color_matrix=bt709:out_range=") + range +
           ":flags=accurate_rnd+full_chroma_int,format=" + pixelFormat;
}

std::vector<std::string> tags709(const char* range)
{
    return {"-colorspace", "bt709", "-color_primaries", "bt709",
            "-color_trc",  "bt709", "-color_range",     range};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ChartRoute {
    const char* label;
    // A movie file's name, or the name pattern of a sequence's pictures.
    const char* name;
    bool sequence;
    std::string filter;              // what makes the chart ready for the encoder
    std::vector<std::string> coding; // ffmpeg's output options
};

// A sequence is a folder SHOT of 90 pictures (what makes a sequence) with its sidecar.
std::filesystem::path makeChart(const std::filesystem::path& root, const ChartRoute& route)
{
    std::vector<std::string> args;
    std::filesystem::path target;
    if (route.sequence) {
        std::string folder = route.label;
        std::replace(folder.begin(), folder.end(), ' ', '-');
        target = root / folder / "SHOT";
        std::filesystem::create_directories(target);
        std::ofstream(target / "SHOT.XML") << "<clip><input_rate>24</input_rate></clip>\n";
        args = {"-filter_complex", chartGraph(320, 180, 4, route.filter), "-map", "[v]", "-frames:v", "90"};
        args = joined(args, route.coding);
        args.push_back((target / route.name).string());
    } else {
        target = root / route.name;
        args = joined({"-filter_complex", chartGraph(1280, 720, 1, route.filter), "-map", "[v]"},
                      route.coding);
        args.push_back(target.string());
    }
    return test::runFFmpeg(args) ? target : std::filesystem::path();
}

std::vector<ChartRoute> chartRoutes()
{
    return {
            // Movies that FFmpeg reads: PNG, which its decoder marks full range, in each layout.
            {"PNG 8-bit RGB in QuickTime", "png.mov", false, "format=rgb24", {"-c:v", "png"}},
            {"PNG 8-bit RGBA in QuickTime", "pngalpha.mov", false, "format=rgba", {"-c:v", "png"}},
            {"PNG 16-bit RGB in QuickTime", "png16.mov", false, "format=rgb48be", {"-c:v", "png"}},
            {"H.264 in Matroska", "h264.mkv", false, yCbCr709("tv", "yuv420p"),
             joined({"-c:v", "libx264", "-qp", "0"}, tags709("tv"))},
            // Movies that the platform player takes (and, with a LUT, the platform reader).
            {"QuickTime Animation", "rle.mov", false, "format=rgb24", {"-c:v", "qtrle"}},
            {"ProRes 422", "prores.mov", false, yCbCr709("tv", "yuv422p10le"),
             joined({"-c:v", "prores_ks", "-profile:v", "2"}, tags709("tv"))},
            {"ProRes 4444", "prores4444.mov", false, yCbCr709("tv", "yuv444p10le"),
             joined({"-c:v", "prores_ks", "-profile:v", "4"}, tags709("tv"))},
            // JPEG's own matrix, BT.601 (the encoder tags its pictures so).
            {"MJPEG",
             "mjpeg.mov",
             false,
             "scale=out_color_matrix=bt601:out_range=pc:flags=accurate_rnd+full_chroma_int,format=yuvj422p",
             {"-c:v", "mjpeg", "-q:v", "1"}},
            {"H.264 in MP4", "h264.mp4", false, yCbCr709("tv", "yuv420p"),
             joined({"-c:v", "libx264", "-qp", "0"}, tags709("tv"))},
            // Picture sequences.
            {"PNG 8-bit RGB", "SHOT_%05d.png", true, "format=rgb24", {}},
            {"PNG 8-bit RGBA", "SHOT_%05d.png", true, "format=rgba", {}},
            {"PNG 16-bit RGB", "SHOT_%05d.png", true, "format=rgb48be", {}},
            {"JPEG", "SHOT_%05d.jpg", true, "format=yuvj444p", {"-q:v", "1"}},
            {"TIFF", "SHOT_%05d.tif", true, "format=rgb24", {}},
            {"DPX", "SHOT_%07d.dpx", true, "format=gbrp10le", {}},
    };
}

// The colours of the chart's bars on screen (two readings a bar) once they are within the
// tolerance of the chart's, else the last ones read.
std::vector<Rgb> waitForChart(PlayerSession& session, int tolerance)
{
    const auto matches = [tolerance](const QVariantMap& s) {
        const QStringList colours = s.value(QStringLiteral("pictureColors")).toStringList();
        if (colours.size() != 8)
            return false;
        for (int i = 0; i < 8; ++i) {
            const QStringList parts = colours[i].split(QLatin1Char(','));
            const Rgb& bar = kChart[size_t(i / 2)];
            if (std::abs(parts.value(0).toInt() - bar.r) > tolerance ||
                std::abs(parts.value(1).toInt() - bar.g) > tolerance ||
                std::abs(parts.value(2).toInt() - bar.b) > tolerance)
                return false;
        }
        return true;
    };
    session.waitForState(kName, matches, 8000);
    return shownColours(session);
}

TEST(PlayerColour, AChartShowsItsOwnLevelsOnEveryPictureRoadWithAndWithoutALut)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto root = std::filesystem::temp_directory_path() / ("pellix-chart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const auto lut = writeIdentityLut();
    std::vector<Rgb> chart;
    for (const Rgb& bar : kChart)
        chart.insert(chart.end(), {bar, bar});
    ASSERT_TRUE(session.launchPlayer(kName));
    int loads = 0;
    for (const ChartRoute& route : chartRoutes()) {
        SCOPED_TRACE(route.label);
        const auto clip = makeChart(root, route);
        if (clip.empty()) {
            ADD_FAILURE() << "ffmpeg cannot make the chart";
            continue;
        }
        const QString path = QString::fromStdString(clip.string());
        const QVariantMap withLut{{QStringLiteral("colorTransformer"), QString::fromStdString(lut.string())}};
        for (const QVariantMap& metadata : {QVariantMap{}, withLut}) {
            const char* what = metadata.isEmpty() ? "without a LUT" : "with an identity LUT";
            session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {path, metadata});
            ASSERT_TRUE(session.waitForPicture(kName, ++loads, kWaitMs)) << what;
            expectNear(waitForChart(session, 3), chart, 3, what);
        }
    }
    std::filesystem::remove_all(root);
    std::filesystem::remove(lut);
}

} // namespace
} // namespace pellix
