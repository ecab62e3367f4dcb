/*
 * Brings up an event loop and a client context, and blocks the caller until the server has
 * accepted or refused, or the time limit has passed. Callbacks on the loop thread only record what
 * happened and signal; the waiting thread wakes and tests its condition again. A failed attempt
 * still yields an object, with its loop and context already released, so callers have to ask
 * isReady() before using either.
 */
#include "playback/audio/PulseConnection.h"

#include "base/Log.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <atomic>
#include <mutex>

namespace pellix {

namespace {

// A server that stops answering is given up on after this long.
constexpr pa_usec_t kAnswerTimeoutUs = 5 * PA_USEC_PER_SEC;

struct Deadline {
    PulseThreadedMainloop* loop = nullptr;
    bool passed = false;
};

// Runs on the loop thread; the signal is needed to wake a waitUntil that would otherwise hear
// nothing from a silent server.
void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    deadline->loop->signal();
}

// Set once the log has said that no server is reachable; cleared by a connection that comes up,
// so that the log says it once for every time the server goes missing, not at every attempt.
std::atomic<bool> noServerSaid{false};

void sayNoServer(const char* why)
{
    if (!noServerSaid.exchange(true)) {
        logf("audio output: no sound server reachable ({}); playing without sound", why);
    }
}

} // namespace

std::shared_ptr<PulseConnection> PulseConnection::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<PulseConnection> current;
    std::lock_guard lock(mutex);
    // A connection that failed or was lost is handed out too while someone holds it; a new attempt
    // needs every holder gone. The mutex stays held while connecting, so simultaneous callers
    // share one attempt.
    if (auto existing = current.lock()) {
        return existing;
    }
    auto made = connect("Pellix2 Player");
    current = made;
    return made;
}

std::shared_ptr<PulseConnection> PulseConnection::connect(const std::string& clientName)
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    if (!connection->open(clientName)) {
        connection->close(); // nothing of a failed attempt is kept running
    }
    return connection;
}

bool PulseConnection::open(const std::string& clientName)
{
    loop_ = PulseThreadedMainloop::start();
    if (!loop_) {
        return false;
    }
    // The loop thread is already running, so the context is set up under its lock; the lock is
    // released on return, before connect calls close.
    std::lock_guard lock(*loop_);
    context_ = pa_context_new(loop_->api(), clientName.c_str());
    if (!context_) {
        logLine("audio output: could not make a sound-server context; playing without sound");
        return false;
    }
    pa_context_set_state_callback(context_, &PulseConnection::onStateChange, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        sayNoServer(pa_strerror(pa_context_errno(context_)));
        return false;
    }
    // A failed or terminated context also counts as settled, which is why the state is tested
    // again below.
    const bool settled = waitUntil([&] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        sayNoServer(settled ? pa_strerror(pa_context_errno(context_)) : "no answer");
        return false;
    }
    noServerSaid.store(false);
    ready_.store(true);
    return true;
}

bool PulseConnection::waitUntil(const std::function<bool()>& settled)
{
    Deadline deadline{loop_.get()};
    pa_time_event* timer =
            pa_context_rttime_new(context_, pa_rtclock_now() + kAnswerTimeoutUs, onDeadline, &deadline);
    // Tested before the first wait, because a condition that already holds may bring no further
    // signal. After each wake it is tested again, as signals for other users of the loop arrive
    // here too.
    bool done = settled();
    while (!done && !deadline.passed) {
        loop_->wait();
        done = settled();
    }
    if (timer) {
        // The timer points at the local deadline, so it must be gone before this returns.
        loop_->api()->time_free(timer);
    }
    return done;
}

void PulseConnection::onStateChange(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    // Only a connection that had been ready is logged as lost; a failure while connecting is
    // reported by open.
    if (!PA_CONTEXT_IS_GOOD(state) && self->ready_.exchange(false)) {
        logf("audio output: connection to the sound server lost ({})",
             pa_strerror(pa_context_errno(context)));
    }
    self->loop_->signal();
}

PulseConnection::~PulseConnection()
{
    close();
}

void PulseConnection::close()
{
    ready_.store(false);
    // After a failed attempt the destructor gets here a second time and finds nothing left to
    // release.
    if (loop_ && context_) {
        std::lock_guard lock(*loop_);
        // Cleared first, so that disconnecting does not call back into this object.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = nullptr;
    // Stopping the loop joins its thread, so the lock has to be released by now.
    loop_.reset();
}

} // namespace pellix
