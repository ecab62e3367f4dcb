/*
 * Copies the keys of a registry into a vector and sorts them with naturalLess; keyAfter builds
 * that order afresh on each call and finds its key by a linear search.
 */
#include "app/PXPRegistryOrder.h"

#include "base/DirectoryListing.h"

#include <algorithm>

namespace pellix {

std::vector<std::string> PXPRegistryOrder::sortedKeys(const Dictionary& registry)
{
    std::vector<std::string> keys;
    for (const auto& [key, entry] : registry)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    return keys;
}

std::optional<std::string> PXPRegistryOrder::keyAfter(const Dictionary& registry, const std::string& key)
{
    const std::vector<std::string> keys = sortedKeys(registry);
    const auto at = std::find(keys.begin(), keys.end(), key);
    // The test for a missing key comes first because std::next must not be applied to end().
    if (at == keys.end() || std::next(at) == keys.end())
        return std::nullopt;
    return *std::next(at);
}

} // namespace pellix
