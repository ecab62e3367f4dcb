// A null sink of the test's own on the sound server, made the default sink of the process's
// audio outputs, so that tests running side by side do not hear each other; a recorder of what
// it plays (its monitor source) as mono floats at 48 kHz; and measures of tones in a recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pa_simple;

namespace pellix::test {

class PrivateNullSink {
public:
    // Loads the sink and names it in PULSE_SINK, which sound-server connections made afterwards
    // play to; null when the server cannot be reached.
    static std::unique_ptr<PrivateNullSink> load();
    // Unloads the sink and clears PULSE_SINK.
    ~PrivateNullSink();
    std::string name() const { return name_; }
    std::string monitorName() const { return name_ + ".monitor"; }

private:
    PrivateNullSink(std::string name, std::string module) : name_(std::move(name)), module_(std::move(module))
    {
    }
    std::string name_;
    std::string module_;
};

class MonitorRecorder {
public:
    // A recorder of the monitor source, mixed down to mono or, with 2 channels, left and right
    // interleaved; null when it cannot be opened.
    static std::unique_ptr<MonitorRecorder> open(const std::string& monitor, uint8_t channels = 1);
    // A recorder of the default null sink's monitor, which PELLIX_NULL_SINK_MONITOR names under
    // scripts/with-services; null when none is named.
    static std::unique_ptr<MonitorRecorder> open(uint8_t channels = 1);
    ~MonitorRecorder();

    // Drops what was recorded so far: the next record starts now.
    void restart();
    // The next `seconds` of sound (interleaved when recording two channels).
    std::vector<float> record(double seconds);

private:
    MonitorRecorder(pa_simple* stream, std::string monitor, uint8_t channels)
        : stream_(stream), monitor_(std::move(monitor)), channels_(channels)
    {
    }
    pa_simple* stream_;
    std::string monitor_;
    uint8_t channels_;
};

// Amplitude of the frequency in the samples (Goertzel), 1.0 for a full-scale sine.
double toneAmplitude(const std::vector<float>& samples, double hz);
// The frequency with the largest amplitude within ±span Hz of hz, in 0.5 Hz steps.
double strongestFrequencyNear(const std::vector<float>& samples, double hz, double span);
// The largest amplitude within 1% of the frequency: a player keeping to the clock of a device
// that runs a little fast or slow plays its tones that much higher or lower.
double toneAmplitudeNear(const std::vector<float>& samples, double hz);
// The breaks in a steady tone of the frequency and amplitude, counted from where it first sounds
// (above half the amplitude) for `seconds` or up to where it last sounds: splices (a sample off
// what a pure tone goes on to by more than 2% of the amplitude) and gaps (16 samples or more of
// silence), those within 10 ms of each other counted once.
struct ToneBreaks {
    size_t firstSounding = 0; // samples.size() when the tone never sounds
    size_t breaks = 0;
    size_t firstBreak = 0; // where the first break is, when there is one
};
ToneBreaks toneBreaks(const std::vector<float>& samples, double hz, double amplitude, double seconds);

// A second of a two-channel recorder's sound, split into its sides, in which the left tone is
// heard on the left and the right tone on the right (a busy machine may pause playback for
// buffering: up to `tries` seconds); the last second when they never are.
struct StereoSound {
    std::vector<float> left;
    std::vector<float> right;
};
// A two-channel recording's interleaved samples split into its sides.
StereoSound splitSides(const std::vector<float>& interleaved);
StereoSound recordUntilHeardOnTheirSides(MonitorRecorder& recorder, double leftHz, double rightHz,
                                         int tries = 10);

} // namespace pellix::test
