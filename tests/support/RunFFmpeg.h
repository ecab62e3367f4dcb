// Runs the `ffmpeg` command quietly for a test fixture: true when it started and succeeded
// within the timeout.
#pragma once

#include "base/Process.h"

#include <chrono>
#include <string>
#include <vector>

namespace pellix::test {

inline bool runFFmpeg(std::vector<std::string> arguments,
                      std::chrono::seconds timeout = std::chrono::seconds(60))
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.timeout = timeout;
    const ProcessResult result = runProcess(argv, options);
    return result.started && !result.timedOut && result.exitStatus == 0;
}

} // namespace pellix::test
