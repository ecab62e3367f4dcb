// CinemaDNG and ARRIRAW frame folders loaded into the real player without the parent's facts:
// recognised, played with the ".wav" beside the frames, turned as the frames say, their frames
// shown in order through steps and jumps, and a broken frame costs a log line, not the clip.
#include "HomeFolder.h"
#include "PlayerSession.h"

#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/DNGFixtures.h"
#include "support/ImageSequenceFixtures.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace pellix {
namespace {

using test::HomeFolder;
using test::PlayerSession;

const QString kName = QStringLiteral("raw folder test");
constexpr int kWaitMs = 20000;
constexpr int kFrames = 30; // the fixtures' flat level rises with the index for 30 frames
constexpr int kArriRoute = 0;
constexpr int kDNGRoute = 1;

QString text(const QVariantMap& state)
{
    return state.value(QStringLiteral("timeText")).toString();
}

bool addSound(const std::filesystem::path& folder)
{
    return test::runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:a",
                            "pcm_s16le", (folder / "sound.wav").string()});
}

// Loads the folder with only a time display choice (timecode) and waits for its first picture.
QVariantMap loadAndShow(PlayerSession& session, const std::filesystem::path& folder, int loads)
{
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(folder.string()),
                  QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}});
    EXPECT_TRUE(session.waitForPicture(kName, loads, kWaitMs)) << folder;
    return session.state(kName);
}

void pause(PlayerSession& session)
{
    if (!session.state(kName).value(QStringLiteral("paused")).toBool()) {
        ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    }
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); }, kWaitMs));
}

// Performs the control (with its value), then waits until the time display shows the timecode.
void expectAfter(PlayerSession& session, const char* control, const QString& timecode, double value = 0)
{
    ASSERT_TRUE(session.perform(kName, QLatin1String(control), value));
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return text(s) == timecode; }, kWaitMs, &state))
            << control << ": " << text(state).toStdString();
}

// The frame on screen, saved by the player's snapshot action. Right after a jump the frame
// may still be on its way ("Snapshot Failed ... try again"): then it is asked again.
QImage snapshot(PlayerSession& session, const HomeFolder& home)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QStringList before = home.pictures(QStringLiteral("Desktop"));
        const int alerts = session.state(kName).value(QStringLiteral("alerts")).toStringList().size();
        EXPECT_TRUE(session.perform(kName, QStringLiteral("snapshot")));
        for (int i = 0; i < 400; ++i) { // up to 20 s on a busy machine
            for (const QString& name : home.pictures(QStringLiteral("Desktop")))
                if (!before.contains(name))
                    return QImage(home.path() + QStringLiteral("/Desktop/") + name);
            if (session.state(kName).value(QStringLiteral("alerts")).toStringList().size() > alerts)
                break;
            QThread::msleep(50);
        }
        QThread::msleep(200);
    }
    ADD_FAILURE()
            << "no snapshot; alerts "
            << session.state(kName).value(QStringLiteral("alerts")).toStringList().join(',').toStdString();
    return {};
}

// Mean grey of one quarter: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
double quarterGrey(const QImage& image, int quarter)
{
    const int w = image.width() / 2, h = image.height() / 2;
    const int x0 = (quarter % 2) * w, y0 = (quarter / 2) * h;
    double sum = 0;
    for (int y = y0 + h / 4; y < y0 + h * 3 / 4; ++y)
        for (int x = x0 + w / 4; x < x0 + w * 3 / 4; ++x)
            sum += qGray(image.pixel(x, y));
    return sum / std::max(1, (w / 2) * (h / 2));
}

int brightestQuarter(const QImage& image)
{
    int best = 0;
    for (int q = 1; q < 4; ++q)
        if (quarterGrey(image, q) > quarterGrey(image, best))
            best = q;
    return best;
}

// The flat field's grey (the quarter opposite the stored block), which rises with the frame index.
double flatGrey(const QImage& image, int blockQuarter)
{
    return quarterGrey(image, 3 - blockQuarter);
}

