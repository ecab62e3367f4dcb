/*
 * Lowers the nice level of the calling thread alone and reports whether the wanted level holds.
 */
#include "base/ThreadPriority.h"

#include "base/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pellix {

bool raiseCurrentThreadPriority(int niceLevel, const char* role)
{
    // On Linux a thread id names the thread alone to setpriority.
    const auto thread = id_t(syscall(SYS_gettid));
    // A lower number is a higher priority: a thread at -11 asked for -4 stays as it is.
    if (getpriority(PRIO_PROCESS, thread) <= niceLevel) {
        return true;
    }
    if (setpriority(PRIO_PROCESS, thread, niceLevel) == 0) {
        return true;
    }
    // One flag serves all roles, so only the first refusal is logged.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
        logf("thread priority: the {} thread keeps the default priority ({})", role, std::strerror(errno));
    }
    return false;
}

} // namespace pellix
