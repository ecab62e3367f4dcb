// A decoder-library version (major, minor, patch) as the loader compares and logs it.
#pragma once

#include <compare>
#include <cstdint>

namespace pellix::R3DSDK {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

inline constexpr Version kMinimumDynamicVersion{6, 1, 0};
inline constexpr Version kStaticLibVersion{6, 1, 0};
inline constexpr char kStaticVersionString[] = "R3DAPI 6.1.0-30A37 (20160115 M64S)";
inline constexpr char kBuildCode[] = "30A37";
inline constexpr char kBuildDate[] = "20160115";

} // namespace pellix::R3DSDK
