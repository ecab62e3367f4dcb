// Every sound file of a load heard at its place for the whole of its play, on each road a clip with
// separate sound files takes: the main window (a P2 card's channel files; a QuickTime clip, whose
// picture the platform plays, with a sound file beside it), the media window's frame player (a
// Matroska clip) and its platform window (a QuickTime clip), each with an AAC file, a WAV file or
// none. The clip's own sound is 440 Hz, the file beside it 1 kHz, each one mono track; each must
// sound in every half second of three seconds of play, on its side (the clip's left and the file's
// right, a lone track centred); a half second in which nothing sounds (the whole load paused for
// buffering) is not counted as play. PELLIX_SOUND_ROUTE_RUNS sets how often each row is played
// (2), PELLIX_SOUND_ROUTE_ROWS which rows (names containing any of its |-separated parts).
#include "AppFixtureClips.h"
#include "P2CardFixture.h"
#include "ParentCardFolder.h"
#include "PlayerSession.h"

#include "formats/FormatFixtures.h"
#include "playback/audio/MonitorRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pellix {
namespace {

using test::AppClip;
using test::pathText;
using test::PlayerSession;

const QString kName = QStringLiteral("sound routes");
constexpr int kWaitMs = 20000;
constexpr double kClipHz = 440;
constexpr double kFileHz = 1000;
// The fixtures' tones are 0.125 full scale.
constexpr double kHeard = 0.05;
constexpr double kWindowSeconds = 0.5;
constexpr int kWindows = 6;

enum class Window { Main, MediaFrame, MediaPlatform };
enum class Place { Left, Right, Centre };

const char* nameOf(Place place)
{
    return place == Place::Left ? "left" : place == Place::Right ? "right" : "centre";
}

struct Tone {
    double hz;
    Place place;
};

struct Row {
    std::string name;
    Window window;
    QString clip;
    QVariantMap metadata; // main window: as the parent sends it, with the sound files
    QStringList audio;    // media window
    std::vector<Tone> tones;
};

int runsPerRow()
{
    const char* runs = std::getenv("PELLIX_SOUND_ROUTE_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 2;
}

bool rowChosen(const std::string& name)
{
    const char* chosen = std::getenv("PELLIX_SOUND_ROUTE_ROWS");
    if (!chosen || !*chosen)
        return true;
    std::stringstream words(chosen);
    for (std::string word; std::getline(words, word, '|');)
        if (!word.empty() && name.find(word) != std::string::npos)
            return true;
    return false;
}

// The loudest any of the tones is on either side.
double loudest(const test::StereoSound& window, const std::vector<Tone>& tones)
{
    double most = 0;
    for (const Tone& tone : tones)
        most = std::max({most, test::toneAmplitudeNear(window.left, tone.hz),
                         test::toneAmplitudeNear(window.right, tone.hz)});
    return most;
}

// Where a tone stands in one window of play; empty when it is heard there as it should, at least
// half as loud as the loudest tone (the load's files pause together, a pause cutting into the
// window weakens all of them alike).
std::string misplaced(const test::StereoSound& window, const Tone& tone, double heard)
{
    const double left = test::toneAmplitudeNear(window.left, tone.hz);
    const double right = test::toneAmplitudeNear(window.right, tone.hz);
    bool good = false;
    switch (tone.place) {
    case Place::Left:
        good = left > heard && right < left / 100;
        break;
    case Place::Right:
        good = right > heard && left < right / 100;
        break;
    case Place::Centre:
        good = left > heard && right > heard && std::abs(left - right) < 0.1 * std::max(left, right);
        break;
    }
    if (good)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "L %.3f R %.3f", left, right);
    return text;
}

// The faults of kWindows windows of play: for each tone, the windows it was missing from or out
// of its place. A window in which none of the load sounds (the whole load paused for buffering,
// as a busy machine may) is no play: another is recorded instead, up to as many again.
std::vector<std::string> recordPlay(test::MonitorRecorder& recorder, const std::vector<Tone>& tones)
{
    std::vector<std::string> faults(tones.size());
    int played = 0;
    for (int w = 0; w < 2 * kWindows && played < kWindows; ++w) {
        const auto window = test::splitSides(recorder.record(kWindowSeconds));
        const double most = loudest(window, tones);
        if (most < kHeard)
            continue;
        ++played;
        for (size_t t = 0; t < tones.size(); ++t)
            if (const std::string wrong = misplaced(window, tones[t], most / 2); !wrong.empty())
                faults[t] += " window " + std::to_string(w) + ": " + wrong + ";";
    }
    if (played < kWindows)
        for (auto& fault : faults)
            fault += " only " + std::to_string(played) + " windows of play;";
    return faults;
}

// Records until one of the tones sounds (10 s at most): play has begun.
bool awaitSound(test::MonitorRecorder& recorder, const std::vector<Tone>& tones)
{
    recorder.restart();
    for (int chunk = 0; chunk < 40; ++chunk) {
        const auto sound = test::splitSides(recorder.record(0.25));
        if (loudest(sound, tones) > kHeard)
            return true;
    }
    return false;
}

bool startMain(PlayerSession& session, const Row& row)
{
    const qulonglong before = session.state(kName, false).value(QStringLiteral("loads")).toULongLong();
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {row.clip, row.metadata});
    return session.waitForState(
            kName,
            [before](const QVariantMap& s) {
                return s.value(QStringLiteral("loads")).toULongLong() > before;
            },
            kWaitMs);
}

