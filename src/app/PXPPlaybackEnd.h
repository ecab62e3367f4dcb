// The end of a clip: the next clip of a registry handed to a newly started player (this one
// quitting a second later), or, with looping on, the clip played again from its start. Keeps the
// registry of the current chain. Main thread, except the end report, which may come from any.
#pragma once

#include "base/Dictionary.h"
#include "base/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

class PXPClipLoader;
class PXPTransportController;

class PXPPlaybackEnd : public std::enable_shared_from_this<PXPPlaybackEnd> {
public:
    // `quit` ends the application.
    PXPPlaybackEnd(const PXPClipLoader& loader, PXPTransportController& transport,
                   std::function<void()> quit);

    // Observes the engine's end-of-clip notification from any player.
    void observePlaybackEnd();
    // Any thread: the decision is taken on the main thread.
    void playerReachedTheEndNotification(const Notification& notification);
    // Main thread: chains, loops or leaves playback at the end.
    void endOfClipReached();
    void rememberRegistry(const Dictionary& registry, const std::string& key);
    const std::string& keyForCurrentMultiplePlaybackEntry() const
    {
        return keyForCurrentMultiplePlaybackEntry_;
    }

private:
    void chainToNextEntry();
    void loopToStart();

    const PXPClipLoader& loader_;
    PXPTransportController& transport_;
    std::function<void()> quit_;
    Subscription playbackEndObserver_;
    std::optional<Dictionary> multipleFilePlaybackRegistry_;
    std::string keyForCurrentMultiplePlaybackEntry_;
    bool chainingStarted_ = false;
};

} // namespace pellix
