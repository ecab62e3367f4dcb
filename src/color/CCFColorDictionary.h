// One row of a colour table: red, green and blue (and alpha when the row has one),
// either as read from a LUT file or as integer codes after normalisation.
#pragma once

#include <optional>
#include <string_view>

namespace pellix {

inline constexpr std::string_view kCCFRedComponentKey = "r";
inline constexpr std::string_view kCCFGreenComponentKey = "g";
inline constexpr std::string_view kCCFBlueComponentKey = "b";
inline constexpr std::string_view kCCFAlphaComponentKey = "a";

struct CCFColorDictionary {
    double r = 0;
    double g = 0;
    double b = 0;
    std::optional<double> a = std::nullopt;

    bool operator==(const CCFColorDictionary&) const = default;
};

} // namespace pellix
