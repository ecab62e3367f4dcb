// How often one load of the real player opens its clip: recognising a clip that came without its
// facts opens it no more often than a load that brought them.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "formats/FormatFixtures.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("clip opens");
constexpr int kWaitMs = 20000;
// Recognition (shared with the clip's asset), the video reader and the audio reader.
constexpr int kMostOpensOfALoad = 3;

TEST(PlayerClipOpens, ALoadOpensItsClipAtMostThreeTimesWithOrWithoutItsFacts)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto mp4 = test::fixture(test::Fixture::MP4);
    const auto mxf = test::appClip(test::AppClip::TimecodeMxf);
    if (mp4.empty() || !mxf)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    const QVariantMap facts{{QStringLiteral("Frame Rate"), QStringLiteral("25")},
                            {QStringLiteral("Start Timecode"), QStringLiteral("00:00:00:00")}};
    const struct {
        const char* label;
        std::filesystem::path clip;
        QVariantMap metadata;
    } cases[] = {
            {"MP4 without its facts", mp4, {}},
            {"MP4 with its facts", mp4, facts},
            {"MXF without its facts", *mxf, {}},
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
    }
}

} // namespace
} // namespace pellix