bool startMedia(PlayerSession& session, const Row& row)
{
    const QString player =
            row.window == Window::MediaFrame ? QStringLiteral("frame") : QStringLiteral("platform");
    const QDBusMessage reply = session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                                            {QStringLiteral("file://") + row.clip, row.audio,
                                             QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    const bool loaded = session.waitForState(
            kName,
            [&player](const QVariantMap& s) {
                return s.value(QStringLiteral("mediaLoaded")).toBool() &&
                       s.value(QStringLiteral("mediaPlayer")).toString() == player;
            },
            kWaitMs);
    return loaded && session.perform(kName, QStringLiteral("mediaPlayPause"));
}

// Pauses the row's player, so that nothing of it sounds in the next row.
void stop(PlayerSession& session, const Row& row)
{
    const QVariantMap state = session.state(kName, false);
    if (row.window == Window::Main) {
        if (state.value(QStringLiteral("playRequested")).toBool() ||
            !state.value(QStringLiteral("paused")).toBool())
            session.perform(kName, QStringLiteral("playPause"));
        session.waitForState(
                kName, [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); }, 5000);
        return;
    }
    if (!state.value(QStringLiteral("mediaPaused")).toBool())
        session.perform(kName, QStringLiteral("mediaPlayPause"));
    session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("mediaPaused")).toBool(); },
            5000);
}

// One load of the row played: the faults of each tone (all empty when every one was heard
// throughout at its place).
std::vector<std::string> playOnce(PlayerSession& session, QProcess& player, test::MonitorRecorder& recorder,
                                  const Row& row)
{
    std::vector<std::string> faults(row.tones.size());
    const bool started = row.window == Window::Main ? startMain(session, row) : startMedia(session, row);
    if (!started) {
        const bool exited = player.state() == QProcess::NotRunning || player.waitForFinished(100);
        faults.assign(row.tones.size(),
                      exited ? " the player has ended (exit status " + std::to_string(player.exitCode()) + ")"
                             : " the load did not play");
    } else if (!awaitSound(recorder, row.tones)) {
        faults.assign(row.tones.size(), " nothing sounded within 10 s of play");
    } else {
        faults = recordPlay(recorder, row.tones);
    }
    stop(session, row);
    return faults;
}

