#include "playback/audio/PulseOutputStream.h"

#include "base/HostClock.h"
#include "base/Log.h"
#include "playback/audio/MedianOfReadings.h"
#include "playback/audio/PulseChannelMap.h"
#include "playback/audio/PulseOperation.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

namespace pellix {

std::atomic<int64_t> PulseOutputStream::connectAnswerDelayNs_{0};

void PulseOutputStream::delayConnectAnswersForTests(int64_t delayNs)
{
    connectAnswerDelayNs_.store(delayNs);
}

uint32_t PulseOutputStream::bytesOf(int64_t ns)
{
    return uint32_t(kSampleRate * kBytesPerFrame * ns / 1'000'000'000);
}

namespace {

// The shallow buffer leaves the request size to the server.
pa_buffer_attr bufferAttributes(bool deep)
{
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = PulseOutputStream::bytesOf(deep ? PulseOutputStream::kDeepLatencyNs
                                                         : PulseOutputStream::kShallowLatencyNs);
    // No pre-buffering: after an underrun the stream does not pause and resume late, shifted
    // against the other channels; it plays silence and stays on the device's time line.
    attributes.prebuf = 0;
    attributes.minreq = deep ? PulseOutputStream::bytesOf(PulseOutputStream::kDeepRequestNs) : uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    return attributes;
}

pa_cvolume monoVolume(double linear)
{
    pa_cvolume volume;
    pa_cvolume_set(&volume, 1, pa_sw_volume_from_linear(std::clamp(linear, 0.0, 1.0)));
    return volume;
}

void logRefusedLevel(pa_context*, int success, void*)
{
    if (!success) {
        logLine("audio output: the sound server refused a stream's volume or mute");
    }
}

// Sent: the answer comes to logRefusedLevel.
void sendLevel(pa_operation* operation)
{
    if (operation) {
        pa_operation_unref(operation);
    } else {
        logRefusedLevel(nullptr, 0, nullptr);
    }
}

} // namespace

std::unique_ptr<PulseOutputStream> PulseOutputStream::open(std::shared_ptr<PulseConnection> connection,
                                                           const std::string& name, Render render,
                                                           Placement placement, Level level)
{
    if (!connection || !connection->isReady() || !render) {
        return nullptr;
    }
    std::unique_ptr<PulseOutputStream> stream(
            new PulseOutputStream(std::move(connection), std::move(render), std::move(placement), level));
    if (!stream->connect(name)) {
        return nullptr;
    }
    return stream;
}

PulseOutputStream::PulseOutputStream(std::shared_ptr<PulseConnection> connection, Render render,
                                     Placement placement, Level level)
    : connection_(std::move(connection)), loop_(*connection_->mainloop()), render_(std::move(render)),
      placement_(std::move(placement)), level_(level)
{
}

bool PulseOutputStream::connect(const std::string& name)
{
    std::unique_lock<std::mutex> membership;
    if (placement_.group) {
        membership = placement_.group->lockMembership();
    }
    std::unique_lock lock(loop_);
    if (placement_.group && placement_.group->started()) {
        // The server synchronises a stream only with corked ones: a stream joining a group that
        // plays keeps a time line of its own (its player still plays on the group's clock).
        placement_.group.reset();
    }
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, kSampleRate, 1};
    pa_channel_map map;
    setMonoChannelMap(map, placement_.position);
    stream_ = pa_stream_new(connection_->context(), name.c_str(), &sampleSpec, &map);
    if (!stream_) {
        logf("audio output: the sound server refused a stream ({})",
             pa_strerror(pa_context_errno(connection_->context())));
        return false;
    }
    pa_stream_set_state_callback(stream_, &PulseOutputStream::onStateChange, this);
    pa_stream_set_write_callback(stream_, &PulseOutputStream::onWrite, this);
    pa_stream_set_underflow_callback(stream_, &PulseOutputStream::onUnderflow, this);

    const pa_buffer_attr attributes = bufferAttributes(false);
    // The level is given, mute included, so that the server does not restore the one it
    // remembers for the application's streams.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
                                         (level_.muted ? PA_STREAM_START_MUTED : PA_STREAM_START_UNMUTED));
    const pa_cvolume volume = monoVolume(level_.gain);
    pa_stream* syncWith = placement_.group ? placement_.group->syncStream() : nullptr;
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, &volume, syncWith) < 0) {
        logf("audio output: could not connect a stream ({})",
             pa_strerror(pa_context_errno(connection_->context())));
        return false;
    }
    if (const int64_t delayNs = connectAnswerDelayNs_.load(); delayNs > 0) {
        lock.unlock(); // a slow server's answer, for tests
        std::this_thread::sleep_for(std::chrono::nanoseconds(delayNs));
        lock.lock();
    }
    connection_->waitUntil([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        logf("audio output: a stream failed to connect ({})",
             pa_strerror(pa_context_errno(connection_->context())));
        return false;
    }
    if (placement_.group) {
        placement_.group->join(stream_, connection_);
        placement_.group->addPauseMember(this, [this] { return firstUnreadFrame(); });
    }
    return true;
}

