// Colour on screen, end to end: bars coded with either matrix come out as the colours they were
// made from, and an identity LUT leaves them where they are.
#include "PlayerSession.h"

#include "support/RunFFmpeg.h"

#include <QDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("colour test");
constexpr int kWaitMs = 20000;

struct Rgb {
    int r, g, b;
};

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
    std::vector<Rgb> colours;
    QVariantMap state;
    session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("pictureColors")).toStringList().size() == 8;
            },
            kWaitMs, &state);
    for (const QString& text : state.value(QStringLiteral("pictureColors")).toStringList()) {
        const QStringList parts = text.split(QLatin1Char(','));
        colours.push_back({parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()});
    }
    return colours;
}

void expectNear(const std::vector<Rgb>& shown, const std::vector<Rgb>& wanted, int tolerance,
                const char* what)
{
    ASSERT_EQ(shown.size(), wanted.size()) << what;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].r, wanted[i].r, tolerance) << what << ", bar " << i;
        EXPECT_NEAR(shown[i].g, wanted[i].g, tolerance) << what << ", bar " << i;
        EXPECT_NEAR(shown[i].b, wanted[i].b, tolerance) << what << ", bar " << i;
    }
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

} // namespace
} // namespace pellix
