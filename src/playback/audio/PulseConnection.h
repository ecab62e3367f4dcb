// The player's link to the sound server: one event loop and one client context, shared by every
// audio output stream of the process. When no server is reachable the connection stays unusable
// and its users play without sound; the log says so once until a connection comes up again.
#pragma once

#include "playback/audio/PulseThreadedMainloop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct pa_context;

namespace pellix {

class PulseConnection {
public:
    // The connection every output shares while any of its users is alive; made anew once all of
    // them are gone.
    static std::shared_ptr<PulseConnection> shared();
    // A connection of its own, to the server the environment names (PULSE_SERVER or the default).
    static std::shared_ptr<PulseConnection> connect(const std::string& clientName);

    // Releases the context, then stops the loop. Never the last owner on the loop thread.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // True while the context is connected; false when no server was reachable or it went away.
    bool isReady() const { return ready_.load(); }
    // The loop; null on a connection that never came up.
    PulseThreadedMainloop* mainloop() const { return loop_.get(); }
    // Use with the loop locked.
    pa_context* context() const { return context_; }
    // With the loop locked, off the loop thread: waits for the loop's signals until `settled`
    // holds; false when it still does not after a few seconds (a server that stopped answering).
    bool waitUntil(const std::function<bool()>& settled);

private:
    PulseConnection() = default;
    bool open(const std::string& clientName);
    void close();
    static void onStateChange(pa_context* context, void* self);

    std::unique_ptr<PulseThreadedMainloop> loop_;
    pa_context* context_ = nullptr;
    std::atomic<bool> ready_{false};
};

} // namespace pellix
