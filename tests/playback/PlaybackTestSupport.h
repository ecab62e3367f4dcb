// A frame player over the synthetic reader of the reader framework tests, delegates that record
// what the player tells them, and a display link in virtual time that drives it refresh by
// refresh. Every wait is bounded.
#pragma once

#include "base/ManualDisplayLink.h"
#include "base/Observable.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/io/IoTestSupport.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <atomic>
#include <vector>

namespace pellix::test {

class RenderRecorder : public AVPVideoFrameRenderDelegate {
public:
    struct Call {
        std::shared_ptr<AVMVideoMediaFrame> frame;
        bool buffering = false;
    };

    // Off: only the last call keeps its frame, so that the pictures shown before it are freed.
    std::atomic<bool> keepFrames{true};

    void requestedVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame, bool showBufferingGraphic) override
    {
        std::lock_guard lock(mutex_);
        if (!keepFrames && !calls_.empty()) {
            calls_.back().frame.reset();
        }
        calls_.push_back({std::move(frame), showBufferingGraphic});
    }
    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    Call last() const
    {
        std::lock_guard lock(mutex_);
        return calls_.empty() ? Call{} : calls_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class TimecodeRecorder : public AVPVideoTimecodeDelegate {
public:
    void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                            AVMVideoFrameRate rate) override
    {
        std::lock_guard lock(mutex_);
        numbers_.push_back(frameNumber);
        rate_ = rate;
    }
    std::vector<uint64_t> numbers() const
    {
        std::lock_guard lock(mutex_);
        return numbers_;
    }
    AVMVideoFrameRate rate() const
    {
        std::lock_guard lock(mutex_);
        return rate_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint64_t> numbers_;
    AVMVideoFrameRate rate_ = 0;
};

class BufferingRecorder : public AVPVideoBufferingDelegate {
public:
    void bufferingHasCompleted() override
    {
        ++completions;
        if (onCompletion) {
            onCompletion();
        }
    }
    std::atomic<int> completions{0};
    std::function<void()> onCompletion;
};

// Keeps a queue busy while it lives: whatever is queued there meanwhile waits.
class QueueHold {
public:
    explicit QueueHold(SerialQueue& queue)
    {
        queue.async([future = released_.get_future().share()] { future.wait_for(kWaitLimit); });
    }
    ~QueueHold() { released_.set_value(); }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

private:
    std::promise<void> released_;
};

// The synthetic reader with read-head moves handed to the test when it asks for them.
class ScriptedReader : public SyntheticReader {
public:
    using SyntheticReader::SyntheticReader;
    std::function<void(uint64_t, MoveCompletion)> onMove;
    AVMTrackReaderFacts facts;
    // The frames it says it decodes side by side.
    size_t workers = 1;
    // Whether it reports a frame number as left out to keep up with play.
    std::function<bool(uint64_t)> reportsLeftOut;
    AVMTrackReaderFacts readerFacts() const override { return facts; }
    size_t decodingWorkers() const override { return workers; }
    bool mayHaveLeftOut(uint64_t number) const override { return reportsLeftOut && reportsLeftOut(number); }
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override
    {
        if (onMove) {
            onMove(frameIndex, std::move(completion));
        } else {
            SyntheticReader::repositionReadHeadToFrameAtIndex(frameIndex, std::move(completion));
        }
    }
};

// Holds back the frames the reader is about to hand over for which `closedFor` is true, until
// the gate opens (or goes away).
class DeliveryGate {
public:
    DeliveryGate(test::ScriptedReader& reader, std::function<bool(uint64_t)> closedFor)
    {
        reader.beforeDelivery = [state = state_, closedFor = std::move(closedFor)](uint64_t index) {
            if (closedFor(index)) {
                std::unique_lock lock(state->mutex);
                state->changed.wait_for(lock, test::kWaitLimit, [&] { return state->open; });
            }
        };
    }
    ~DeliveryGate() { open(); }
    DeliveryGate(const DeliveryGate&) = delete;
    DeliveryGate& operator=(const DeliveryGate&) = delete;

    void open()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The number the readers give frame i: its start tick on the 1/600-s clock.
inline uint64_t numberOf(const std::shared_ptr<AVMMediaFrame>& frame)
{
    return frame ? frame->naturalTimeRange().start : UINT64_MAX;
}

// A clip of frameCount frames at fps (N = frames, D = nominalSeconds), read by the synthetic
// reader into a pipeline that buffers secondsToBuffer seconds, and a frame player over it wired to
// recording delegates and to a 60 Hz display link in virtual time.
struct PlayerRig {
    PlayerRig(AVMFramesPerSeconds fps, uint64_t frameCount, int secondsToBuffer = 3, bool withImages = false)
        : rate(fps), frames(frameCount)
    {
        const AVMTimeRange range =
                AVMTimeRangeMake(0, frameCount, AVMTimeBaseMake(fps.nominalSeconds, fps.frames));
        composition = AVMMutableComposition::mutableCompositionWithTimeRange(range);
        auto track = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, range, 1);
        track->setNaturalFrameRate(fps);
        Dictionary options;
        options.set(kAVMTotalNumberOfSecondsToBufferKey, int64_t(secondsToBuffer));
        pipeline = buildSynthetic(composition->tracks(), options).at(0);
        reader = std::make_shared<ScriptedReader>(pipeline->assetTrack(), pipeline);
        pipeline->setTrackReader(reader);
        reader->ticksPerFrame = 1;
        reader->sourceFrames = frameCount;
        if (withImages) {
            reader->imageForFrame = [](uint64_t) { return AVMImage::imageWithWidth(2, 2, 32); };
        }
        wire(AVPVideoFramePlayer::videoPlayerWithTrackPipeline(pipeline, {2, 2}));
    }

    // A rig over a pipeline and player made elsewhere (a real reader's).
    PlayerRig(std::shared_ptr<AVMAssetTrackIOPipeline> trackPipeline,
              std::shared_ptr<AVPVideoFramePlayer> framePlayer, uint64_t frameCount)
        : rate(trackPipeline->assetTrack()->naturalFrameRate()), frames(frameCount),
          pipeline(std::move(trackPipeline))
    {
        wire(std::move(framePlayer));
    }

    void wire(std::shared_ptr<AVPVideoFramePlayer> framePlayer)
    {
        channel = pipeline->trackChannelAtIndex(0);
        player = std::move(framePlayer);
        player->setVideoFrameRenderDelegate(render);
        player->setTimecodeDelegate(timecode);
        player->setBufferingDelegate(buffering);
        link.setCallback([weak = std::weak_ptr<AVPVideoFramePlayer>(player)](const DisplayTimeStamp& stamp) {
            if (auto p = weak.lock()) {
                p->requestVideoFrameCorrespondingToClockTimeStamp(stamp);
            }
        });
        link.start();
    }

    // Starts decoding and refreshes until the first frame is on screen and the player is ready.
    void start()
    {
        pipeline->trackReader()->readNextDataSegment();
        for (int i = 0; i < 1000 && !player->playerCanBeginPlayback(); ++i) {
            ASSERT_TRUE(eventually([&] { return channel->totalEnqueuedMediaFrames() > 0; }));
            refresh();
        }
        ASSERT_TRUE(player->playerCanBeginPlayback());
    }

    // One refresh, and whatever it started (a seek look-up) carried through or given up for now.
    void refresh()
    {
        link.tick();
        ASSERT_TRUE(eventually([&] { return !player->videoFrameSearchInProgress(); }));
    }

    // Until the channel holds the frame the reader numbered n (or the reader has none to give).
    void waitForFrame(uint64_t n)
    {
        ASSERT_TRUE(eventually([&] {
            if (n >= std::min(frames, available)) {
                return true;
            }
            for (const auto& frame : channel->channelFrames()) {
                if (!frame->isPlaceholder() && numberOf(frame) == n) {
                    return true;
                }
            }
            return false;
        }));
    }

    // Starts playback; the next refresh is the first one of the run.
    void play()
    {
        player->playMediaAtNormalForwardRate();
        resumedAt = link.nowNs() + link.refreshPeriodNs();
        resumedFrom = numberOf(player->lastRenderedFrame());
    }

    // The frame the exact time line puts on screen at the host time, playing since play().
    uint64_t expectedFrameAt(int64_t hostNs) const
    {
        const auto elapsed = static_cast<unsigned __int128>(hostNs - resumedAt);
        return resumedFrom + uint64_t(elapsed * rate.frames /
                                      (static_cast<unsigned __int128>(rate.nominalSeconds) * 1'000'000'000));
    }

    // Refreshes while playing, the needed frame buffered first, until the player pauses.
    // Checks every refresh against the time line; returns the refreshes made.
    int playToTheEnd(int limit)
    {
        int refreshes = 0;
        while (!player->pauseRendering() && refreshes < limit) {
            const int64_t next = link.nowNs() + link.refreshPeriodNs();
            const uint64_t wanted = expectedFrameAt(next);
            waitForFrame(wanted + 1);
            refresh();
            ++refreshes;
            if (!player->pauseRendering()) {
                const uint64_t shown = numberOf(player->lastRenderedFrame());
                if (shown != std::min(wanted, available - 1)) {
                    ADD_FAILURE() << "refresh " << refreshes << ": frame " << shown << " on screen, "
                                  << wanted << " due";
                    return refreshes;
                }
            }
        }
        return refreshes;
    }

    AVMFramesPerSeconds rate;
    uint64_t frames;
    // The frames the reader delivers, when it stops short of the clip's end.
    uint64_t available = UINT64_MAX;
    std::shared_ptr<AVMMutableComposition> composition;
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
    std::shared_ptr<ScriptedReader> reader;
    std::shared_ptr<AVMAssetTrackChannel> channel;
    std::shared_ptr<RenderRecorder> render = std::make_shared<RenderRecorder>();
    std::shared_ptr<TimecodeRecorder> timecode = std::make_shared<TimecodeRecorder>();
    std::shared_ptr<BufferingRecorder> buffering = std::make_shared<BufferingRecorder>();
    std::shared_ptr<AVPVideoFramePlayer> player;
    ManualDisplayLink link{60};
    int64_t resumedAt = 0;
    uint64_t resumedFrom = 0;
};

} // namespace pellix::test
