// Starts further instances of the player for the next clip of a registry: each under a fresh
// registration name, launched without a shell in the caller's process group, and waited for
// until it has published itself on the session bus. A start that does not publish in time is
// ended, so no unreachable player is left behind; one that is still starting after the usual
// lookups (a busy machine) is waited for while it runs, up to a limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pellix {

class PXPPlayerLauncher {
public:
    static constexpr int kAttempts = 5;
    static constexpr int kLookups = 20;
    static constexpr std::chrono::milliseconds kLookupInterval{100};
    // How long a start that is still running is waited for in all before it is ended.
    static constexpr std::chrono::seconds kSlowStartLimit{10};

    // "Pellix Player" followed by the seconds since 1 January 2001 UTC with six decimals.
    static std::string registrationName(std::chrono::system_clock::time_point now);

    // Starts the program with the arguments; its process id, or nothing when it cannot start.
    static std::optional<pid_t>
    performLaunchPlayerTaskWithArguments(const std::string& executable,
                                         const std::vector<std::string>& arguments);

    // Starts the executable under the name and waits for its bus name to have an owner; the
    // bus name, or nothing (the started process has then ended or is ended).
    static std::optional<std::string> envokePlayerApplicationWithRegisteredName(const std::string& executable,
                                                                                const std::string& name);

    // Up to kAttempts starts under fresh names; the bus name of the first that publishes itself.
    static std::optional<std::string> spawnNewVideoPlayer(const std::string& executable);
};

} // namespace pellix
