// The real player (pellix2-player) driven as its parent drives it, on a private session bus with
// its test probe on: a load over the bus, then its state read over the bus while it plays.
#pragma once

#include "PlayerSession.h"
#include "ProcessFigures.h"

#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace pellix::bench {

class RealPlayer {
public:
    // Starts the player; ready() is false when that failed.
    RealPlayer();

    bool ready() const { return player_ != nullptr; }
    // Sends the clip as a parent does (the player recognises it itself) and waits for the picture
    // of the `loads`th load; false when it did not come within two minutes.
    bool load(const std::filesystem::path& clip, int loads = 1);
    // Sends the clip without waiting.
    void send(const std::filesystem::path& clip);
    // Forgets the player's peak resident size so far (the kernel's VmHWM).
    void resetPeakResidentMemory() const;
    // The state less the picture read back from the screen: polling it leaves the player's
    // drawing alone (a read-back draws the picture a second time on the GUI thread).
    QVariantMap state();
    bool perform(const QString& control, double value = 0);
    ProcessFigures figures() const;

private:
    test::PlayerSession session_;
    QProcess* player_ = nullptr;
};

// One run of a benchmark beside mpv: the player's part on a started player, then mpv's part, with
// the load average over both, on a private screen (of the benchmarks' size unless given). The
// benchmark is skipped without the clip, the screen or the player, and when the player's part
// answers false.
struct ScreenSize {
    int width;
    int height;
};
void runBesideMpv(benchmark::State& state, const std::optional<std::filesystem::path>& clip,
                  const std::function<bool(RealPlayer&, const std::filesystem::path&)>& playerPart,
                  const std::function<void(const std::filesystem::path&)>& mpvPart,
                  std::optional<ScreenSize> screenSize = std::nullopt);

// The frames the player has painted so far; the view's size.
qulonglong paintedFrames(const QVariantMap& state);
int viewWidth(const QVariantMap& state);
int viewHeight(const QVariantMap& state);

} // namespace pellix::bench
