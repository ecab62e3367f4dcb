/*
 * Holds two streams on one sink and turns what the server does to them into counters a test can
 * read. join() makes the connection, and connect() creates both streams and waits until each is
 * ready or has failed. From then on the static callbacks, which get the object as a raw pointer,
 * update atomics that the accessors read without the mainloop lock. The destructor detaches those
 * callbacks before it lets the streams go.
 */
#include "playback/audio/SinkBystander.h"

#include "playback/audio/PulseConnection.h"

#include <pulse/stream.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace pellix::test {

namespace {

constexpr uint32_t kBystanderRate = 48000;

// True once waiting longer is pointless: ready, failed or terminated. An unconnected stream is not
// "good" either and counts as settled, so this only makes sense after the connect calls.
bool settled(pa_stream* stream)
{
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

} // namespace

std::unique_ptr<SinkBystander> SinkBystander::join(const std::string& sink)
{
    std::unique_ptr<SinkBystander> bystander(new SinkBystander);
    bystander->connection_ = PulseConnection::connect("pellix sink bystander");
    // On failure the half-built object is destroyed here; its destructor copes with streams that
    // were never created.
    if (!bystander->connection_ || !bystander->connection_->isReady() || !bystander->connect(sink)) {
        return nullptr;
    }
    return bystander;
}

bool SinkBystander::connect(const std::string& sink)
{
    std::lock_guard lock(*connection_->mainloop());
    const pa_sample_spec monoFloat{PA_SAMPLE_FLOAT32NE, kBystanderRate, 1};
    recorder_ = pa_stream_new(connection_->context(), "bystander recording", &monoFloat, nullptr);
    corked_ = pa_stream_new(connection_->context(), "bystander waiting", &monoFloat, nullptr);
    if (!recorder_ || !corked_) {
        return false;
    }
    // Set before connecting, so that no change of state goes by unseen.
    pa_stream_set_state_callback(recorder_, &SinkBystander::onRecordState, this);
    pa_stream_set_suspended_callback(recorder_, &SinkBystander::onSuspended, this);
    pa_stream_set_read_callback(recorder_, &SinkBystander::onRead, this);
    pa_stream_set_state_callback(corked_, &SinkBystander::onPlaybackState, this);
    const std::string monitor = sink + ".monitor";
    // 48000 / 50 is 960 samples, 20 ms or 3840 bytes a fragment; PA_STREAM_ADJUST_LATENCY asks the
    // server to fit the source's latency to it.
    const pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                    uint32_t(kBystanderRate / 50 * sizeof(float))};
    // The playback stream starts corked, so it adds no sound to the sink. Only it carries
    // PA_STREAM_FAIL_ON_SUSPEND: the recorder has to survive a suspend to count it.
    if (pa_stream_connect_record(recorder_, monitor.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0 ||
        pa_stream_connect_playback(corked_, sink.c_str(), nullptr,
                                   pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_FAIL_ON_SUSPEND),
                                   nullptr, nullptr) < 0) {
        return false;
    }
    connection_->waitUntil([this] { return settled(recorder_) && settled(corked_); });
    return pa_stream_get_state(recorder_) == PA_STREAM_READY &&
           pa_stream_get_state(corked_) == PA_STREAM_READY;
}

SinkBystander::~SinkBystander()
{
    if (!connection_ || !connection_->mainloop()) {
        return;
    }
    std::lock_guard lock(*connection_->mainloop());
    for (pa_stream* stream : {recorder_, corked_}) {
        if (!stream) {
            continue;
        }
        // Disconnecting changes the stream's state, and a callback run for that would reach an
        // object being destroyed.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        // Only a stream being created or ready can be disconnected; the reference from
        // pa_stream_new is given back in either case.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            pa_stream_disconnect(stream);
        }
        pa_stream_unref(stream);
    }
}

void SinkBystander::onRecordState(pa_stream*, void* self)
{
    // Wakes the wait in connect(), which reads the states again itself.
    static_cast<SinkBystander*>(self)->connection_->mainloop()->signal();
}

void SinkBystander::onPlaybackState(pa_stream* stream, void* self)
{
    auto* bystander = static_cast<SinkBystander*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        bystander->streamEnded_ = true;
    }
    bystander->connection_->mainloop()->signal();
}

void SinkBystander::onSuspended(pa_stream* stream, void* self)
{
    // The callback also runs on resume, and the query is negative on error; only 1, now suspended,
    // counts.
    if (pa_stream_is_suspended(stream) > 0) {
        ++static_cast<SinkBystander*>(self)->suspends_;
    }
}

void SinkBystander::onRead(pa_stream* stream, size_t, void* self)
{
    auto* bystander = static_cast<SinkBystander*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    // Takes every fragment waiting. Null data with a size is a hole in the recording, which still
    // has to be dropped to get past it; a size of 0 means an empty buffer, with nothing to drop.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        if (data) {
            const auto* samples = static_cast<const float*>(data);
            float loudest = bystander->loudest_.load();
            for (size_t i = 0; i < bytes / sizeof(float); ++i) {
                loudest = std::max(loudest, std::abs(samples[i]));
            }
            // A plain load and store is enough for the maximum, as only this callback writes it.
            bystander->loudest_ = loudest;
        }
        pa_stream_drop(stream);
    }
}

} // namespace pellix::test
