#include "base/AllocatorArenas.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <string_view>

#include <mutex>
#include <utility>
#include <vector>

namespace pellix {

void limitAllocatorArenas()
{
    if (mallopt(M_ARENA_MAX, 2) != 1) {
        logf("allocator: could not limit the number of heaps");
    }
}

std::optional<std::string> tunablesWithHugePages(const char* current)
{
    constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";
    const std::string now = current ? current : "";
    if (now.find("glibc.malloc.hugetlb") != std::string::npos) {
        return std::nullopt;
    }
    return now.empty() ? std::string(kHugePages) : now + ":" + std::string(kHugePages);
}

namespace {

// The process's own arguments, as the kernel keeps them: callable before main has them to give.
std::vector<std::string> argumentsOfThisProcess()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) {
        arguments.push_back(argument);
    }
    return arguments;
}

} // namespace

void backLargeBlocksWithHugePages()
{
    const std::optional<std::string> tunables = tunablesWithHugePages(std::getenv("GLIBC_TUNABLES"));
    if (!tunables) {
        return;
    }
    // The program's own path, not /proc/self/exe: the process keeps its name.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::string> arguments = argumentsOfThisProcess();
    if (error || arguments.empty() || setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) {
        return;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    logf("allocator: could not restart with large blocks on huge pages: {}", std::strerror(errno));
}

void returnFreedHeapMemory()
{
    malloc_trim(0);
}

namespace {

struct HeapReturns {
    std::mutex mutex;
    size_t holds = 0;
    bool wanted = false;
};

HeapReturns& heapReturns()
{
    static auto* returns = new HeapReturns; // never destroyed: holds may end during exit
    return *returns;
}

} // namespace

void returnFreedHeapMemorySoon()
{
    HeapReturns& returns = heapReturns();
    {
        std::lock_guard lock(returns.mutex);
        if (returns.holds > 0) {
            returns.wanted = true;
            return;
        }
    }
    GlobalQueue::shared().async(returnFreedHeapMemory);
}

std::shared_ptr<const void> holdHeapReturns()
{
    HeapReturns& returns = heapReturns();
    {
        std::lock_guard lock(returns.mutex);
        ++returns.holds;
    }
    return {&returns, [](const void*) {
                HeapReturns& held = heapReturns();
                bool run = false;
                {
                    std::lock_guard lock(held.mutex);
                    run = --held.holds == 0 && std::exchange(held.wanted, false);
                }
                if (run) {
                    GlobalQueue::shared().async(returnFreedHeapMemory);
                }
            }};
}

} // namespace pellix
