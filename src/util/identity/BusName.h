// Session-bus names under which the player, its parent and the services application register.
#pragma once

#include <string>
#include <string_view>

namespace pellix {

inline constexpr std::string_view kRegisteredBusNamePrefix = "com.pellix.Pellix2.Registered.";

// kRegisteredBusNamePrefix + a label made of the name: [A-Za-z0-9_] stay, every other byte and a
// leading digit become "-" and two lower-case hex digits, an empty name gives "-". When the bus
// name would pass the bus's limit of 255 characters the label is "h" + the SHA-1 hex of the name.
std::string busNameFor(std::string_view name);

} // namespace pellix
