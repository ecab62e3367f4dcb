// Other programs a benchmark runs beside the player and what the kernel tells about them and the
// machine: CPU seconds and peak resident size of a process by its id, the load average of the run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pellix::bench {

struct ProcessFigures {
    double cpuSeconds = 0;      // user plus system, so far
    double peakResidentMiB = 0; // VmHWM
};

// The figures of a live process; zeros when it is gone.
ProcessFigures figuresOfProcess(pid_t pid);
// The one-minute load average.
double loadAverage();
// Starts the program (looked up on PATH) with standard input, output and error on /dev/null,
// closing `closeInChild` in it when given; its id, or -1 when it did not start.
pid_t spawnQuietly(std::vector<std::string> arguments, int closeInChild = -1);

} // namespace pellix::bench
