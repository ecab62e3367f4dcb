// The time from a load's first picture to moving play, in the real player as a parent loads it
// (it plays by itself) and beside mpv where mpv reads the clip: 2.8K (2880 x 1620) CinemaDNG
// folders of 16 and 12 bits and an ARRIRAW folder, each with its sidecar (24 fps) and a WAV, and
// H.264 clips (1080p50 without sound; AVC-Intra MXF with four PCM tracks). Counters, from the
// first picture on the screen: the clock starting (ms), the picture moving on (the second frame
// on screen, ms), the time the next 23 frames took once it moved (ms; 958 at 24 fps), and how
// many of the first 24 frames play passed over without showing them; and the width of the pictures
// played (a raw folder's half size where the view is at most half as wide).
#include "../BenchClips.h"
#include "MpvPlayback.h"
#include "RealPlayer.h"
#include "ViewBenchmark.h"

#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/DNGFixtures.h"
#include "support/ImageSequenceFixtures.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace pellix {
namespace {

using bench::Clip;

constexpr uint32_t kRawWidth = 2880;
constexpr uint32_t kRawHeight = 1620;
constexpr int kRawFrames = 72; // three seconds at the sidecar's 24 fps
constexpr int kFirstFrames = 24;

enum class StartClip { Dng16, Dng12, Arriraw, H264, AvcIntraMxf };

const char* labelOf(StartClip kind)
{
    switch (kind) {
    case StartClip::Dng16:
        return "cinemadng_2.8k_16bit";
    case StartClip::Dng12:
        return "cinemadng_2.8k_12bit";
    case StartClip::Arriraw:
        return "arriraw_2.8k";
    case StartClip::H264:
        return "1080p50_h264";
    case StartClip::AvcIntraMxf:
        return "1080_avc_intra_mxf_4pcm";
    }
    return "";
}

// The sidecar a camera writes beside its frames (24 fps) and three seconds of tone as the WAV.
bool addSidecarAndSound(const std::filesystem::path& folder)
{
    std::ofstream(folder / (folder.filename().string() + ".XML"))
            << "<clip><input_rate>24</input_rate><start_tc>01:00:00:00</start_tc></clip>";
    return test::runFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:a",
                            "pcm_s16le", (folder / "sound.wav").string()});
}

std::optional<std::filesystem::path> makeRawFolder(StartClip kind)
{
    std::filesystem::path folder;
    if (kind == StartClip::Arriraw) {
        folder = test::makeARRIFolder("A001", kRawFrames, {kRawWidth, kRawHeight, 0, true});
    } else {
        test::DNGFrameRecipe recipe;
        recipe.width = kRawWidth;
        recipe.height = kRawHeight;
        recipe.bitsPerSample = kind == StartClip::Dng16 ? 16 : 12;
        recipe.barcode = true;
        folder = test::makeDNGFolder(kind == StartClip::Dng16 ? "S016" : "S012", kRawFrames, recipe);
    }
    if (!addSidecarAndSound(folder)) {
        return std::nullopt;
    }
    return folder;
}

// Made once per run of the program: the repetitions play the same folder.
std::optional<std::filesystem::path> rawFolder(StartClip kind)
{
    static std::map<StartClip, std::optional<std::filesystem::path>> made;
    if (!made.contains(kind)) {
        made[kind] = makeRawFolder(kind);
    }
    return made[kind];
}

std::optional<std::filesystem::path> clipOf(StartClip kind)
{
    switch (kind) {
    case StartClip::H264:
        return bench::benchClip(Clip::Hd50H264);
    case StartClip::AvcIntraMxf:
        return bench::benchClip(Clip::AvcIntraMxf);
    default:
        return rawFolder(kind);
    }
}

double stateNumber(const QVariantMap& state, const char* key)
{
    return state.value(QString::fromLatin1(key)).toDouble();
}

double steadyNs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
}

// Polls the player's state as fast as it answers until the test holds: the state then, or
// nothing at the deadline.
std::optional<QVariantMap> pollUntil(bench::RealPlayer& player,
                                     const std::function<bool(const QVariantMap&)>& test,
                                     int deadlineMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    for (QVariantMap state = player.state();; state = player.state()) {
        if (test(state)) {
            return state;
        }
        if (timer.elapsed() > deadlineMs) {
            return std::nullopt;
        }
    }
}

struct StartFigures {
    double toClockMs = -1;
    double toMovingMs = -1;
    double firstFramesMs = -1;
    double skipped = -1;
    double shownWidth = 0; // of the picture played
};

