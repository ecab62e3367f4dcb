// How often one load of the real player opens its clip: recognising a clip that came without its
// facts opens it no more often than a load that brought them, and a LUT (which takes a QuickTime
// movie from the platform player to the platform reader) no more often than none.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "formats/FormatFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("clip opens");
constexpr int kWaitMs = 20000;
// Recognition (shared with the clip's asset), the video reader and the audio reader.
constexpr int kMostOpensOfALoad = 3;

TEST(PlayerClipOpens, ALoadOpensItsClipAtMostThreeTimesWithOrWithoutItsFactsOrALut)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto mp4 = test::fixture(test::Fixture::MP4);
    const auto mxf = test::appClip(test::AppClip::TimecodeMxf);
    const auto mov = test::appClip(test::AppClip::TimecodeMov);
    if (mp4.empty() || !mxf || !mov)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    const QVariantMap facts{{QStringLiteral("Frame Rate"), QStringLiteral("25")},
                            {QStringLiteral("Start Timecode"), QStringLiteral("00:00:00:00")}};
    const std::filesystem::path lut =
            QDir::temp().filePath(QStringLiteral("pellix-opens-%1.cube").arg(::getpid())).toStdString();
    std::ofstream(lut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const QVariantMap withLut{{QStringLiteral("colorTransformer"), QString::fromStdString(lut.string())}};
    constexpr int kAnyRoute = -1;
    const struct {
        const char* label;
        std::filesystem::path clip;
        QVariantMap metadata;
        int route; // the test probe's number of the reader family
    } cases[] = {
            {"MP4 without its facts", mp4, {}, kAnyRoute},
            {"MP4 with its facts", mp4, facts, kAnyRoute},
            {"MP4 with a LUT", mp4, withLut, kAnyRoute},
            {"MXF without its facts", *mxf, {}, 6},
            {"MXF with a LUT", *mxf, withLut, 6},
            {"QuickTime movie (the platform player)", *mov, {}, 6},
            {"QuickTime movie with a LUT (the platform reader)", *mov, withLut, 5},
    };
    ASSERT_TRUE(session.launchPlayer(kName));
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                     {QString::fromStdString(c.clip.string()), c.metadata});
        ASSERT_TRUE(session.waitForPicture(kName, ++loads, kWaitMs));
        // Every track's reader has opened the clip once its sound plays.
        QVariantMap state;
        ASSERT_TRUE(session.waitForState(
                kName,
                [](const QVariantMap& s) { return s.value(QStringLiteral("audioPlayers")).toInt() > 0; },
                kWaitMs, &state));
        const int opens = state.value(QStringLiteral("clipOpens")).toInt();
        EXPECT_GT(opens, 0) << "the opens of the clip were not counted";
        EXPECT_LE(opens, kMostOpensOfALoad);
        if (c.route != kAnyRoute) {
            EXPECT_EQ(state.value(QStringLiteral("route")).toInt(), c.route);
        }
    }
    std::filesystem::remove(lut);
}

} // namespace
} // namespace pellix
