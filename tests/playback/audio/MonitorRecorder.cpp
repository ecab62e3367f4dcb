/*
 * Records what a sound server plays and measures tones in the recording. Samples go from a
 * blocking PulseAudio stream through record() into the free functions below, which keep no state
 * and assume one channel at 48 kHz, so two-channel sound has to pass through splitSides() first.
 * The private sink takes effect through an environment variable of the process, so it has to be
 * loaded before the connections that are to play to it and outlive their use of it.
 */
#include "playback/audio/MonitorRecorder.h"

#include "base/Process.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unistd.h>

namespace pellix::test {

namespace {

constexpr uint32_t kRate = 48000;

} // namespace

namespace {

pa_simple* openMonitor(const char* monitor, uint8_t channels)
{
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, kRate, channels};
    // Only the last field, the fragment size for recording, is chosen; uint32_t(-1) leaves the
    // others to the server. 480 frames are 10 ms, 1920 bytes in mono, so sound arrives in small
    // pieces.
    const pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                    uint32_t(480 * sizeof(float) * channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    return pa_simple_new(nullptr, "pellix test", PA_STREAM_RECORD, monitor, "monitor", &sampleSpec, &map,
                         &attributes, nullptr);
}

} // namespace

std::unique_ptr<PrivateNullSink> PrivateNullSink::load()
{
    // The process id keeps apart the sinks of test programs running at once; a second load in one
    // process asks for the same name.
    const std::string name = "pellix_test_" + std::to_string(getpid());
    const ProcessOptions options{{}, {}, std::chrono::milliseconds(10000)};
    const ProcessResult loaded = runProcess(
            {"pactl", "load-module", "module-null-sink", "sink_name=" + name, "rate=48000"}, options);
    if (loaded.exitStatus != 0) {
        return nullptr;
    }
    std::string module = loaded.standardOutput;
    // The output is the new module's index and a newline; the bare index is what the destructor
    // hands to unload-module. For blank output npos + 1 wraps to 0 and the string becomes empty.
    module.erase(module.find_last_not_of(" \n") + 1);
    setenv("PULSE_SINK", name.c_str(), 1);
    return std::unique_ptr<PrivateNullSink>(new PrivateNullSink(name, module));
}

PrivateNullSink::~PrivateNullSink()
{
    unsetenv("PULSE_SINK");
    runProcess({"pactl", "unload-module", module_}, ProcessOptions{{}, {}, std::chrono::milliseconds(10000)});
}

std::unique_ptr<MonitorRecorder> MonitorRecorder::open(const std::string& monitor, uint8_t channels)
{
    pa_simple* stream = openMonitor(monitor.c_str(), channels);
    if (!stream) {
        return nullptr;
    }
    return std::unique_ptr<MonitorRecorder>(new MonitorRecorder(stream, monitor, channels));
}

std::unique_ptr<MonitorRecorder> MonitorRecorder::open(uint8_t channels)
{
    const char* monitor = std::getenv("PELLIX_NULL_SINK_MONITOR");
    return monitor && *monitor ? open(std::string(monitor), channels) : nullptr;
}

MonitorRecorder::~MonitorRecorder()
{
    if (stream_) {
        pa_simple_free(stream_);
    }
}

void MonitorRecorder::restart()
{
    // A flush leaves what already reached this side of the connection: a new stream does not.
    pa_simple_free(stream_);
    // This is null when the source cannot be reopened; record() then returns nothing.
    stream_ = openMonitor(monitor_.c_str(), channels_);
}

std::vector<float> MonitorRecorder::record(double seconds)
{
    // Frames are rounded down before the channels are multiplied in, so a recording ends on a
    // whole frame: 0.5 s of stereo is 24000 * 2 floats. The read blocks until the buffer is full.
    std::vector<float> samples(size_t(seconds * kRate) * channels_);
    if (!stream_ || pa_simple_read(stream_, samples.data(), samples.size() * sizeof(float), nullptr) < 0) {
        return {};
    }
    return samples;
}

double toneAmplitude(const std::vector<float>& samples, double hz)
{
    if (samples.empty()) {
        return 0.0;
    }
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The squared magnitude at hz comes from the last two filter states alone. Rounding can take
    // it just below zero, hence the clamp before the root.
    const double power =
            previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude A over N samples has magnitude of about A * N / 2, which 2 / N scales
    // back to A.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

double strongestFrequencyNear(const std::vector<float>& samples, double hz, double span)
{
    double best = hz;
    // Below any real amplitude, so the first candidate is taken even in silence; on a tie the
    // lower frequency stays.
    double bestAmplitude = -1.0;
    for (double f = hz - span; f <= hz + span; f += 0.5) {
        const double amplitude = toneAmplitude(samples, f);
        if (amplitude > bestAmplitude) {
            bestAmplitude = amplitude;
            best = f;
        }
    }
    return best;
}

double toneAmplitudeNear(const std::vector<float>& samples, double hz)
{
    // At 1000 Hz this searches 990 to 1010 Hz, 41 full passes over the samples, and then measures
    // the winner once more.
    return toneAmplitude(samples, strongestFrequencyNear(samples, hz, hz * 0.01));
}

StereoSound splitSides(const std::vector<float>& interleaved)
{
    StereoSound sound;
    sound.left.reserve(interleaved.size() / 2);
    sound.right.reserve(interleaved.size() / 2);
    // An odd last sample has no partner and is dropped, which keeps both sides equally long.
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        sound.left.push_back(interleaved[i]);
        sound.right.push_back(interleaved[i + 1]);
    }
    return sound;
}

StereoSound recordUntilHeardOnTheirSides(MonitorRecorder& recorder, double leftHz, double rightHz, int tries)
{
    StereoSound sound;
    for (int attempt = 0; attempt < tries; ++attempt) {
        // A failed recording gives empty sides, whose amplitude is 0, so it uses up a try like a
        // silent second does.
        sound = splitSides(recorder.record(1.0));
        if (toneAmplitude(sound.left, leftHz) > 0.05 && toneAmplitude(sound.right, rightHz) > 0.05)
            break;
    }
    return sound;
}

ToneBreaks toneBreaks(const std::vector<float>& samples, double hz, double amplitude, double seconds)
{
    ToneBreaks result;
    const size_t n = samples.size();
    const auto sounding = [&](size_t i) { return std::abs(samples[i]) > 0.5 * amplitude; };
    size_t first = 0;
    while (first < n && !sounding(first))
        ++first;
    size_t last = n;
    while (last > first && !sounding(last - 1))
        --last;
    result.firstSounding = first;
    if (first == n)
        return result;
    // 1 ms, 48 samples, is left out at both ends so that the tone's own onset and end are not
    // taken for breaks.
    const size_t margin = size_t(kRate / 1000);
    const size_t end = std::min(last > margin ? last - margin : 0, first + size_t(seconds * kRate));
    // A pure sine obeys x[i] = coefficient * x[i - 1] - x[i - 2] whatever its phase, so two
    // samples predict the next.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
    size_t quietRun = 0;
    size_t lastBreak = 0;
    const auto note = [&](size_t at) {
        if (result.breaks == 0)
            result.firstBreak = at;
        if (result.breaks == 0 || at - lastBreak > size_t(kRate / 100))
            ++result.breaks;
        // Moves on for merged breaks too: breaks at 1000, 1400 and 1800 count once, while one at
        // 2400, 600 samples later, counts anew.
        lastBreak = at;
    };
    for (size_t i = std::max<size_t>(first + margin, 2); i < end; ++i) {
        if (std::abs(samples[i]) < 0.002 * amplitude) {
            ++quietRun;
            continue;
        }
        // A quiet run is judged when a louder sample ends it, and is dated to its first sample.
        // Shorter runs are passed over, since a tone is also briefly near zero where it crosses
        // it.
        if (quietRun >= 16)
            note(i - quietRun);
        quietRun = 0;
        const double predicted = coefficient * samples[i - 1] - samples[i - 2];
        if (std::abs(samples[i] - predicted) > 0.02 * amplitude)
            note(i);
    }
    return result;
}

} // namespace pellix::test
