#include "playback/audio/PulseThreadedMainloop.h"

#include "base/Log.h"
#include "base/ThreadPriority.h"

#include <pulse/thread-mainloop.h>

namespace pellix {

std::unique_ptr<PulseThreadedMainloop> PulseThreadedMainloop::start()
{
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        logLine("audio output: could not make the sound-server event loop");
        return nullptr;
    }
    // The loop thread feeds the sink: under load it must run before picture decoding does.
    // Queued before the thread starts: queued on a running loop without its lock, the loop could
    // run and free the one-shot event while the client library is still setting it up.
    pa_threaded_mainloop_once_unlocked(
            loop,
            [](pa_threaded_mainloop*, void*) {
                raiseCurrentThreadPriority(kAudioOutputNiceLevel, "audio output");
            },
            nullptr);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        logLine("audio output: could not start the sound-server event loop");
        return nullptr;
    }
    pa_threaded_mainloop_set_name(loop, "audio output");
    return std::unique_ptr<PulseThreadedMainloop>(new PulseThreadedMainloop(loop));
}

PulseThreadedMainloop::PulseThreadedMainloop(pa_threaded_mainloop* loop) : loop_(loop) {}

PulseThreadedMainloop::~PulseThreadedMainloop()
{
    if (pa_threaded_mainloop_in_thread(loop_)) {
        // Stopping from inside would wait for itself: leave the loop running rather than hang.
        logLine("audio output: event loop released from its own thread; left running");
        return;
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

pa_mainloop_api* PulseThreadedMainloop::api() const
{
    return pa_threaded_mainloop_get_api(loop_);
}

void PulseThreadedMainloop::lock()
{
    pa_threaded_mainloop_lock(loop_);
}

void PulseThreadedMainloop::unlock()
{
    pa_threaded_mainloop_unlock(loop_);
}

void PulseThreadedMainloop::signal()
{
    pa_threaded_mainloop_signal(loop_, 0);
}

void PulseThreadedMainloop::wait()
{
    pa_threaded_mainloop_wait(loop_);
}

bool PulseThreadedMainloop::inLoopThread() const
{
    return pa_threaded_mainloop_in_thread(loop_) != 0;
}

} // namespace pellix
