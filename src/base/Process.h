// Runs a program without a shell and collects its output. The program is looked up on PATH.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

struct ProcessOptions {
    std::filesystem::path workingDirectory; // empty: the current directory
    std::string standardInput;              // empty: /dev/null
    std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessResult {
    bool started = false;
    // The exit code; 128 + the signal number when a signal ended it; -1 when not started.
    int exitStatus = -1;
    bool timedOut = false; // the program was killed, with its process group, at the timeout
    std::string standardOutput;
    std::string standardError;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

} // namespace pellix
