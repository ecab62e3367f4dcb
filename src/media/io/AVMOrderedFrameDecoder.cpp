#include "media/io/AVMOrderedFrameDecoder.h"

#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/io/AVMFrameByteBudget.h"

#include <algorithm>

namespace pellix {

struct AVMOrderedFrameDecoder::State {
    explicit State(size_t workers, CurrentEpoch epochNow)
        : currentEpoch(std::move(epochNow)), busy(workers, false), limit(workers)
    {
    }

    // Files the decoded frame (null: passed over) and hands over every frame now next in order.
    void finish(size_t worker, uint64_t index, uint64_t epoch, FrameRef frame, const Deliver& deliver)
    {
        std::lock_guard lock(mutex);
        busy[worker] = false;
        if (epoch != deliveryEpoch || index < nextToDeliver) {
            return; // of a position the read head has left
        }
        ready[index] = std::move(frame);
        for (auto next = ready.begin(); next != ready.end() && next->first == nextToDeliver;
             next = ready.erase(next)) {
            if (next->second && deliver) {
                deliver(epoch, next->second);
            }
            ++nextToDeliver;
        }
    }

    size_t busyCount() const { return size_t(std::count(busy.begin(), busy.end(), true)); }
    // Frames decoding or decoded and waiting for an earlier one: the limit bounds both, so that a
    // slow frame does not let the ones after it pile up.
    size_t onTheirWay() const { return busyCount() + ready.size(); }

    const CurrentEpoch currentEpoch;
    mutable std::mutex mutex; // guards the members below; held while frames are handed over
    std::vector<bool> busy;
    size_t limit;
    uint64_t deliveryEpoch = 0;
    uint64_t nextToDeliver = 0;
    std::map<uint64_t, FrameRef> ready; // decoded, waiting for an earlier frame
};

AVMOrderedFrameDecoder::AVMOrderedFrameDecoder(size_t workers, const std::string& label,
                                               CurrentEpoch currentEpoch)
    : state_(std::make_shared<State>(std::max<size_t>(workers, 1), std::move(currentEpoch)))
{
    for (size_t i = 0; i < state_->busy.size(); ++i) {
        queues_.push_back(SerialQueue::make(label + ":" + std::to_string(i)));
    }
}

AVMOrderedFrameDecoder::~AVMOrderedFrameDecoder() = default;

std::shared_ptr<AVMOrderedFrameDecoder>
AVMOrderedFrameDecoder::forReader(std::weak_ptr<AVMAssetTrackReader> reader, size_t workers,
                                  uint64_t bytesPerDecode, const std::string& label)
{
    auto decoder = std::make_shared<AVMOrderedFrameDecoder>(workers, label, [weak = std::move(reader)] {
        auto self = weak.lock();
        return self ? self->readHeadEpoch() : UINT64_MAX;
    });
    decoder->setWorkerLimit(workersWithinBudget(workers, bytesPerDecode));
    return decoder;
}

size_t AVMOrderedFrameDecoder::workersWithinBudget(size_t workers, uint64_t bytesPerDecode)
{
    // Up to three quarters of the budget for the pictures being decoded; the rest is for the
    // frames ahead and those just shown.
    const uint64_t forDecoding = AVMClipFrameByteBudget() / 4 * 3;
    const uint64_t fit = bytesPerDecode == 0 ? workers : forDecoding / bytesPerDecode;
    return std::clamp<size_t>(size_t(std::min<uint64_t>(fit, workers)), 1, std::max<size_t>(workers, 1));
}

void AVMOrderedFrameDecoder::setWorkerLimit(size_t limit)
{
    std::lock_guard lock(state_->mutex);
    state_->limit = std::clamp<size_t>(limit, 1, queues_.size());
}

size_t AVMOrderedFrameDecoder::workerLimit() const
{
    std::lock_guard lock(state_->mutex);
    return state_->limit;
}

bool AVMOrderedFrameDecoder::hasIdleWorker() const
{
    std::lock_guard lock(state_->mutex);
    return state_->onTheirWay() < state_->limit &&
           std::find(state_->busy.begin(), state_->busy.end(), false) != state_->busy.end();
}

uint64_t AVMOrderedFrameDecoder::framesOnTheirWay() const
{
    std::lock_guard lock(state_->mutex);
    return state_->onTheirWay();
}

ErrorStatus AVMOrderedFrameDecoder::start(uint64_t index, uint64_t epoch, Decode decode, Deliver deliver,
                                          Done done)
{
    size_t worker = 0;
    {
        std::lock_guard lock(state_->mutex);
        const auto idle = std::find(state_->busy.begin(), state_->busy.end(), false);
        if (state_->onTheirWay() >= state_->limit) {
            return {ErrorStatus::Outcome::busy, "the worker limit is reached"};
        }
        if (idle == state_->busy.end()) {
            return {ErrorStatus::Outcome::busy, "no worker is idle"};
        }
        worker = size_t(idle - state_->busy.begin());
        *idle = true;
    }
    queues_[worker]->async([state = state_, worker, index, epoch, decode = std::move(decode),
                            deliver = std::move(deliver), done = std::move(done)] {
        // A frame of a position the read head has already left is not decoded.
        FrameRef frame = state->currentEpoch() == epoch && decode ? decode(index, worker) : nullptr;
        state->finish(worker, index, epoch, std::move(frame), deliver);
        if (done) {
            done();
        }
    });
    return ErrorStatus::success();
}

void AVMOrderedFrameDecoder::restartAt(uint64_t index, uint64_t epoch)
{
    std::lock_guard lock(state_->mutex);
    state_->deliveryEpoch = epoch;
    state_->nextToDeliver = index;
    state_->ready.clear();
}

} // namespace pellix