PulseOutputStream::~PulseOutputStream()
{
    if (!stream_) {
        return;
    }
    // Callbacks run with the loop locked: once the lock is held none is running, and none is
    // called again once they are cleared.
    std::lock_guard lock(loop_);
    if (placement_.group) {
        placement_.group->removePauseMember(this);
    }
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
}

bool PulseOutputStream::start()
{
    // A member's start and another member's connect exclude each other: a stream that connects
    // synchronised with the group's first while the group starts is refused by the server.
    std::unique_lock<std::mutex> membership;
    if (placement_.group) {
        membership = placement_.group->lockMembership();
    }
    bool uncorked = false;
    const bool started = cork(false, &uncorked);
    if (uncorked && placement_.group) {
        placement_.group->markStarted();
    }
    return started;
}

bool PulseOutputStream::stop()
{
    bool corked = false;
    const bool stopped = cork(true, &corked);
    if (corked && placement_.group) {
        placement_.group->markStopped();
    }
    return stopped;
}

bool PulseOutputStream::cork(bool corked, bool* changed)
{
    std::lock_guard lock(loop_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return false;
    }
    if (corked_ == corked) {
        return true; // a running stream keeps its time line
    }
    const bool done = completePulseOperation(*connection_, [&](pa_stream_success_cb_t done, void* outcome) {
        return pa_stream_cork(stream_, corked ? 1 : 0, done, outcome);
    });
    if (done) {
        corked_ = corked;
        if (!corked) {
            nextOrigin_ = 0; // corked, it kept no time: readings from now on
        }
        if (changed) {
            *changed = true;
        }
    }
    return done;
}

int64_t PulseOutputStream::holdDeepBuffer(bool deep)
{
    std::lock_guard lock(loop_);
    if (deep_ == deep || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return 0;
    }
    const pa_buffer_attr attributes = bufferAttributes(deep);
    pa_operation* operation = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr);
    if (!operation) {
        logf("audio output: the sound server refused a new buffer size ({})",
             pa_strerror(pa_context_errno(connection_->context())));
        return 0;
    }
    pa_operation_unref(operation);
    // A render in progress holds the loop lock: nothing is written past this point meanwhile.
    const int64_t soundEndsNs = deep_ && !deep ? hostTimeOfFrame(silenceUnplayed()) : 0;
    if (deep && placement_.group) {
        placement_.group->endPauseSilence();
    }
    deep_ = deep;
    return soundEndsNs;
}

int64_t PulseOutputStream::hostTimeOfFrame(uint64_t frame) const
{
    if (placement_.group && placement_.group->started()) {
        return placement_.group->hostTimeOfSample(frame);
    }
    const double originNs = nextOrigin_ > 0 ? medianOfReadings(origins_, nextOrigin_) : 0.0;
    return nextOrigin_ > 0 ? int64_t(std::llround(originNs + double(frame) * 1e9 / kSampleRate)) : 0;
}

