/*
 * Spawns a player process with its registration name as the argument, then polls the session bus
 * until the matching bus name has an owner. A start that fails, exits early or runs out of time
 * yields nothing, and the outer loop tries again under a new name. The calls block their thread
 * throughout, about ten seconds per attempt in the slowest case.
 */
#include "app/PXPPlayerLauncher.h"

#include "base/Log.h"
#include "util/identity/BusName.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <fmt/format.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace pellix {

namespace {

// Seconds between the Unix epoch and 1 January 2001, 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

bool isPublished(const std::string& busName)
{
    // No bus interface or a failed query counts as not published, so the caller goes on polling.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    const auto reply = bus->isServiceRegistered(QString::fromStdString(busName));
    return reply.isValid() && reply.value();
}

// True once the started process is gone (it is reaped here).
bool hasExited(pid_t pid)
{
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which also counts as gone.
    return reaped == pid || (reaped < 0 && errno == ECHILD);
}

void endProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    int status = 0;
    // Twenty checks 50 ms apart give the process about a second to end on SIGTERM. After that
    // SIGKILL is sent, and the blocking wait reaps it so no zombie remains.
    for (int i = 0; i < 20; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

} // namespace

std::string PXPPlayerLauncher::registrationName(std::chrono::system_clock::time_point now)
{
    // For example, Unix time 978307201.5 gives "Pellix Player1.500000".
    const double unixSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return fmt::format("Pellix Player{:f}", unixSeconds - kReferenceDateOffset);
}

std::optional<pid_t>
PXPPlayerLauncher::performLaunchPlayerTaskWithArguments(const std::string& executable,
                                                        const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, so argv must be complete by now and outlive the
    // spawn call. The list ends with a null pointer, as posix_spawn requires.
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The new player starts with default signal handling and nothing blocked, whatever the
    // calling thread has set; it stays in this process group.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, executable.c_str(), nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number directly; errno is not consulted.
    if (error != 0) {
        logf("could not start {}: error {}", executable, error);
        return std::nullopt;
    }
    return pid;
}

std::optional<std::string>
PXPPlayerLauncher::envokePlayerApplicationWithRegisteredName(const std::string& executable,
                                                             const std::string& name)
{
    const auto pid = performLaunchPlayerTaskWithArguments(executable, {name});
    if (!pid)
        return std::nullopt;
    const std::string busName = busNameFor(name);
    const auto usualWait = kLookups * kLookupInterval;
    // One lookup each 100 ms up to 10 s makes 100 lookups. The slow-start message comes once, when
    // 20 lookups (2 s) have passed.
    for (auto waited = std::chrono::milliseconds(0); waited < kSlowStartLimit; waited += kLookupInterval) {
        if (isPublished(busName))
            return busName;
        // Checked after the bus name. The process is already reaped here, so endProcess is not
        // needed.
        if (hasExited(*pid)) {
            logf("player \"{}\" ended before it published itself", name);
            return std::nullopt;
        }
        if (waited == usualWait)
            logf("player \"{}\" is slow to publish itself; waiting while it starts", name);
        std::this_thread::sleep_for(kLookupInterval);
    }
    logf("player \"{}\" did not publish itself in time; ended", name);
    endProcess(*pid);
    return std::nullopt;
}

std::optional<std::string> PXPPlayerLauncher::spawnNewVideoPlayer(const std::string& executable)
{
    // The name is made anew for each attempt, so a retry does not wait on the name of a failed
    // start.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = registrationName(std::chrono::system_clock::now());
        if (auto busName = envokePlayerApplicationWithRegisteredName(executable, name))
            return busName;
    }
    return std::nullopt;
}

} // namespace pellix
