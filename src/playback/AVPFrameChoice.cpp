#include "playback/AVPFrameChoice.h"

#include <algorithm>

namespace pellix {

AVPFrameChoice::Outcome AVPFrameChoice::choose() const
{
    Outcome outcome;
    if (clockNs < clockStartNs) {
        return outcome; // not started yet
    }
    const uint64_t k = timeLine.frameAtNs(clockNs);
    outcome.duration = duration;
    if (framesRanOutAt(k)) {
        outcome.duration = timeLine.secondsOfFrame(*shown + 1);
        outcome.durationShortened = true;
    }
    if (outcome.duration > 0 && clockNs >= AVPTimeLine::nanosecondsForSeconds(outcome.duration)) {
        outcome.action = Action::End;
        return outcome;
    }
    if (shown == k) {
        return outcome; // the frame on screen still covers the clock
    }
    if (const auto index = indexPresentedAt(buffered, k)) {
        if (index == shownIndex) {
            return outcome; // held over a gap in the stream
        }
        outcome.action = Action::ShowBuffered;
        outcome.index = *index;
        outcome.number = buffered[*index];
        outcome.passedOver = passedOverTo(outcome.number);
        return outcome;
    }
    // The frame just before the clock's, decoded less than a frame late, still goes up; earlier
    // ones would show the picture out of step with the sound and are dropped.
    if (const auto late = lateFrameBefore(k); late && buffered[*late] + 1 == k) {
        outcome.action = Action::ShowBuffered;
        outcome.index = *late;
        outcome.number = buffered[*late];
        outcome.passedOver = passedOverTo(outcome.number);
        return outcome;
    }
    // Soon after a start, decoding may not have caught up yet: while the clock's frame is not
    // decoded, the late ones are shown one after another rather than passed over.
    if (const auto next = nextInTurnBefore(k)) {
        outcome.action = Action::ShowBuffered;
        outcome.index = *next;
        outcome.number = buffered[*next];
        return outcome;
    }
    outcome.action = Action::NotDecoded;
    outcome.number = k;
    outcome.passedOver = passedOverTo(k);
    // Playback would stop where the clock stands: not within the margin of the end, where the
    // frames decoded from there reach the end at once and play would only go on again.
    // In the first second after a start a reader getting going (in bursts as wide as its workers
    // on a busy machine) counts as catching up: a wait for frames there would pass frames over.
    const bool framesComingIn =
            inTurn(k) || clockNs - std::max(newestDecodedAtNs, clockStartNs) <= kLongestLagNs;
    const bool lagging = !shown || lagBehind(*shown) > (framesComingIn ? kLongestCatchUpNs : kLongestLagNs);
    const int64_t endNs = AVPTimeLine::nanosecondsForSeconds(outcome.duration);
    outcome.pauseForBuffering =
            lagging && endNs - clockNs > AVPTimeLine::nanosecondsForSeconds(kBufferingMargin);
    return outcome;
}

std::optional<size_t> AVPFrameChoice::indexPresentedAt(const std::vector<uint64_t>& numbers, uint64_t k)
{
    std::optional<size_t> candidate;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == k) {
            return i;
        }
        if (numbers[i] > k) {
            return candidate;
        }
        candidate = i;
    }
    return std::nullopt;
}

uint64_t AVPFrameChoice::frameWantedAt(uint64_t k) const
{
    return inTurn(k) && !decodedNear(k) ? std::min(k, *shown + 1) : k;
}

bool AVPFrameChoice::inTurn(uint64_t k) const
{
    return shown && inTurnThrough && k <= *inTurnThrough;
}

bool AVPFrameChoice::decodedNear(uint64_t k) const
{
    return std::any_of(buffered.begin(), buffered.end(),
                       [k](uint64_t number) { return number == k || number + 1 == k; });
}

std::optional<size_t> AVPFrameChoice::nextInTurnBefore(uint64_t k) const
{
    if (!inTurn(k) || k <= *shown + 1) {
        return std::nullopt;
    }
    for (size_t i = 0; i < buffered.size(); ++i) {
        if (buffered[i] == *shown + 1) {
            return i;
        }
    }
    return std::nullopt;
}

bool AVPFrameChoice::framesRanOutAt(uint64_t k) const
{
    if (!readerAtEndOfMedia || !shown || k <= *shown) {
        return false;
    }
    for (const uint64_t number : buffered) {
        if (number > *shown) {
            return false;
        }
    }
    return true;
}

std::optional<size_t> AVPFrameChoice::lateFrameBefore(uint64_t k) const
{
    std::optional<size_t> late;
    for (size_t i = 0; i < buffered.size() && buffered[i] < k; ++i) {
        if (!shown || buffered[i] > *shown) {
            late = i;
        }
    }
    return late;
}

int64_t AVPFrameChoice::lagBehind(uint64_t number) const
{
    return clockNs - std::max(timeLine.startNsOfFrame(number + 1), clockStartNs);
}

uint64_t AVPFrameChoice::passedOverTo(uint64_t number) const
{
    return shown && number > *shown + 1 ? number - *shown - 1 : 0;
}

} // namespace pellix
