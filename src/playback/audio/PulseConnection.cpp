#include "playback/audio/PulseConnection.h"

#include "base/Log.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <mutex>

namespace pellix {

namespace {

// A server that accepts the connection but never answers is given up on after this long.
constexpr pa_usec_t kConnectTimeoutUs = 5 * PA_USEC_PER_SEC;

struct ConnectWait {
    PulseThreadedMainloop* loop = nullptr;
    bool timedOut = false;
};

void onConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* wait = static_cast<ConnectWait*>(userdata);
    wait->timedOut = true;
    wait->loop->signal();
}

} // namespace

std::shared_ptr<PulseConnection> PulseConnection::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<PulseConnection> current;
    std::lock_guard lock(mutex);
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
    std::lock_guard lock(*loop_);
    context_ = pa_context_new(loop_->api(), clientName.c_str());
    if (!context_) {
        logLine("audio output: could not make a sound-server context; playing without sound");
        return false;
    }
    pa_context_set_state_callback(context_, &PulseConnection::onStateChange, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        logf("audio output: no sound server reachable ({}); playing without sound",
             pa_strerror(pa_context_errno(context_)));
        return false;
    }
    ConnectWait wait{loop_.get()};
    pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeoutUs, onConnectTimeout, &wait);
    pa_context_state_t state = pa_context_get_state(context_);
    while (state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state) && !wait.timedOut) {
        loop_->wait();
        state = pa_context_get_state(context_);
    }
    if (timer) {
        loop_->api()->time_free(timer);
    }
    if (state != PA_CONTEXT_READY) {
        logf("audio output: no sound server reachable ({}); playing without sound",
             wait.timedOut ? "no answer" : pa_strerror(pa_context_errno(context_)));
        return false;
    }
    ready_.store(true);
    return true;
}

void PulseConnection::onStateChange(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state) && self->ready_.exchange(false)) {
        logf("audio output: connection to the sound server lost ({})", pa_strerror(pa_context_errno(context)));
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
    if (loop_ && context_) {
        std::lock_guard lock(*loop_);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = nullptr;
    loop_.reset();
}

} // namespace pellix
