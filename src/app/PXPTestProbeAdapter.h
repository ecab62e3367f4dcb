// The test probe's view of the running player (only made when PELLIX_TEST_PROBE=1): the state
// the windows show, read from the classes that own it, and the controls a test may use.
#pragma once

#include <QString>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>

namespace pellix {

class PXPClipLoader;
class PXPMediaPlayers;
class PXPPlaybackEnd;
class PXPPlaybackWindows;
class PXPTestProbe;
class PXPTimeDisplayController;
class PXPTransportController;

class PXPTestProbeAdapter {
public:
    struct Parts {
        PXPPlaybackWindows& windows;
        const PXPClipLoader& loader;
        PXPTransportController& transport;
        const PXPTimeDisplayController& timeDisplay;
        const PXPPlaybackEnd& end;
        const bool& published;
        // The application's own media players; null when there are none.
        PXPMediaPlayers* mediaPlayers = nullptr;
    };
    using OpenAction = std::function<void(const std::filesystem::path&)>;

    PXPTestProbeAdapter(Parts parts, OpenAction open, std::function<void()> snapshot);

    // A probe answering with this adapter's state and controls.
    std::unique_ptr<PXPTestProbe> makeProbe();
    // Without the picture, the fields read back from the screen ("picture...") are left out.
    QVariantMap state(bool withPicture = true) const;
    // False for a control it does not know.
    bool perform(const QString& control, double value);

private:
    void addPlayerState(QVariantMap& state) const;
    void addWindowsState(QVariantMap& state) const;
    bool performWindowsControl(const QString& control, double value);

    Parts parts_;
    OpenAction open_;
    std::function<void()> snapshot_;
};

} // namespace pellix
