/*
 * Asks the server for the sink's state and, if it is idle, suspends and then resumes it. The
 * query's callback fills a struct on the waiting function's stack and signals the loop, which lets
 * the wait end. An invalid index, a failed query or a sink in another state stops the work before
 * anything is suspended.
 */
#include "playback/audio/PulseSinkWake.h"

#include "base/Log.h"
#include "playback/audio/PulseConnection.h"
#include "playback/audio/PulseOperation.h"

#include <pulse/context.h>
#include <pulse/introspect.h>

#include <atomic>

namespace pellix {

namespace {

struct SinkState {
    PulseThreadedMainloop* loop;
    bool answered = false;
    bool idle = false;
};

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* state = static_cast<SinkState*>(userdata);
    if (info) {
        state->idle = info->state == PA_SINK_IDLE;
    }
    // A non-zero eol marks the end of the reply or, when negative, its failure. Either ends the
    // wait, and after a failure idle is still false, so the sink is left alone.
    if (eol != 0) {
        state->answered = true;
        state->loop->signal();
    }
}

bool sinkIsIdle(PulseConnection& connection, uint32_t sinkIndex)
{
    SinkState state{connection.mainloop()};
    pa_operation* operation =
            pa_context_get_sink_info_by_index(connection.context(), sinkIndex, &onSinkInfo, &state);
    if (!operation) {
        return false;
    }
    const bool answered = connection.waitUntil([&state] { return state.answered; });
    // Cancelled so that the callback cannot run later and write to state once this function has
    // returned.
    if (!answered) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return answered && state.idle;
}

bool suspendSink(PulseConnection& connection, uint32_t sinkIndex, bool suspend)
{
    return completePulseOperation(connection, [&](pa_context_success_cb_t done, void* outcome) {
        return pa_context_suspend_sink_by_index(connection.context(), sinkIndex, suspend ? 1 : 0, done, outcome);
    });
}

} // namespace

bool wakeIdleSink(PulseConnection& connection, uint32_t sinkIndex)
{
    if (sinkIndex == PA_INVALID_INDEX || !sinkIsIdle(connection, sinkIndex)) {
        return false;
    }
    const bool suspended = suspendSink(connection, sinkIndex, true);
    // Resumed whatever the suspend's answer, so that the sink is never left suspended by us.
    const bool resumed = suspendSink(connection, sinkIndex, false);
    if (!suspended || !resumed) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true)) {
            logLine("audio output: the sound server did not wake its idle sink; the first sound may come late");
        }
        return false;
    }
    return true;
}

} // namespace pellix