void PulseOutputStream::setLevel(Level level)
{
    std::lock_guard lock(loop_);
    const Level sent = level_;
    level_ = level;
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    const uint32_t index = pa_stream_get_index(stream_);
    pa_context* context = connection_->context();
    if (level.gain != sent.gain) {
        const pa_cvolume volume = monoVolume(level.gain);
        sendLevel(pa_context_set_sink_input_volume(context, index, &volume, &logRefusedLevel, nullptr));
    }
    if (level.muted != sent.muted) {
        sendLevel(pa_context_set_sink_input_mute(context, index, level.muted ? 1 : 0, &logRefusedLevel,
                                                 nullptr));
    }
}

uint32_t PulseOutputStream::serverIndex() const
{
    std::lock_guard lock(loop_);
    return pa_stream_get_index(stream_);
}

int64_t PulseOutputStream::latencyNs() const
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0) {
        return deep_ ? kDeepLatencyNs : kShallowLatencyNs; // no timing information yet: what was asked for
    }
    return negative ? -int64_t(latency) * 1000 : int64_t(latency) * 1000;
}

int64_t PulseOutputStream::hostTimeOfNextFrame()
{
    // What is written now is heard after the stream's whole latency. Readings of it are taken
    // back to the host time at which the stream's first frame was heard, which stays put while
    // the device keeps time; the median of a few leaves out a reading that a late timing update
    // spoiled.
    const int64_t nowNs = hostTimeNs();
    const double origin = double(nowNs + latencyNs()) - double(framesWritten_) * 1e9 / kSampleRate;
    if (placement_.group) {
        placement_.group->noteOrigin(framesWritten_, origin, nowNs);
    }
    // Settled by its first readings, the mapping of a stream of its own holds: a later reading
    // spoiled by a busy machine must not move a sample that is played.
    if (!(placement_.group && placement_.group->started()) && nextOrigin_ < origins_.size()) {
        origins_[nextOrigin_++] = origin;
    }
    return hostTimeOfFrame(framesWritten_);
}

uint32_t PulseOutputStream::framesOfNextRender(uint32_t frames) const
{
    if (!placement_.group) {
        return frames;
    }
    const uint64_t change = placement_.group->nextChangeAfter(framesWritten_);
    return change == PulseStreamGroup::kNoChange
                   ? frames
                   : uint32_t(std::min<uint64_t>(frames, change - framesWritten_));
}

void PulseOutputStream::fill(size_t bytes)
{
    while (bytes >= kBytesPerFrame) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data) {
            return;
        }
        size = std::min(size, bytes) / kBytesPerFrame * kBytesPerFrame;
        if (size == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        // The server's buffer may hold anything: a render that writes nothing leaves silence.
        std::memset(data, 0, size);
        const int64_t hostTime = hostTimeOfNextFrame();
        const uint32_t frames = framesOfNextRender(uint32_t(size / kBytesPerFrame));
        size = frames * kBytesPerFrame;
        render_(static_cast<float*>(data), frames, hostTime);
        framesWritten_ += frames;
        if (placement_.group) {
            placement_.group->noteWritten(framesWritten_);
        }
        if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        bytes -= size;
    }
}

void PulseOutputStream::onWrite(pa_stream*, size_t bytes, void* self)
{
    static_cast<PulseOutputStream*>(self)->fill(bytes);
}

void PulseOutputStream::onStateChange(pa_stream*, void* self)
{
    static_cast<PulseOutputStream*>(self)->loop_.signal();
}

void PulseOutputStream::onUnderflow(pa_stream*, void* self)
{
    // The server played past what was written: heard as a gap, and what comes late is dropped.
    auto* output = static_cast<PulseOutputStream*>(self);
    logf("audio output: the sound server ran out of samples after {} frames written (underrun {})",
         output->framesWritten_, ++output->underruns_);
}

} // namespace pellix
