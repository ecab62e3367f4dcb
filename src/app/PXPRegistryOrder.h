// The order in which the clips of a multi-clip registry play: its keys compared as text in
// which runs of digits compare by their value ("2" before "10").
#pragma once

#include "base/Dictionary.h"

#include <optional>
#include <string>
#include <vector>

namespace pellix {

class PXPRegistryOrder {
public:
    static std::vector<std::string> sortedKeys(const Dictionary& registry);
    // The key that plays after `key`; nothing when `key` is the last one or not in the registry.
    static std::optional<std::string> keyAfter(const Dictionary& registry, const std::string& key);
};

} // namespace pellix
