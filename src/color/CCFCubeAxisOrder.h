// Which input channel a cube text's rows step fastest, which next and which slowest.
#pragma once

#include "color/CCFColorDictionary.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellix {

class CCFCubeAxisOrder {
public:
    // Axis slot of red, green and blue (2 fastest, weight 1; 0 slowest, weight N^2) for the N^3
    // rows of a cube in file order. Red fastest, then green, unless the rows plainly show another
    // order: first the channels the first rows change one at a time, then, where those rows
    // cannot tell, the axis along which each output channel changes clearly most.
    static std::array<uint64_t, 3> slotsOfRows(const std::vector<CCFColorDictionary>& rows, uint64_t edge);

private:
    // Slot of each channel, or -1 while unknown.
    using Slots = std::array<int, 3>;

    static std::optional<Slots> fromFirstRows(const std::vector<CCFColorDictionary>& rows, uint64_t edge);
    static std::optional<Slots> fromChangeAlongAxes(const std::vector<CCFColorDictionary>& rows,
                                                    uint64_t edge);
    // The channels still without a slot take the free ones in red, green, blue order, fastest first.
    static std::array<uint64_t, 3> completed(Slots slots);
};

} // namespace pellix
