// One packet at a time over the socket pair between the player and its raw developer process,
// optionally with a descriptor passed along.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace pellix {

class RawDeveloperSocket {
public:
    enum class Received { Packet, Ended, TimedOut };

    // Sends `bytes` as one packet, with `passFd` when it is not -1; false when the other end is
    // gone (no signal is raised for it).
    static bool send(int socket, const void* data, size_t bytes, int passFd = -1);
    // Waits for one packet of exactly `bytes` bytes, until the deadline when there is one. A
    // descriptor passed along goes to `passedFd` (closed when the caller gives none). A packet of
    // another size counts as the end of the exchange.
    static Received receive(int socket, void* data, size_t bytes, int* passedFd,
                            std::optional<std::chrono::steady_clock::time_point> deadline);
};

} // namespace pellix
