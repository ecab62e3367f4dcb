/*
 * Runs the requests of one thread against a child process over a packet socket. The caller fills
 * the input block, a request goes out, and exchange answers the child's questions until the final
 * reply arrives; the child is started on demand, and a failed exchange kills and collects it.
 * Pixels and file bytes travel in shared memory whose descriptors are passed along the socket.
 * Apart from the time limit, the state belongs to one object per thread, so it is used without
 * locks.
 */
#include "readers/framefolder/RawDeveloperProcess.h"

#include "base/Log.h"
#include "readers/framefolder/development/RawDeveloperProtocol.h"
#include "readers/framefolder/development/RawDeveloperSocket.h"
#include "readers/framefolder/development/RawSharedMemory.h"
#include "util/fs/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pellix {

namespace {

using namespace RawDeveloperProtocol;

// Long enough for a full-size development on a busy two-core machine many times over.
std::atomic<int64_t> timeLimitMilliseconds{30000};

// Input blocks grow in whole steps, so that frames of nearly one size share one.
constexpr size_t kBlockStep = size_t(1) << 20;

std::string developerPath()
{
    // The environment variable wins over the built-in path; when set but empty it counts as unset.
    if (const char* path = std::getenv("PELLIX_RAW_DEVELOPER"); path && *path) {
        return path;
    }
    return PELLIX_RAW_DEVELOPER_PATH;
}

// The player's environment, with the C library's allocator in the developer asked to back its
// large blocks with huge pages: LibRaw takes its picture buffers afresh for every frame, and
// faulting them in a small page at a time costs as much as a sixth of a development.
std::vector<std::string> developerEnvironment()
{
    constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
    std::vector<std::string> environment;
    std::string tunables = std::string(kTunables) + "glibc.malloc.hugetlb=1";
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.substr(0, kTunables.size()) == kTunables) {
            // Settings already in the environment are kept and ours is appended after a colon, the
            // separator glibc expects. The old entry is not copied as well, so the developer sees
            // one GLIBC_TUNABLES variable.
            tunables = std::string(text) + ":glibc.malloc.hugetlb=1";
        } else {
            environment.emplace_back(text);
        }
    }
    environment.push_back(tunables);
    return environment;
}

// Starts the developer with `socket` as its descriptor kSocket and no other of ours; its pid, or
// -1 with errno's reason in error.
pid_t spawnDeveloper(int socket, std::string* error)
{
    const std::string path = developerPath();
    const std::string parent = std::to_string(::getpid());
    std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>(parent.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order of these two actions matters: the socket's own number may lie above kSocket, where
    // closing first would lose it. The duplicate made by dup2 does not inherit close-on-exec, so
    // it stays open in the developer.
    posix_spawn_file_actions_adddup2(&actions, socket, kSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, kSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask survive an exec, so both are reset; otherwise the
    // developer would start with whatever the calling thread had blocked or the player had set to
    // be ignored.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // Must outlive the spawn call, since envp only points into these strings.
    auto environment = developerEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // posix_spawn returns the error number itself and does not report it through errno.
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = "the raw developer " + path + " cannot be started: " + std::strerror(rc);
        return -1;
    }
    return pid;
}

std::string endedBy(int status)
{
    if (WIFSIGNALED(status)) {
        // The name is null for a signal without an abbreviation, and the number then stands alone.
        // On Linux a segmentation fault reads "signal 11, SIGSEGV".
        const char* name = ::sigabbrev_np(WTERMSIG(status));
        return "the raw developer process ended on this frame (signal " + std::to_string(WTERMSIG(status)) +
               (name ? std::string(", SIG") + name : std::string()) + ")";
    }
    return "the raw developer process ended on this frame (exit status " +
           std::to_string(WEXITSTATUS(status)) + ")";
}

// Reads a fixed-size field from a reply, stopping at its end when it holds no terminating zero.
std::string text(const char* field, size_t room)
{
    return std::string(field, ::strnlen(field, room));
}

} // namespace

// For the object of forThisThread this runs when the thread exits, so the child does not outlive
// the thread it serves.
RawDeveloperProcess::~RawDeveloperProcess()
{
    if (pid_ > 0) {
        reap();
    }
    if (inputFd_ >= 0) {
        ::close(inputFd_);
    }
    for (const OutputBlock& block : outputs_) {
        ::close(block.fd); // a picture still held keeps its mapping
    }
}

RawDeveloperProcess& RawDeveloperProcess::forThisThread()
{
    thread_local RawDeveloperProcess process;
    return process;
}

void RawDeveloperProcess::setTimeLimit(std::chrono::milliseconds limit)
{
    // One limit for all threads, read at the start of each exchange; a request already under way
    // keeps its deadline.
    timeLimitMilliseconds = limit.count();
}

