// The calling thread's raw developer process: LibRaw's parse and development of a frame run in a
// process of their own (pellix-raw-developer), so that a frame LibRaw crashes or hangs on fails
// that frame alone. Each thread that develops frames has its own process, started at its first
// frame and again after one ended; the frame's bytes go over in a shared block the thread keeps,
// the developed picture is written into a block the thread lends the process from the blocks it
// keeps (one no picture of it still holds), mapped on both sides, not copied.
#pragma once

#include "readers/framefolder/development/RawPicture.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pellix {

namespace RawDeveloperProtocol {
enum class Ask : uint32_t;
struct Request;
struct Reply;
} // namespace RawDeveloperProtocol

class RawDeveloperProcess {
public:
    RawDeveloperProcess() = default;
    ~RawDeveloperProcess();
    RawDeveloperProcess(const RawDeveloperProcess&) = delete;
    RawDeveloperProcess& operator=(const RawDeveloperProcess&) = delete;

    static RawDeveloperProcess& forThisThread();
    // The longest one request may take before its process is ended (a hang); for tests.
    static void setTimeLimit(std::chrono::milliseconds limit);

    // Room for the next frame's `size` bytes, written by the caller before a request; nothing
    // when the block cannot be had.
    uint8_t* inputRoom(size_t size, std::string* error);
    // The requests, on the `size` bytes last written into the input room.
    std::optional<RawPicture> develop(size_t size, const RawDevelopOptions& options, std::string* error);
    bool canUnpack(size_t size);
    std::optional<RawFrameInfo> identify(size_t size);
    // Whether LibRaw may use threads of its own for this thread's frames.
    void setThreadsOfItsOwn(bool use) { threadsOfItsOwn_ = use; }

private:
    bool start(std::string* error);
    // Ends the process (killed when it still runs) and collects its exit: its wait status, -1 when
    // there is none.
    int reap();
    // Ends the process after a request failed; what ended it, also logged.
    std::string end(bool timedOut);
    // A request answered with its reply alone (an unpack check, an identification); true when it
    // came and says yes.
    bool ask(RawDeveloperProtocol::Ask what, size_t size, RawDeveloperProtocol::Reply& reply);
    bool exchange(RawDeveloperProtocol::Request request, const RawDevelopOptions* options,
                  RawDeveloperProtocol::Reply& reply, std::string* error);

    // The block lent for a picture of `bytes` bytes (a kept one no picture holds, or a new one);
    // its place in outputs_, or nothing when no block can be had.
    std::optional<size_t> outputBlock(size_t bytes);

    // A block pictures are developed into, mapped here for reading; free to lend again once no
    // picture holds its mapping.
    struct OutputBlock {
        int fd = -1;
        size_t bytes = 0;
        std::shared_ptr<uint8_t> mapping;
    };

    pid_t pid_ = -1;
    int socket_ = -1;
    int inputFd_ = -1;
    std::shared_ptr<uint8_t> input_;
    size_t inputBytes_ = 0;
    bool inputSent_ = false;
    bool threadsOfItsOwn_ = true;
    std::vector<OutputBlock> outputs_;
};

} // namespace pellix
