/*
 * Moves one fixed-size message per call across a socket, with at most one descriptor riding in the
 * control data. Receiving first waits in poll for data, a hang-up or the deadline, then reads, and
 * the size check after the read decides whether the message is usable. Both directions try again
 * when a signal interrupts them, and neither keeps state between calls or closes the socket.
 */
#include "readers/framefolder/development/RawDeveloperSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pellix {

namespace {

// Room for one descriptor in a message's control data.
union ControlRoom {
    // Gives the byte array the alignment that the CMSG macros need.
    cmsghdr header;
    char bytes[CMSG_SPACE(sizeof(int))];
};

// True when a packet is waiting; false at the deadline.
bool waitForPacket(int socket, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    while (true) {
        int timeout = -1;
        if (deadline) {
            // Rounded up, so 0.4 ms left becomes a wait of 1 ms instead of 0. Worked out again on
            // each pass, so an interrupted wait does not start over.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                                           std::chrono::steady_clock::now());
            // A deadline already past gives 0, one look without waiting; a negative timeout would
            // wait without end.
            timeout = int(std::max<int64_t>(left.count(), 0));
        }
        pollfd waiting{socket, POLLIN, 0};
        const int rc = ::poll(&waiting, 1, timeout);
        if (rc > 0) {
            return true; // a packet, the end, or an error: the read tells
        }
        if (rc == 0) {
            return false;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

} // namespace

bool RawDeveloperSocket::send(int socket, const void* data, size_t bytes, int passFd)
{
    iovec part{const_cast<void*>(data), bytes};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ControlRoom control{};
    if (passFd >= 0) {
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof(control.bytes);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &passFd, sizeof(int));
    }
    while (true) {
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent >= 0) {
            return size_t(sent) == bytes;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

RawDeveloperSocket::Received
RawDeveloperSocket::receive(int socket, void* data, size_t bytes, int* passedFd,
                            std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (passedFd) {
        *passedFd = -1;
    }
    if (!waitForPacket(socket, deadline)) {
        return Received::TimedOut;
    }
    iovec part{data, bytes};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ControlRoom control{};
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof(control.bytes);
    ssize_t got = 0;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    int fd = -1;
    // After a failed read the message still describes the buffer set up above, so there is no
    // control data to walk.
    for (cmsghdr* header = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len >= CMSG_LEN(sizeof(int))) {
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
        }
    }
    // A longer packet is cut to `bytes` and would pass the length test alone; MSG_TRUNC tells it
    // apart.
    const bool whole = got == ssize_t(bytes) && !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (!whole || !passedFd) {
        // The kernel has already opened the descriptor in this process, so a path that does not
        // hand it over must close it or it leaks.
        if (fd >= 0) {
            ::close(fd);
        }
        return whole ? Received::Packet : Received::Ended;
    }
    *passedFd = fd;
    return Received::Packet;
}

} // namespace pellix
