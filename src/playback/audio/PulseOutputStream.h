// One playback stream on the sound server: mono 32-bit float samples at 48 kHz with about 40 ms
// of latency. Whenever the server wants samples the stream calls its render function on the
// event-loop thread with the host time (base/HostClock) at which the first of them will be heard,
// taken from the stream's timing information.
#pragma once

#include "playback/audio/PulseConnection.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct pa_stream;

namespace pellix {

class PulseOutputStream {
public:
    // Fill `frames` samples; samples[0] is heard at hostTimeNs.
    using Render = std::function<void(float* samples, uint32_t frames, int64_t hostTimeNs)>;

    static constexpr uint32_t kSampleRate = 48000;
    static constexpr int64_t kTargetLatencyNs = 40'000'000;

    // A connected stream, corked (silent, not yet asking for samples at the device's pace); null,
    // with a log line, when the connection is not ready or the server refuses the stream.
    static std::unique_ptr<PulseOutputStream> open(std::shared_ptr<PulseConnection> connection,
                                                   const std::string& name, Render render);
    // Disconnects the stream. Once this returns the render function is never called again.
    ~PulseOutputStream();
    PulseOutputStream(const PulseOutputStream&) = delete;
    PulseOutputStream& operator=(const PulseOutputStream&) = delete;

    // Uncorks / corks the stream and waits for the server's answer; false when it refused.
    bool start();
    bool stop();
    // The stream's own volume on the server, linear gain in [0, 1]; false when it was refused.
    bool setVolume(double linear);
    // The server's index of the stream (its sink input).
    uint32_t serverIndex() const;

private:
    PulseOutputStream(std::shared_ptr<PulseConnection> connection, Render render);
    bool connect(const std::string& name);
    bool cork(bool corked);
    void fill(size_t bytes);
    int64_t latencyNs() const;
    int64_t hostTimeOfNextFrame();
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onStateChange(pa_stream* stream, void* self);

    std::shared_ptr<PulseConnection> connection_;
    PulseThreadedMainloop& loop_;
    Render render_;
    pa_stream* stream_ = nullptr;
    // Event-loop thread only: frames written so far, and the latest readings of the host time
    // at which the first of them was heard.
    static constexpr size_t kOriginReadings = 5;
    uint64_t framesWritten_ = 0;
    std::array<double, kOriginReadings> origins_{};
    size_t nextOrigin_ = 0;
};

} // namespace pellix
