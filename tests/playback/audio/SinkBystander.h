// Another application on a sink, on a sound-server connection of its own: a corked stream that
// asked the server to end it rather than pause it should the sink be suspended, and a recorder
// of the sink's monitor that notes each suspend of the monitor and the loudest sample it heard.
// What it saw tells whether a player left the sink, and the sink's other clients, alone.
#pragma once

#include <atomic>
#include <memory>
#include <string>

struct pa_stream;

namespace pellix {
class PulseConnection;
}

namespace pellix::test {

class SinkBystander {
public:
    // Both streams connected to the sink; null when the server cannot be reached or refuses them.
    static std::unique_ptr<SinkBystander> join(const std::string& sink);
    ~SinkBystander();
    SinkBystander(const SinkBystander&) = delete;
    SinkBystander& operator=(const SinkBystander&) = delete;

    // Times the monitor was suspended so far.
    int suspends() const { return suspends_.load(); }
    // True once the server has ended the corked stream.
    bool streamEnded() const { return streamEnded_.load(); }
    // The largest magnitude of any sample recorded so far.
    float loudest() const { return loudest_.load(); }

private:
    SinkBystander() = default;
    bool connect(const std::string& sink);
    static void onRecordState(pa_stream* stream, void* self);
    static void onPlaybackState(pa_stream* stream, void* self);
    static void onSuspended(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);

    std::shared_ptr<PulseConnection> connection_;
    pa_stream* recorder_ = nullptr;
    pa_stream* corked_ = nullptr;
    std::atomic<int> suspends_{0};
    std::atomic<bool> streamEnded_{false};
    std::atomic<float> loudest_{0.0f};
};

} // namespace pellix::test
