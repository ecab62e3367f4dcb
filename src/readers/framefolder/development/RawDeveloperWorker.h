// The raw developer process's side of the socket pair: develops, unpacks or identifies each frame
// the player sends, one at a time, until the player closes its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pellix {

class RawDeveloperWorker {
public:
    // What the worker does with a development, for tests of the player's side: develops it, ends
    // the process as a crash would, or never answers.
    enum class Fault { None, Abort, Hang };

    RawDeveloperWorker(int socket, Fault fault) : socket_(socket), fault_(fault) {}

    // Serves requests until the player's end closes; the process's exit status.
    int serve();

private:
    bool takeInputBlock(int fd, size_t bytes);
    bool develop(const void* request);
    bool answer(const void* request);

    int socket_;
    Fault fault_;
    std::shared_ptr<uint8_t> input_;
    size_t inputBytes_ = 0;
};

} // namespace pellix
