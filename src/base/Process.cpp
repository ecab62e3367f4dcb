/*
 * Starts a program in its own process group, feeds it input, gathers both output streams and reaps
 * it, all within one optional deadline. runProcess makes the channels, spawns the child and drops
 * its own copies of the child's ends; pumpChannels then moves data until both outputs close, and
 * waitForChild collects the exit. Either of those two can report that the deadline passed; the
 * whole group is then killed and the child still reaped. Fd owns the descriptors, so an early
 * return closes what was opened.
 */
#include "base/Process.h"

#include "base/Log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

extern char** environ;

namespace pellix {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Read end first, write end second; both close on exec.
bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = Fd(fds[0]);
    writeEnd = Fd(fds[1]);
    return true;
}

// Standard input goes through a socket so a child that exits early cannot raise SIGPIPE here.
bool makeInputChannel(Fd& ours, Fd& childs)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    ours = Fd(fds[0]);
    childs = Fd(fds[1]);
    ::shutdown(fds[0], SHUT_RD);
    ::shutdown(fds[1], SHUT_WR);
    return true;
}

// Ties the two posix_spawn objects to a scope, so the early return after a failed spawn destroys
// them too.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

struct Channels {
    Fd input;  // ours: write end for standard input, or invalid
    Fd output; // ours: read end of standard output
    Fd error;  // ours: read end of standard error
};

// Moves the pipes' data until both outputs reach end of file or the deadline passes.
// Returns false on timeout.
bool pumpChannels(Channels& ch, std::string_view input, ProcessResult& result,
                  std::optional<std::chrono::steady_clock::time_point> deadline)
{
    size_t written = 0;
    char buffer[65536];
    while (ch.output.valid() || ch.error.valid()) {
        // Rebuilt each round because channels close on the way; closed ones are left out, so count
        // may be below 3.
        pollfd fds[3];
        nfds_t count = 0;
        auto add = [&](Fd& fd, short events) {
            if (fd.valid())
                fds[count++] = pollfd{fd.get(), events, 0};
        };
        add(ch.output, POLLIN);
        add(ch.error, POLLIN);
        add(ch.input, POLLOUT);
        int waitMs = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // The cast above drops the fraction, so 5.7 ms left counts as 5 and waits 6, which
            // wakes after the deadline rather than just short of it. The cap keeps the value
            // within int.
            waitMs = int(std::min<long long>(left.count() + 1, 1 << 30));
        }
        int ready = ::poll(fds, count, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            logf("runProcess: poll failed: {}", std::strerror(errno));
            return true;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // Hang-ups and errors count too, not just the requested events: the read or send below
            // then sees end of file or the failure and closes the channel.
            if (fds[i].revents == 0)
                continue;
            if (ch.input.valid() && fds[i].fd == ch.input.get()) {
                // Sends what fits and resumes at written next round. A blocking send could wait on
                // a child that is itself blocked on a full output pipe, and neither would move.
                ssize_t n = ::send(ch.input.get(), input.data() + written, input.size() - written,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    written += size_t(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    ch.input.reset(); // done, or the child stopped reading
                continue;
            }
            bool isOutput = ch.output.valid() && fds[i].fd == ch.output.get();
            Fd& fd = isOutput ? ch.output : ch.error;
            std::string& sink = isOutput ? result.standardOutput : result.standardError;
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0)
                sink.append(buffer, size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                fd.reset();
        }
    }
    return true;
}

// An exit code of 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
int statusFromWait(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Waits for the child; with a deadline, gives up at it (returns false, child still running).
bool waitForChild(pid_t pid, int& status, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    for (;;) {
        pid_t done = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
        if (done == pid)
            return true;
        // Status -1 marks that the exit could not be read; runProcess turns it into exit status
        // -1.
        if (done < 0 && errno != EINTR) {
            logf("runProcess: waitpid failed: {}", std::strerror(errno));
            status = -1;
            return true;
        }
        // Zero comes back only with WNOHANG, which is used only with a deadline, so *deadline is
        // set here.
        if (done == 0) {
            // Output closed but still running: poll the exit until the deadline.
            if (std::chrono::steady_clock::now() >= *deadline)
                return false;
            ::usleep(2000);
        }
    }
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        logLine("runProcess: no program given");
        return result;
    }
    Channels ours;
    Fd childIn, childOut, childErr;
    const bool feedInput = !options.standardInput.empty();
    if (!makePipe(ours.output, childOut) || !makePipe(ours.error, childErr) ||
        (feedInput && !makeInputChannel(ours.input, childIn))) {
        logf("runProcess: cannot make pipes for {}: {}", argv[0], std::strerror(errno));
        return result;
    }

    SpawnSetup setup;
    if (feedInput)
        posix_spawn_file_actions_adddup2(&setup.actions, childIn.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copy, so the child keeps its standard streams while the
    // pipe ends themselves close at exec.
    posix_spawn_file_actions_adddup2(&setup.actions, childOut.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, childErr.get(), STDERR_FILENO);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory.c_str());
    // Its own process group, so a timeout can end the program together with its children.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    // Signal handling starts at the defaults whatever this process ignores or blocks.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    // The group and signal settings above take effect only through these flags.
    posix_spawnattr_setflags(&setup.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The pointers borrow argv's strings, which must stay unchanged until the spawn; the list ends
    // with a null pointer, as exec requires.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int err = posix_spawnp(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (err != 0) {
        logf("runProcess: cannot start {}: {}", argv[0], std::strerror(err));
        return result;
    }
    result.started = true;
    // The parent's copies must go before pumping: while it holds a write end itself, reading that
    // pipe never reaches end of file.
    childIn.reset();
    childOut.reset();
    childErr.reset();

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (options.timeout)
        deadline = std::chrono::steady_clock::now() + *options.timeout;
    int status = 0;
    if (!pumpChannels(ours, options.standardInput, result, deadline) ||
        !waitForChild(pid, status, deadline)) {
        // Only a deadline makes either call return false, so options.timeout is set here. The
        // child has not been reaped yet, so its pid cannot have passed to another process and the
        // kill hits the right group.
        result.timedOut = true;
        ::kill(-pid, SIGKILL);
        logf("runProcess: {} timed out after {} ms and was killed", argv[0], options.timeout->count());
        // Reaps the killed child so no zombie remains; without a deadline this blocks until it is
        // gone.
        waitForChild(pid, status, std::nullopt);
    }
    result.exitStatus = status == -1 ? -1 : statusFromWait(status);
    return result;
}

} // namespace pellix
