/*
 * Reads process and machine figures from /proc and starts helper programs with their output
 * silenced. A figure that cannot be read stays zero, so callers get no separate error.
 */
#include "ProcessFigures.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Handing this to the child passes on changes made with setenv, such as the DISPLAY of a private
// screen.
extern char** environ;

namespace pellix::bench {

ProcessFigures figuresOfProcess(pid_t pid)
{
    ProcessFigures figures;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream stat(folder + "/stat");
    std::string line;
    if (std::getline(stat, line)) {
        // The fields after the command name, which ends at the last ')'; utime and stime are the
        // 14th and 15th fields of the line, the 12th and 13th after the name.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        // The first field after the name is the third of the line, hence the start at 3. With 100
        // ticks a second, a utime of 150 and a stime of 50 give 2 seconds.
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) {
                ticks += std::atof(field.c_str());
            }
        }
        figures.cpuSeconds = ticks / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status(folder + "/status");
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The value follows the six characters of the label, in KiB; atof skips the blanks
            // before it and stops at the unit.
            figures.peakResidentMiB = std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return figures;
}

double loadAverage()
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

pid_t spawnQuietly(std::vector<std::string> arguments, int closeInChild)
{
    // The pointers lead into `arguments`, which is this function's own copy and outlives the spawn
    // call.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (closeInChild >= 0) {
        posix_spawn_file_actions_addclose(&actions, closeInChild);
    }
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno, so only 0 means that the id
    // is valid.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace pellix::bench
