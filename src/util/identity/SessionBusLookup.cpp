/*
 * Runs dbus-send to ask the bus daemon for a name's owner and cuts the quoted answer out of its
 * printed reply.
 */
#include "util/identity/SessionBusLookup.h"

#include "base/Process.h"

#include <chrono>

namespace pellix {

std::optional<std::string> SessionBusLookup::nameOwner(const std::string& busName)
{
    ProcessOptions options;
    // Longer than the 3000 ms reply limit below, so the client normally gives up by itself first.
    options.timeout = std::chrono::seconds(5);
    const ProcessResult result = runProcess(
            {"dbus-send", "--session", "--print-reply", "--reply-timeout=3000", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", "string:" + busName},
            options);
    // A name without an owner brings an error reply, which dbus-send reports through a non-zero
    // exit status.
    if (!result.started || result.exitStatus != 0 || result.timedOut)
        return std::nullopt;
    // The reply's one argument: string ":1.42"
    const std::string& out = result.standardOutput;
    const size_t open = out.find("string \"");
    if (open == std::string::npos)
        return std::nullopt;
    // The marker, with its space and quote, is 8 characters long.
    const size_t from = open + 8;
    const size_t close = out.find('"', from);
    if (close == std::string::npos || close == from)
        return std::nullopt;
    return out.substr(from, close - from);
}

} // namespace pellix
