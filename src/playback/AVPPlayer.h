// The common base of every player of the engine: the transport state all players share (paused
// or not, where playback stands, how long the media lasts) and the default transport operations,
// which only record that state. Players that render for themselves read pauseRendering on their
// rendering paths; players over something else override the transport operations.
#pragma once

#include "base/Observable.h"
#include "base/Subscription.h"

#include <atomic>
#include <functional>
#include <memory>

namespace pellix {

class AVPPlayer : public std::enable_shared_from_this<AVPPlayer> {
public:
    using CompletionHandler = std::function<void(bool finished)>;

    // Paused, at 0.0, duration 0.0, nothing built. Players live in shared_ptrs (make_shared):
    // their asynchronous work holds them weakly.
    AVPPlayer();
    virtual ~AVPPlayer();
    AVPPlayer(const AVPPlayer&) = delete;
    AVPPlayer& operator=(const AVPPlayer&) = delete;

    // Transport. The base: toggle and the frame/edge moves do nothing, forcePause and
    // playMediaAtNormalForwardRate switch pauseRendering only.
    virtual void togglePlayPause();
    virtual void forcePause();
    virtual void playMediaAtNormalForwardRate();
    // Plays so that the current location is presented at the host time (base/HostClock); the
    // players of one composition given the same time start together. The base just plays.
    virtual void playMediaAtHostTime(int64_t hostTimeNs);
    virtual void advanceToNextFrame();
    virtual void retreatToPreviousFrame();
    virtual void seekToInitialFrame();
    virtual void seekToFinalFrame();
    // Moves playback to the time (presentation seconds). The base stores it in playbackLocation
    // and calls the handler (when given) with true on the caller's thread before returning.
    virtual void updatePlaybackLocationToTimeStamp(double timeStamp,
                                                   CompletionHandler completionHandler = {});

    // The shared state; every read and write is whole and may happen on any thread, and no read
    // takes a lock (audio render threads read pauseRendering).
    bool pauseRendering() const { return pauseRendering_.load(); }
    // Stores the flag, then tells the observers on the calling thread (also when unchanged).
    void setPauseRendering(bool pause);
    [[nodiscard]] Subscription observePauseRendering(std::function<void(const bool&)> observer);

    double playbackLocation() const { return playbackLocation_.load(); }
    void setPlaybackLocation(double seconds) { playbackLocation_.store(seconds); }
    double playbackDuration() const { return playbackDuration_.load(); }
    void setPlaybackDuration(double seconds) { playbackDuration_.store(seconds); }
    // Presentation time of the media's first frame, for media not starting at zero.
    double playbackStartOffsetInSeconds() const { return playbackStartOffsetInSeconds_.load(); }
    void setPlaybackStartOffsetInSeconds(double seconds) { playbackStartOffsetInSeconds_.store(seconds); }
    bool playerTracksAreBuilt() const { return playerTracksAreBuilt_.load(); }
    void setPlayerTracksAreBuilt(bool built) { playerTracksAreBuilt_.store(built); }
    bool playerCanBeginPlayback() const { return playerCanBeginPlayback_.load(); }
    void setPlayerCanBeginPlayback(bool can) { playerCanBeginPlayback_.store(can); }

protected:
    // This player, held weakly, as its own class.
    template <class Self>
    std::weak_ptr<Self> weakSelf()
    {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

private:
    std::atomic<bool> pauseRendering_{true};
    Observable<bool> pauseRenderingObservers_{true};
    std::atomic<double> playbackLocation_{0.0};
    std::atomic<double> playbackDuration_{0.0};
    std::atomic<double> playbackStartOffsetInSeconds_{0.0};
    std::atomic<bool> playerTracksAreBuilt_{false};
    std::atomic<bool> playerCanBeginPlayback_{false};
};

} // namespace pellix
