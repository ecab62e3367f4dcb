// One playback stream on the sound server: mono 32-bit float samples at 48 kHz with about 150 ms
// of latency, or 500 ms while its sound plays. Whenever the server wants samples the stream calls its render function on the
// event-loop thread with the host time (base/HostClock) at which the first of them will be heard,
// taken from the stream's timing information (or, for a member of a stream group, from the
// group's shared mapping). The stream is placed at its channel position on the sink.
#pragma once

#include "media/audio/AVMAudioChannelPosition.h"
#include "playback/audio/PulseConnection.h"
#include "playback/audio/PulseStreamGroup.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct pa_stream;

namespace pellix {

// Where an output stream is heard, and the group it plays in step with (none: on its own).
struct PulseStreamPlacement {
    AVMAudioChannelPosition position = AVMAudioChannelPosition::Mono;
    std::shared_ptr<PulseStreamGroup> group;
};

// The stream's own level on the server. It acts on what the server already holds, so a change
// is heard at once rather than after the stream's latency.
struct PulseStreamLevel {
    double gain = 1.0; // linear, clamped to [0, 1]
    bool muted = false;
    bool operator==(const PulseStreamLevel&) const = default;
};

class PulseOutputStream {
public:
    // Fill `frames` samples; samples[0] is heard at hostTimeNs.
    using Render = std::function<void(float* samples, uint32_t frames, int64_t hostTimeNs)>;

    static constexpr uint32_t kSampleRate = 48000;
    // The bytes of one sample, and of `ns` of samples.
    static constexpr size_t kBytesPerFrame = sizeof(float);
    static uint32_t bytesOf(int64_t ns);
    // What the server holds ahead of what is heard (the host time of each sample accounts for
    // it, so picture and sound stay together). A stream connects and starts shallow: the server
    // asks for samples about every third of it, and a start waits for a few of those requests
    // to settle its time line. While sound plays it is deep, so that the server's requests may
    // pause for a few hundred milliseconds on a busy machine (seen for 100-350 ms, for all
    // streams of a group at once) without the stream running dry.
    static constexpr int64_t kShallowLatencyNs = 150'000'000;
    static constexpr int64_t kDeepLatencyNs = 500'000'000;
    // The server keeps (latency - 2 x request size) / 2 of a stream's latency on the sink itself,
    // the rest with the stream. The deep buffer asks for samples in pieces this large so that
    // the sink keeps the 55 ms it keeps for the shallow one: a sink holding more would render that
    // much further ahead of what is heard, and what it holds is of no help when the requests
    // pause. The stream then asks again once about 200 ms of its 445 ms are played.
    static constexpr int64_t kDeepRequestNs = 195'000'000;
    // What the server may read of a stream between a reading of its read index and the arrival
    // of a write based on it.
    static constexpr int64_t kSilenceMarginNs = 40'000'000;

    using Placement = PulseStreamPlacement;
    using Level = PulseStreamLevel;

    // A connected stream at the level given, corked (silent, not yet asking for samples at the
    // device's pace); null, with a log line, when the connection is not ready or the server
    // refuses the stream.
    static std::unique_ptr<PulseOutputStream> open(std::shared_ptr<PulseConnection> connection,
                                                   const std::string& name, Render render,
                                                   Placement placement = {}, Level level = {});
    // Disconnects the stream. Once this returns the render function is never called again.
    ~PulseOutputStream();
    PulseOutputStream(const PulseOutputStream&) = delete;
    PulseOutputStream& operator=(const PulseOutputStream&) = delete;

    // Uncorks / corks the stream and waits for the server's answer; false when it refused. A
    // group member starts while no other member connects.
    bool start();
    bool stop();
    // Asks the server to hold the deep buffer or the shallow one, without waiting for its answer.
    // Samples already written keep their host times: the deep one is filled with samples after
    // them, and the shallow one returns as the server plays what it holds. Going from deep to
    // shallow (its player paused), what the server holds beyond kSilenceMarginNs of what it is
    // reading becomes silence, so that the sound stops with the picture; it then returns the
    // host time at which the sound it still plays ends (0 when it does not go shallow).
    int64_t holdDeepBuffer(bool deep);
    // Sends the stream's level to the server without waiting for its answer (a refusal is
    // logged). Changes sent one after another take effect in that order.
    void setLevel(Level level);
    // True when the stream plays in step with its group (it joined before the group started).
    bool keepsGroupTime() const { return placement_.group != nullptr; }
    // The server's index of the stream (its sink input).
    uint32_t serverIndex() const;

    // Tests: every stream connecting from now on waits this long more for the server's answer to
    // its connect (the loop unlocked), as a slow server makes it; 0 for none.
    static void delayConnectAnswersForTests(int64_t delayNs);

private:
    static std::atomic<int64_t> connectAnswerDelayNs_;

    PulseOutputStream(std::shared_ptr<PulseConnection> connection, Render render, Placement placement,
                      Level level);
    bool connect(const std::string& name);
    // With `changed` set true when the stream was corked the other way before.
    bool cork(bool corked, bool* changed);
    void fill(size_t bytes);
    // Under the loop lock: overwrites what the server holds ahead of kSilenceMarginNs past its
    // read index with silence, the write index kept. Returns the first frame left silent (all
    // frames written when none is).
    uint64_t silenceUnplayed();
    // Under the loop lock: the first frame the server may not have read by the time a write sent
    // now reaches it, kSilenceMarginNs past its read index; nothing when its indices are not the
    // stream's own.
    std::optional<uint64_t> firstUnreadFrame() const;
    // Under the loop lock: the host time at which frame `frame` is heard.
    int64_t hostTimeOfFrame(uint64_t frame) const;
    int64_t latencyNs() const;
    int64_t hostTimeOfNextFrame();
    // The frames of the next render: no more than `frames`, and none across a change of the
    // group's mapping.
    uint32_t framesOfNextRender(uint32_t frames) const;
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onStateChange(pa_stream* stream, void* self);
    static void onUnderflow(pa_stream* stream, void* self);

    std::shared_ptr<PulseConnection> connection_;
    PulseThreadedMainloop& loop_;
    Render render_;
    Placement placement_;
    pa_stream* stream_ = nullptr;
    bool corked_ = true; // loop lock
    bool deep_ = false;  // loop lock
    Level level_;        // loop lock: what the server was last told
    // Event-loop thread only (reset, corked, under the loop lock): frames written so far, and the
    // first readings since the start of the host time at which the first of them was heard.
    static constexpr size_t kOriginReadings = 5;
    uint64_t framesWritten_ = 0;
    uint64_t underruns_ = 0; // of the mainloop thread
    std::array<double, kOriginReadings> origins_{};
    size_t nextOrigin_ = 0;
};

} // namespace pellix
