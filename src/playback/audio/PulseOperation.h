// Runs one sound-server operation to its end with the event loop locked, off the loop thread.
#pragma once

#include "playback/audio/PulseConnection.h"

#include <pulse/operation.h>

namespace pellix {

// `start(done, userdata)` begins the operation with a success callback of the usual form
// (`void(object*, int success, void*)`); true when the server reported success. A lost connection
// or a server that stopped answering ends the wait (PulseConnection::waitUntil) with false.
template <class Start>
bool completePulseOperation(PulseConnection& connection, Start start)
{
    struct Outcome {
        PulseThreadedMainloop* loop;
        bool success = false;
    } outcome{connection.mainloop()};
    auto done = [](auto*, int success, void* userdata) {
        auto* o = static_cast<Outcome*>(userdata);
        o->success = success != 0;
        o->loop->signal();
    };
    pa_operation* operation = start(done, &outcome);
    if (!operation) {
        return false;
    }
    const bool finished = connection.waitUntil([operation] {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    }) && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!finished) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return finished && outcome.success;
}

} // namespace pellix
