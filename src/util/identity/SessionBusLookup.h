// Asks the session bus who owns a name, through the bus's own command-line client.
#pragma once

#include <optional>
#include <string>

namespace pellix {

class SessionBusLookup {
public:
    // The unique connection name (":1.42") owning busName; nullopt when nobody owns it or the
    // bus cannot be reached.
    static std::optional<std::string> nameOwner(const std::string& busName);
};

} // namespace pellix