// Loads the clip and watches its start: the player's clock (the steady clock, as here) dates
// the first picture; the clock's start is the host time of an answer less where the clock stood
// in it; the picture's moves are dated by the answers that show them, a poll round trip late at
// most.
std::optional<StartFigures> playerStart(bench::RealPlayer& player, const std::filesystem::path& clip)
{
    player.send(clip);
    const auto shown = pollUntil(player, [](const QVariantMap& s) {
        return std::max(stateNumber(s, "loads"), stateNumber(s, "videoReadyLoads")) >= 1 &&
               stateNumber(s, "sourcePaintedFrames") >= 1 && stateNumber(s, "sourceFirstShownHostNs") > 0;
    });
    if (!shown) {
        return std::nullopt;
    }
    const double firstNs = stateNumber(*shown, "sourceFirstShownHostNs");
    StartFigures figures;
    double fps = 0;
    const auto moving = pollUntil(player, [&](const QVariantMap& s) {
        const bool playing = !s.value(QStringLiteral("paused")).toBool();
        if (playing && figures.toClockMs < 0 && stateNumber(s, "clockSeconds") > 0) {
            figures.toClockMs = (steadyNs() - stateNumber(s, "clockSeconds") * 1e9 - firstNs) / 1e6;
        }
        return stateNumber(s, "frameLocation") > 0;
    });
    if (!moving) {
        return figures;
    }
    const double movedNs = steadyNs();
    figures.toMovingMs = (movedNs - firstNs) / 1e6;
    const auto reached = pollUntil(player, [&](const QVariantMap& s) {
        fps = double(qulonglong(stateNumber(s, "videoFrameRate")) & 0xFFF);
        return fps > 0 && std::lround(stateNumber(s, "frameLocation") * fps) >= kFirstFrames;
    });
    if (!reached) {
        return figures;
    }
    figures.firstFramesMs = (steadyNs() - movedNs) / 1e6;
    // Frame 0 showed before play; every frame after it up to the one on screen was shown in
    // play unless it was passed over (or dropped by a wait for frames).
    const double frame = double(std::lround(stateNumber(*reached, "frameLocation") * fps));
    figures.skipped = frame - stateNumber(*reached, "framesShownPlaying");
    figures.shownWidth = stateNumber(*reached, "shownFrameWidth");
    return figures;
}

void BM_FirstPictureToPlay(benchmark::State& state)
{
    const auto kind = StartClip(state.range(0));
    state.SetLabel(labelOf(kind));
    const auto playerPart = [&](bench::RealPlayer& player, const std::filesystem::path& clip) {
        const auto figures = playerStart(player, clip);
        if (!figures) {
            return false;
        }
        state.counters["clock_start_ms"] = figures->toClockMs;
        state.counters["moving_ms"] = figures->toMovingMs;
        state.counters["next23_ms"] = figures->firstFramesMs;
        state.counters["skipped_of_24"] = figures->skipped;
        state.counters["shown_w"] = figures->shownWidth;
        return true;
    };
    const auto mpvPart = [&](const std::filesystem::path& clip) {
        if (kind != StartClip::H264 && kind != StartClip::AvcIntraMxf) {
            return; // mpv reads no raw folder
        }
        const bench::MpvRun mpv =
                bench::startWithMpv(clip, {bench::kViewWidth, bench::kViewHeight}, kFirstFrames);
        state.counters["mpv_played"] = mpv.ran ? 1 : 0;
        if (mpv.figures.size() >= 2) {
            state.counters["mpv_moving_ms"] = mpv.figures[0];
            state.counters["mpv_skipped_of_24"] = mpv.figures[1];
        }
    };
    // A raw folder on a screen where its view is at most half as wide as its pictures, which then
    // decode at half size (at full size 2.8K decodes slower than real time on eight cores).
    const bool raw = kind != StartClip::H264 && kind != StartClip::AvcIntraMxf;
    bench::runBesideMpv(state, clipOf(kind), playerPart, mpvPart,
                        raw ? std::optional(bench::ScreenSize{1280, 800}) : std::nullopt);
}

BENCHMARK(BM_FirstPictureToPlay)
        ->Arg(int(StartClip::Dng16))
        ->Arg(int(StartClip::Dng12))
        ->Arg(int(StartClip::Arriraw))
        ->Arg(int(StartClip::H264))
        ->Arg(int(StartClip::AvcIntraMxf))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);

} // namespace
} // namespace pellix
