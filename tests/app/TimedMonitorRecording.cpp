// Dated recording of the private sink's monitor, read in 10 ms blocks.
#include "TimedMonitorRecording.h"

#include <chrono>
#include <cmath>

namespace pellix::test {

namespace {

// Samples per second, counted as a single channel: sample i lies i / kRate seconds after sample 0.
constexpr double kRate = 48000;
constexpr double kBlockSeconds = 0.01;

} // namespace

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TimedMonitorRecording::TimedMonitorRecording(MonitorRecorder& recorder) : recorder_(recorder)
{
    recorder_.restart();
    thread_ = std::thread([this] {
        while (!stopped_) {
            const std::vector<float> block = recorder_.record(kBlockSeconds);
            const double arrived = steadySeconds();
            // An empty block ends the recording; what was gathered before it stays readable.
            if (block.empty()) {
                return;
            }
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), block.begin(), block.end());
            // The block is already appended, so the size covers all samples up to its end. 480
            // samples in at 100.012 put sample 0 at 100.002; 960 in at 100.021 put it at 100.001,
            // and the earlier time is kept.
            firstSampleTime_ = std::min(firstSampleTime_, arrived - double(samples_.size()) / kRate);
        }
    });
}

TimedMonitorRecording::~TimedMonitorRecording()
{
    stop();
}

void TimedMonitorRecording::stop()
{
    // The flag is looked at between blocks, so the join waits for the record call under way. A
    // second stop, such as the destructor's, finds nothing to join.
    stopped_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<float> TimedMonitorRecording::samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

double TimedMonitorRecording::firstSampleTime() const
{
    std::lock_guard lock(mutex_);
    return firstSampleTime_;
}

std::vector<double> TimedMonitorRecording::onsets(float level, double silence, double length) const
{
    std::vector<float> samples;
    {
        std::lock_guard lock(mutex_);
        samples = samples_;
    }
    // This takes the mutex itself, so the lock for the copy must have been released before.
    const double start = firstSampleTime();
    const auto quiet = size_t(silence * kRate);
    const auto whole = size_t(length * kRate);
    std::vector<double> found;
    size_t quietRun = quiet; // the recording's start counts as silence before it
    size_t heard = whole;    // samples of the current sound heard so far
    size_t lastLoud = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < level) {
            ++quietRun;
            continue;
        }
        // With silence 0.1 and length 0.5, quiet is 4800 and whole 24000. A sound cut after 0.2 s
        // has heard about 9600, so its return after a long pause takes neither branch: no onset,
        // and the pause is not counted as sound.
        if (quietRun >= quiet && heard >= whole) {
            found.push_back(start + double(i) / kRate);
            heard = 0;
        } else if (quietRun < quiet) {
            heard += i - lastLoud; // the sound goes on through its quiet crossings
        }
        quietRun = 0;
        lastLoud = i;
    }
    return found;
}

} // namespace pellix::test
