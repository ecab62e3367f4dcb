// Records what the sound server's null sink plays (its monitor source, named by
// PELLIX_NULL_SINK_MONITOR under scripts/with-services) as mono floats at 48 kHz, and measures
// tones in a recording.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct pa_simple;

namespace pellix::test {

class MonitorRecorder {
public:
    // A recorder of the null sink's monitor; null when no monitor is named or it cannot be opened.
    static std::unique_ptr<MonitorRecorder> open();
    ~MonitorRecorder();

    // Drops what was recorded so far: the next record starts now.
    void restart();
    // The next `seconds` of sound.
    std::vector<float> record(double seconds);

private:
    MonitorRecorder(pa_simple* stream, std::string monitor) : stream_(stream), monitor_(std::move(monitor)) {}
    pa_simple* stream_;
    std::string monitor_;
};

// Amplitude of the frequency in the samples (Goertzel), 1.0 for a full-scale sine.
double toneAmplitude(const std::vector<float>& samples, double hz);
// The frequency with the largest amplitude within ±span Hz of hz, in 1 Hz steps.
double strongestFrequencyNear(const std::vector<float>& samples, double hz, double span);

} // namespace pellix::test
