// The frame player's seeks: a request is carried out at once or waits for the one carried out; its
// look-up shows the buffered frame when there is one, else moves the read head and finds the frame
// in the refilled channel, on the frame queue and on the refreshes that follow, whichever comes
// first. Works on the frame player's state; the player's lock is taken before the requests' own.
#pragma once

#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoFramePlayerState.h"

#include "base/ErrorStatus.h"
#include "base/ThreadSafety.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVPFrameSeeking {
public:
    using FrameRef = AVPVideoFramePlayer::FrameRef;
    using RequestRef = std::shared_ptr<AVPBufferedShuttleRequest>;
    using Snapshot = std::vector<std::shared_ptr<AVMMediaFrame>>;

    // Seeks for `player`, on its state (both outlive this).
    AVPFrameSeeking(AVPVideoFramePlayer& player, AVPVideoFramePlayer::State& state);

    // Queues a seek to the presentation time; the handler is called exactly once.
    void seekTo(double timeStamp, AVPPlayer::CompletionHandler completionHandler);
    // Carries the request out at once, or has it wait for the one carried out (replacing the one
    // waiting, whose handler gets false).
    void queue(const RequestRef& request);
    // Ends the request when it is the one carried out and starts the waiting one.
    void end(const RequestRef& request);
    // The look-up for the request being carried out: the buffered frame when there is one, else
    // the read head moves there and later refreshes find the frame in the refilled channel.
    void locateFrameCorrespondingToScrubRequest(const RequestRef& request);

    // The buffered frame presented at frame number k: the one numbered k, or the latest before k
    // when a later one is buffered too (a gap in the stream). Null when k is not decoded yet.
    static FrameRef frameForNumber(const frameplayer::LockedState& locked, const Snapshot& frames, uint64_t k)
            REQUIRES(locked.mutex);
    // Paused while play waits for frames, the picture may still be one from before the clock ran
    // on: the start of the frame where play stopped, to be sought so that the picture, the location
    // and a step from there agree; none when they agree already (or a seek is under way).
    static std::optional<double> frameWherePlayWaited(const frameplayer::LockedState& locked,
                                                      const AVPPlayer& player, bool seeking)
            REQUIRES(locked.mutex);
    // The reader may have left frame k out to keep up with play (rather than k missing from the stream).
    static bool readerMayHaveLeftOut(const frameplayer::LockedState& locked, uint64_t k)
            REQUIRES(locked.mutex);

private:
    // Shows the request's frame and ends the request; false when the frame is not there yet.
    bool finishScrubLookUp(const RequestRef& request, FrameRef found, const Snapshot& frames, bool afterMove);
    // Seeks go ahead without waiting for a refresh; refreshes carry them on when they come.
    void carryOutPendingSeekSoon();
    void carryOutPendingSeek();
    // Moves the read head to the reader's frame for the request, from the channel's queue.
    void moveReadHead(const RequestRef& request, uint64_t readerIndex,
                      const std::shared_ptr<AVMAssetTrackReader>& reader);
    void awaitFrameAfterMove(const RequestRef& request);
    void readHeadMoved(const RequestRef& request, const std::vector<FrameRef>& oldFrames,
                       const ErrorStatus& moved);
    // Ends the request unfulfilled; logs why unless it was cancelled.
    void failScrubRequest(const RequestRef& request, const ErrorStatus& why);
    // Releases the frames of the old position (or, with none, asks for the next segment).
    void refillFromNewPosition(const std::vector<FrameRef>& oldFrames);
    // How many frames before the target a step back has the reader deliver, to be kept for the
    // steps after it.
    uint64_t framesToKeepBefore(const AVPBufferedShuttleRequest& request, uint64_t target) const
            REQUIRES(s_.locked.mutex);

    AVPVideoFramePlayer& player_;
    AVPVideoFramePlayer::State& s_;
};

} // namespace pellix
