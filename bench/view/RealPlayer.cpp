/*
 * Launches the player in a session of its own and addresses it there by one fixed name for loads,
 * actions and state, while its memory and CPU figures are read from the kernel by process id.
 * runBesideMpv gives each iteration a new player and hands over to mpv only after that object is
 * gone, both on the same private screen.
 */
#include "RealPlayer.h"

#include "PrivateScreen.h"
#include "ViewBenchmark.h"

#include <fstream>
#include <string>

namespace pellix::bench {

namespace {

const QString kName = QStringLiteral("view benchmark");

} // namespace

RealPlayer::RealPlayer()
{
    // When the session is unavailable or not ready, nothing is launched and player_ stays null,
    // which is what ready() reports.
    if (test::PlayerSession::unavailableReason().isEmpty() && session_.ready()) {
        player_ = session_.launchPlayer(kName);
    }
}

bool RealPlayer::load(const std::filesystem::path& clip, int loads)
{
    send(clip);
    return session_.waitForPicture(kName, loads, 120000);
}

void RealPlayer::send(const std::filesystem::path& clip)
{
    session_.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                  {QString::fromStdString(clip.string()), QVariantMap()});
}

void RealPlayer::resetPeakResidentMemory() const
{
    if (player_) {
        // Writing 5 to clear_refs sets VmHWM back to the current resident size, so a later
        // figures() call tells the peak since here.
        std::ofstream("/proc/" + std::to_string(player_->processId()) + "/clear_refs") << "5";
    }
}

QVariantMap RealPlayer::state()
{
    return session_.state(kName, false);
}

bool RealPlayer::perform(const QString& control, double value)
{
    return session_.perform(kName, control, value);
}

ProcessFigures RealPlayer::figures() const
{
    return player_ ? figuresOfProcess(pid_t(player_->processId())) : ProcessFigures{};
}

void runBesideMpv(benchmark::State& state, const std::optional<std::filesystem::path>& clip,
                  const std::function<bool(RealPlayer&, const std::filesystem::path&)>& playerPart,
                  const std::function<void(const std::filesystem::path&)>& mpvPart,
                  std::optional<ScreenSize> screenSize)
{
    const ScreenSize size = screenSize.value_or(ScreenSize{kScreenWidth, kScreenHeight});
    // The screen comes before the player and mpv, and outlives both, because they find it through
    // DISPLAY.
    const PrivateScreen screen(size.width, size.height);
    if (!clip || !screen.ready()) {
        state.SkipWithError("no clip or no screen");
        return;
    }
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        {
            // The inner scope destroys the player before mpv's part begins.
            RealPlayer player;
            if (!player.ready() || !playerPart(player, *clip)) {
                state.SkipWithError("the player did not start or did not show the clip");
                return;
            }
        }
        mpvPart(*clip);
        // The mean of the load before and after both parts: 2.0 and 3.0 give 2.5.
        state.counters["load1"] = (loadBefore + loadAverage()) / 2;
    }
}

qulonglong paintedFrames(const QVariantMap& state)
{
    // A state without this key gives 0, as an empty QVariant converts to it; the two sizes below
    // behave alike.
    return state.value(QStringLiteral("paintedFrames")).toULongLong();
}

int viewWidth(const QVariantMap& state)
{
    return state.value(QStringLiteral("videoWidth")).toInt();
}

int viewHeight(const QVariantMap& state)
{
    return state.value(QStringLiteral("videoHeight")).toInt();
}

} // namespace pellix::bench