// The rows the fixtures could be made for; `missing` names the fixtures ffmpeg could not make.
std::vector<Row> makeRows(std::string& missing)
{
    const auto mov = test::appClip(AppClip::MonoTone);
    const auto mkv = test::appClip(AppClip::MonoToneMkv);
    const auto wav = test::appClip(AppClip::KiloHertzWav);
    const auto m4a = test::appClip(AppClip::KiloHertzM4a);
    const auto card = test::scratchFolder("sound-routes") / "card";
    const bool cardMade = test::makeP2Card(card, {int(kClipHz), int(kFileHz)});
    if (!mov || !mkv || !wav || !m4a || !cardMade) {
        missing = "ffmpeg cannot make the clips here";
        return {};
    }
    QString error;
    const auto cardClip = ParentCardFolder::choose(pathText(card), {}, error);
    const auto movFacts = ParentCardFolder::recognise(pathText(*mov));
    if (!cardClip || !movFacts) {
        missing = "the stand-in parent does not recognise the clips: " + error.toStdString();
        return {};
    }
    const struct {
        const char* name;
        std::optional<std::filesystem::path> file;
    } externals[] = {{"AAC .m4a", m4a}, {"WAV", wav}, {"no sound file", std::nullopt}};
    std::vector<Row> rows;
    rows.push_back({"main window, P2 card channel files",
                    Window::Main,
                    cardClip->path,
                    cardClip->metadata,
                    {},
                    {{kClipHz, Place::Left}, {kFileHz, Place::Right}}});
    for (const auto& external : externals) {
        const QStringList audio = external.file ? QStringList{pathText(*external.file)} : QStringList{};
        // Mono tracks go left and right by turns across the load's files, whoever plays each
        // file; a load of one channel is centred.
        std::vector<Tone> tones{{kClipHz, external.file ? Place::Left : Place::Centre}};
        if (external.file)
            tones.push_back({kFileHz, Place::Right});
        QVariantMap metadata = movFacts->metadata;
        metadata.insert(QStringLiteral("audioURLs"), audio);
        rows.push_back({std::string("main window, QuickTime clip, ") + external.name,
                        Window::Main,
                        pathText(*mov),
                        metadata,
                        {},
                        tones});
        rows.push_back({std::string("media window, Matroska clip, ") + external.name,
                        Window::MediaFrame,
                        pathText(*mkv),
                        {},
                        audio,
                        tones});
        rows.push_back({std::string("platform window, QuickTime clip, ") + external.name,
                        Window::MediaPlatform,
                        pathText(*mov),
                        {},
                        audio,
                        tones});
    }
    std::erase_if(rows, [](const Row& row) { return !rowChosen(row.name); });
    return rows;
}

// What a row's plays came to: how often each tone was heard throughout, and the first faults.
struct Tally {
    int runs = 0;
    int allHeard = 0;
    std::vector<int> heard;
    std::vector<std::string> faults;
};

std::string summary(const Row& row, const Tally& tally)
{
    std::string text = row.name + ": all heard in " + std::to_string(tally.allHeard) + " of " +
                       std::to_string(tally.runs);
    for (size_t t = 0; t < row.tones.size(); ++t)
        text += "; " + std::to_string(int(row.tones[t].hz)) + " Hz (" + nameOf(row.tones[t].place) + ") " +
                std::to_string(tally.heard[t]) + " of " + std::to_string(tally.runs);
    return text;
}

TEST(ExternalSoundRoutes, EveryFileIsHeardThroughoutAtItsPlace)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    std::string missing;
    const std::vector<Row> rows = makeRows(missing);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    QProcess* player = session.launchPlayer(kName);
    ASSERT_TRUE(player);
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    const int runs = runsPerRow();
    std::vector<Tally> tallies(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        Tally& tally = tallies[r];
        tally.heard.assign(row.tones.size(), 0);
        for (int run = 0; run < runs; ++run) {
            const auto faults = playOnce(session, *player, *recorder, row);
            ++tally.runs;
            bool all = true;
            for (size_t t = 0; t < faults.size(); ++t) {
                if (faults[t].empty()) {
                    ++tally.heard[t];
                    continue;
                }
                all = false;
                if (tally.faults.size() < 3)
                    tally.faults.push_back("run " + std::to_string(run + 1) + ", " +
                                           std::to_string(int(row.tones[t].hz)) + " Hz (" +
                                           nameOf(row.tones[t].place) + "):" + faults[t]);
            }
            tally.allHeard += all ? 1 : 0;
        }
        std::printf("[sound route] %s\n", summary(row, tally).c_str());
        std::fflush(stdout);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string faults;
        for (const auto& fault : tallies[r].faults)
            faults += "\n  " + fault;
        EXPECT_EQ(tallies[r].allHeard, tallies[r].runs) << summary(rows[r], tallies[r]) << faults;
    }
}

} // namespace
} // namespace pellix