// Frames in order: steps and jumps land on their frame, whose picture is that frame's.
void expectFramesInOrder(PlayerSession& session, const HomeFolder& home)
{
    pause(session);
    expectAfter(session, "firstFrame", QStringLiteral("00:00:00:00"));
    const double first = flatGrey(snapshot(session, home), 0);
    expectAfter(session, "stepForward", QStringLiteral("00:00:00:01"));
    const double second = flatGrey(snapshot(session, home), 0);
    expectAfter(session, "stepForward", QStringLiteral("00:00:00:02"));
    const double third = flatGrey(snapshot(session, home), 0);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Ten frames before the end: frame 20; one back is frame 19.
    expectAfter(session, "lastFrame", QStringLiteral("00:00:00:20"));
    const double twentieth = flatGrey(snapshot(session, home), 0);
    expectAfter(session, "stepBack", QStringLiteral("00:00:00:19"));
    const double nineteenth = flatGrey(snapshot(session, home), 0);
    EXPECT_LT(third, nineteenth);
    EXPECT_LT(nineteenth, twentieth);
    session.perform(kName, QStringLiteral("scrubPress"), 0.41);
    expectAfter(session, "scrubRelease", QStringLiteral("00:00:00:10"), 0.41);
    const double tenth = flatGrey(snapshot(session, home), 0);
    EXPECT_LT(third, tenth);
    EXPECT_LT(tenth, nineteenth);
}

// Each kind of folder is found by the player's own recognition and plays with its sound.
TEST(RawFrameFolder, DNGAndARRIRAWFoldersPlayInOrderWithTheirSound)
{
    const struct {
        const char* what;
        std::filesystem::path (*make)();
        int route;
    } kinds[] = {{"CinemaDNG",
                  [] {
                      test::DNGFrameRecipe recipe;
                      recipe.width = 96;
                      recipe.height = 64;
                      return test::makeDNGFolder("D001", kFrames, recipe);
                  },
                  kDNGRoute},
                 {"ARRIRAW",
                  [] {
                      return test::makeARRIFolder("A001", kFrames, {96, 64, 0});
                  },
                  kArriRoute}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        PELLIX_REQUIRE_PLAYER_SESSION(session);
        HomeFolder home(QDir::temp().filePath(QStringLiteral("pellix-raw-home-%1").arg(::getpid())));
        const auto folder = kind.make();
        PELLIX_REQUIRE_FFMPEG(addSound(folder));
        ASSERT_TRUE(session.launchPlayer(kName));
        const QVariantMap state = loadAndShow(session, folder, 1);
        EXPECT_EQ(state.value(QStringLiteral("route")).toInt(), kind.route);
        EXPECT_TRUE(state.value(QStringLiteral("alerts")).toStringList().isEmpty());
        EXPECT_NEAR(state.value(QStringLiteral("duration")).toDouble(), kFrames / 25.0, 1e-6);
        EXPECT_EQ(state.value(QStringLiteral("audioPlayers")).toInt(), 1);
        expectFramesInOrder(session, home);
    }
}

// Strips and tiles, colour filter and linear frames: each is shown turned as its orientation says.
TEST(RawFrameFolder, DNGFramesAreShownTurnedAsTheirOrientationSays)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    HomeFolder home(QDir::temp().filePath(QStringLiteral("pellix-turn-home-%1").arg(::getpid())));
    const struct {
        test::DNGLayout layout;
        bool tiled;
        uint16_t orientation;
        int width, height, blockQuarter;
    } cases[] = {{test::DNGLayout::CFA, false, 1, 96, 64, 0},
                 {test::DNGLayout::LinearRaw, true, 6, 64, 96, 1},
                 {test::DNGLayout::CFA, true, 8, 64, 96, 2},
                 {test::DNGLayout::LinearRaw, false, 3, 96, 64, 3}};
    ASSERT_TRUE(session.launchPlayer(kName));
    int loads = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "orientation " << c.orientation << (c.tiled ? " tiles" : " strips"));
        test::DNGFrameRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.layout = c.layout;
        recipe.tiled = c.tiled;
        recipe.orientation = c.orientation;
        const auto folder = test::makeDNGFolder("T00" + std::to_string(++loads), 3, recipe);
        loadAndShow(session, folder, loads);
        pause(session);
        const QImage image = snapshot(session, home);
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(brightestQuarter(image), c.blockQuarter);
    }
}