uint8_t* RawDeveloperProcess::inputRoom(size_t size, std::string* error)
{
    // A block that is large enough is used again at the same address, so the developer's existing
    // mapping of it stays good and no descriptor has to be sent.
    if (input_ && size <= inputBytes_) {
        return input_.get();
    }
    // Rounds up to whole steps of 1 MiB: 1,500,000 bytes take 2,097,152. The outer maximum gives
    // an empty file one step, as a mapping cannot have zero length.
    const size_t bytes = std::max<size_t>((size + kBlockStep - 1) / kBlockStep * kBlockStep, kBlockStep);
    input_.reset();
    inputBytes_ = 0;
    if (inputFd_ >= 0) {
        ::close(inputFd_);
    }
    inputFd_ = RawSharedMemory::create(bytes);
    input_ = RawSharedMemory::map(inputFd_, bytes, true, false);
    if (!input_) {
        *error = "cannot hold the file";
        return nullptr;
    }
    inputBytes_ = bytes;
    // The developer knows only the former block, so the next request must carry the new
    // descriptor.
    inputSent_ = false;
    return input_.get();
}

bool RawDeveloperProcess::start(std::string* error)
{
    int pair[2];
    // Sequenced packets keep message boundaries, so one send arrives as one receive. Close-on-exec
    // keeps both ends out of other programs the player starts.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = std::string("no socket for the raw developer: ") + std::strerror(errno);
        return false;
    }
    FileDescriptor ours(pair[0]);
    FileDescriptor theirs(pair[1]);
    // Moved off the number it is given in the developer, where it would stay closed on exec.
    FileDescriptor moved(theirs.get() == kSocket ? ::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kSocket + 1) : -1);
    const pid_t pid = spawnDeveloper(moved.get() >= 0 ? moved.get() : theirs.get(), error);
    if (pid < 0) {
        return false;
    }
    pid_ = pid;
    socket_ = ours.release();
    // A fresh process has never been given the input block, even when an earlier one had it.
    inputSent_ = false;
    return true;
}

// The child is killed before the wait, so a hung one cannot block this thread. One that has
// already ended is unaffected by the signal and still yields its own exit status. Its pid cannot
// be reused until waitpid has collected it, so the signal cannot reach another process.
int RawDeveloperProcess::reap()
{
    ::close(socket_);
    socket_ = -1;
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    pid_ = -1;
    return reaped < 0 ? -1 : status;
}

std::string RawDeveloperProcess::end(bool timedOut)
{
    const int status = reap();
    std::string why;
    // After a timeout the wait status would normally show just our own SIGKILL, so the time limit
    // is given as the reason instead.
    if (timedOut) {
        why = fmt::format("the raw developer process did not finish this frame in {:.1f} s and was ended",
                          double(timeLimitMilliseconds.load()) / 1000.0);
    } else {
        why = status < 0 ? "the raw developer process ended on this frame" : endedBy(status);
    }
    logf("Raw frame refused: {}", why);
    return why;
}

// True means that a final reply arrived, not that the frame succeeded; callers must still look at
// reply.ok. On false the process has been ended or was never started, and the next request starts
// a new one.
bool RawDeveloperProcess::exchange(Request request, const RawDevelopOptions* options, Reply& reply,
                                   std::string* error)
{
    if (pid_ < 0 && !start(error)) {
        return false;
    }
    int passFd = -1;
    // The descriptor goes over once per block and process; later requests rely on the mapping the
    // developer already has.
    if (!inputSent_) {
        request.blockBytes = inputBytes_;
        passFd = inputFd_;
    }
    // One deadline covers the whole exchange, including every question in between, so a developer
    // that keeps asking cannot extend its time. Starting the process is not counted.
    const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMilliseconds.load());
    if (!RawDeveloperSocket::send(socket_, &request, sizeof request, passFd)) {
        *error = end(false);
        return false;
    }
    inputSent_ = true;
    while (true) {
        const auto got = RawDeveloperSocket::receive(socket_, &reply, sizeof reply, nullptr, deadline);
        if (got != RawDeveloperSocket::Received::Packet) {
            *error = end(got == RawDeveloperSocket::Received::TimedOut);
            return false;
        }
        if (reply.answer == Answer::Done) {
            return true;
        }
        Response response;
        int lent = -1;
        if (reply.answer == Answer::WidthQuestion) {
            // The caller's function runs here, on the requesting thread and within the deadline.
            // Requests without options, such as identify, answer zero.
            response.halfSize =
                    options && options->halfSizeForWidth && options->halfSizeForWidth(reply.width) ? 1 : 0;
        } else if (const auto block = outputBlock(size_t(reply.blockBytes))) {
            response.block = uint32_t(*block);
            response.blockBytes = outputs_[*block].bytes;
            lent = outputs_[*block].fd;
        }
        // When no block could be had, the response goes out with its default fields and no
        // descriptor; the exchange goes on and the developer gives the final answer.
        if (!RawDeveloperSocket::send(socket_, &response, sizeof response, lent)) {
            *error = end(false);
            return false;
        }
    }
}

