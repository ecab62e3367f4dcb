// The state the video frame player keeps, grouped by who owns it: what its threads share behind
// one mutex, and what is set once or synchronised on its own. Shared by the player's source files
// and its jobs only.
#pragma once

#include "playback/AVPVideoFramePlayerLockedState.h"

#include "base/Mutex.h"
#include "base/ScopedClaim.h"
#include "base/SerialQueue.h"
#include "base/ThreadSafety.h"
#include "playback/AVPPausedFullPicture.h"
#include "playback/AVPPlayTimeFrameChoice.h"
#include "playback/AVPSeekRequests.h"
#include "playback/AVPRecentFrames.h"

#include <atomic>
#include <memory>
#include <vector>

namespace pellix {

using frameplayer::asVideoFrame;
using frameplayer::callHandler;
using frameplayer::kNoFrame;
using frameplayer::naturalTickOfFrame;
using frameplayer::sameWholeRate;

struct AVPVideoFramePlayer::State {
    using Locked = frameplayer::LockedState;
    using Snapshot = frameplayer::Snapshot;
    using RequestRef = frameplayer::RequestRef;

    // --- set once, when the player is made ---
    // Seek look-ups and the deliveries that follow them.
    const std::shared_ptr<SerialQueue> frameQueue = SerialQueue::make("frame queue");

    // --- lock-free, or with a lock of their own ---
    // Admits one frame look-up or seek look-up at a time (the refresh or the frame queue, whoever
    // claims it); while it is set, refreshes do nothing.
    std::atomic<bool> searchInProgress{false};
    // Frames that left the channel, kept within the recently shown part of the byte budget (its
    // own lock).
    mutable AVPRecentFrames recentFrames;
    // The full picture of a frame shown paused that was decoded smaller (its own lock, taken
    // after the mutex of `locked`).
    AVPPausedFullPicture fullPicture;
    // The clock a playing refresh reads and the frame choice it asks for (its own lock, taken
    // after the mutex of `locked`).
    AVPPlayTimeFrameChoice playTime;
    // The seeks and steps under way (their own lock, taken after the mutex of `locked`).
    AVPSeekRequests seeks;

    // --- shared by the refresh, the frame queue, the still-picture queue and the callers ---
    Locked locked;
    // Held while the frame on screen is read and handed to the delegates, so that the picture and
    // the time display are told in the same order: the last frame told to one is the last told to
    // the other. Taken before `locked.mutex`; the delegates it is held over return at once.
    mutable Mutex deliveryMutex;

    // The search for one look-up, when no other look-up holds it.
    ScopedClaim beginSearch() { return ScopedClaim::tryClaim(searchInProgress); }
    // Ends a look-up that was handed on; the next refresh looks again.
    void endSearch() { searchInProgress = false; }

    // --- with the mutex held ---

    // The kept recent frame numbered k; null when there is none (or no budget to keep any).
    FrameRef recentFrameNumbered(uint64_t k) const REQUIRES(locked.mutex)
    {
        recentFrames.setByteLimit(locked.pipeline ? locked.pipeline->recentlyShownFrameByteBudget() : 0);
        const uint64_t firstTick = locked.firstTick;
        return recentFrames.find([firstTick, k](const AVMVideoMediaFrame& frame) {
            return frameplayer::numberAfterFirstTick(frame, firstTick) == k;
        });
    }

    // --- taking the mutex ---

    Snapshot snapshot() const EXCLUDES(locked.mutex)
    {
        const auto channel = locked.read(&Locked::channel);
        return channel ? channel->channelFrames() : Snapshot{};
    }

    void dequeue(const std::vector<FrameRef>& frames) const EXCLUDES(locked.mutex)
    {
        const auto pipeline = locked.read(&Locked::pipeline);
        if (!pipeline) {
            return;
        }
        recentFrames.setByteLimit(pipeline->recentlyShownFrameByteBudget());
        for (const auto& frame : frames) {
            recentFrames.keep(frame);
            pipeline->asynchronuslyDequeueFrame(frame, 0, true);
        }
    }

    // Tells the delegates about the frame on screen.
    void deliver(bool showBufferingGraphic) const EXCLUDES(locked.mutex, deliveryMutex)
    {
        MutexLock delivering(deliveryMutex);
        FrameRef frame;
        std::shared_ptr<AVPVideoFrameRenderDelegate> render;
        std::shared_ptr<AVPVideoTimecodeDelegate> timecode;
        uint64_t number = 0;
        AVMVideoFrameRate rate = 0;
        {
            MutexLock lock(locked.mutex);
            frame = locked.lastRendered;
            render = locked.renderDelegate.lock();
            timecode = locked.timecodeDelegate.lock();
            number = frame ? locked.numberOf(*frame) : 0;
            rate = locked.playbackVideoFrameRate;
        }
        if (render) {
            render->requestedVideoFrame(frame, showBufferingGraphic);
        }
        if (timecode && frame) {
            timecode->asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(number, rate);
        }
    }
};

} // namespace pellix