// A LUT is not applied to raw frames: a CinemaDNG folder shows the picture it shows without
// one, and every load with a LUT says so in one log line naming the folder.
TEST(RawFrameFolder, ALutOnADNGFolderLeavesItsPictureAndIsSaidOncePerLoad)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    test::DNGFrameRecipe recipe;
    recipe.width = 96;
    recipe.height = 64;
    const auto folder = test::makeDNGFolder("L001", kFrames, recipe);
    const auto lut = folder.parent_path() / "pellix-raw-invert.cube";
    std::ofstream(lut) << "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";
    QProcess* player = session.launchPlayer(kName, true);
    ASSERT_TRUE(player);
    int loads = 0;
    const auto firstPicture = [&](bool withLut) {
        QVariantMap metadata{{QStringLiteral("timeDisplayKey"), qlonglong{4}}};
        if (withLut)
            metadata.insert(QStringLiteral("colorTransformer"), QString::fromStdString(lut.string()));
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                     {QString::fromStdString(folder.string()), metadata});
        EXPECT_TRUE(session.waitForPicture(kName, ++loads, kWaitMs));
        pause(session);
        expectAfter(session, "firstFrame", QStringLiteral("00:00:00:00"));
        QThread::msleep(800);
        return session.state(kName).value(QStringLiteral("pictureChecksum")).toULongLong();
    };
    const qulonglong withLut = firstPicture(true);
    EXPECT_EQ(firstPicture(false), withLut);
    EXPECT_EQ(firstPicture(true), withLut);
    const QString said = QString::fromStdString(folder.string() + ": a LUT is not applied to raw frames");
    QString log;
    for (int wait = 0; wait < 50 && log.count(said) < 2; ++wait)
        log += PlayerSession::readLog(*player, said, 100);
    QThread::msleep(300);
    log += PlayerSession::readLog(*player);
    EXPECT_EQ(log.count(said), 2) << log.toStdString();
}

// Truncated and junk frames are skipped with one log line each; the frames around them play.
TEST(RawFrameFolder, BrokenFramesAreSkippedWithALogLine)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const std::filesystem::path folders[] = {test::makeDNGFolder("B001", kFrames),
                                             test::makeARRIFolder("B002", kFrames)};
    QProcess* player = session.launchPlayer(kName, true);
    ASSERT_TRUE(player);
    int loads = 0;
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        std::vector<std::filesystem::path> frames;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            frames.push_back(entry.path());
        std::sort(frames.begin(), frames.end());
        std::filesystem::resize_file(frames[5], std::filesystem::file_size(frames[5]) / 3);
        std::ofstream(frames[8], std::ios::trunc) << "junk, not a frame";
        loadAndShow(session, folder, ++loads);
        QVariantMap state;
        // Played past the broken frames to the end, where it stops.
        EXPECT_TRUE(session.waitForState(
                kName,
                [](const QVariantMap& s) {
                    return s.value(QStringLiteral("paused")).toBool() &&
                           text(s) == QStringLiteral("00:00:01:04");
                },
                kWaitMs, &state))
                << text(state).toStdString();
        const QString log = PlayerSession::readLog(*player, QString::fromStdString(frames[8].string()), 5000);
        for (const int broken : {5, 8})
            EXPECT_EQ(log.count(QString::fromStdString(frames[size_t(broken)].string())), 1)
                    << log.toStdString();
    }
}

} // namespace
} // namespace pellix
