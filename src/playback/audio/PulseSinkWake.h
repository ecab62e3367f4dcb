// Wakes a sink that sleeps while nothing plays on it. An idle sink may render long blocks ahead
// and sleep through them (a null sink takes up to two seconds); streams uncorked then are not
// asked for sound until the block ends, and a rewind cannot shorten the sleep by more than the
// streams' own small latency. Suspended and resumed while idle, the sink renders at once, in
// the blocks its corked streams ask for. A sink that plays for anyone is left alone.
#pragma once

#include <cstdint>

namespace pellix {

class PulseConnection;

// With the loop locked, off the loop thread: true when the sink was idle and has been woken.
bool wakeIdleSink(PulseConnection& connection, uint32_t sinkIndex);

} // namespace pellix