std::optional<RawPicture> RawDeveloperProcess::develop(size_t size, const RawDevelopOptions& options,
                                                       std::string* error)
{
    Request request;
    request.ask = Ask::Develop;
    // A fixed wish for half size comes before the function, which is consulted only when halfSize
    // is false, once the developer knows the width.
    request.halfSize = options.halfSize ? HalfSize::Yes
                                        : (options.halfSizeForWidth ? HalfSize::AskWithWidth : HalfSize::No);
    request.bitsPerSample = options.bitsPerSample == 16 ? 16 : 8;
    request.applyOrientation = options.applyOrientation ? 1 : 0;
    request.threadsOfItsOwn = threadsOfItsOwn_ ? 1 : 0;
    request.size = size;
    Reply reply;
    if (!exchange(request, &options, reply, error)) {
        return std::nullopt;
    }
    if (!reply.ok) {
        *error = text(reply.error, sizeof reply.error);
        return std::nullopt;
    }
    RawPicture picture;
    picture.width = reply.width;
    picture.height = reply.height;
    picture.bitsPerSample = reply.bitsPerSample == 16 ? 16 : 8;
    picture.bytesPerRow = size_t(reply.bytesPerRow);
    // The reply names a block by its place in outputs_; a number past the end gives no block and
    // is treated as damage.
    const OutputBlock* block = reply.block < outputs_.size() ? &outputs_[reply.block] : nullptr;
    // The offset is compared with the block size before it is subtracted, so the unsigned
    // difference cannot wrap. With a block of 1000 bytes and an offset of 200, a picture may
    // extend over at most 800. The row check is done in 64 bits for the same reason.
    const bool fits = block && block->mapping && picture.width > 0 && picture.height > 0 &&
                      reply.bytesPerRow >= uint64_t(picture.width) * picture.bytesPerPixel() &&
                      reply.dataOffset <= block->bytes && picture.extent() <= block->bytes - reply.dataOffset;
    if (!fits) {
        *error = "the raw developer gave a damaged picture";
        return std::nullopt;
    }
    picture.data = block->mapping.get() + reply.dataOffset;
    // Held through the block's mapping: the block is not lent again while the picture lives.
    picture.storage = std::shared_ptr<const void>(block->mapping, picture.data);
    return picture;
}

std::optional<size_t> RawDeveloperProcess::outputBlock(size_t bytes)
{
    std::optional<size_t> best;
    std::optional<size_t> freeButSmall;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        // A count of one means that only outputs_ holds the mapping. Any higher count belongs to a
        // picture still in use, whose pixels would be overwritten if the block were lent.
        if (outputs_[i].mapping.use_count() != 1) {
            continue;
        }
        if (outputs_[i].bytes < bytes) {
            // Picks the smallest free block that fits, leaving larger ones for larger pictures:
            // with 4, 8 and 12 MiB free, a 6 MiB picture takes the 8.
            freeButSmall = i;
        } else if (!best || outputs_[i].bytes < outputs_[*best].bytes) {
            best = i;
        }
    }
    if (best) {
        return best;
    }
    OutputBlock block;
    block.bytes = std::max<size_t>((bytes + kBlockStep - 1) / kBlockStep * kBlockStep, kBlockStep);
    block.fd = RawSharedMemory::create(block.bytes);
    // Every page at once, here: the developer then writes into memory already there.
    block.mapping = RawSharedMemory::map(block.fd, block.bytes, false, true);
    if (!block.mapping) {
        if (block.fd >= 0) {
            ::close(block.fd);
        }
        return std::nullopt;
    }
    if (freeButSmall) {
        // Free but too small for this picture: replaced by the larger one.
        ::close(outputs_[*freeButSmall].fd);
        outputs_[*freeButSmall] = std::move(block);
        // Replacing in place keeps the list from growing each time the picture size goes up, and
        // leaves the places of the other blocks unchanged.
        return freeButSmall;
    }
    outputs_.push_back(std::move(block));
    return outputs_.size() - 1;
}

// No answer and a refusal both give false here. The error text is dropped, though a process that
// ended has been logged by then.
bool RawDeveloperProcess::ask(RawDeveloperProtocol::Ask what, size_t size, RawDeveloperProtocol::Reply& reply)
{
    Request request;
    request.ask = what;
    request.threadsOfItsOwn = threadsOfItsOwn_ ? 1 : 0;
    request.size = size;
    std::string error;
    return exchange(request, nullptr, reply, &error) && reply.ok;
}

bool RawDeveloperProcess::canUnpack(size_t size)
{
    Reply reply;
    return ask(Ask::CanUnpack, size, reply);
}

std::optional<RawFrameInfo> RawDeveloperProcess::identify(size_t size)
{
    Reply reply;
    if (!ask(Ask::Identify, size, reply)) {
        return std::nullopt;
    }
    RawFrameInfo info;
    info.width = reply.width;
    info.height = reply.height;
    info.rawWidth = reply.rawWidth;
    info.rawHeight = reply.rawHeight;
    info.make = text(reply.make, sizeof reply.make);
    info.model = text(reply.model, sizeof reply.model);
    return info;
}

} // namespace pellix
