// A width and a height in points or pixels.
#pragma once

namespace pellix {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

} // namespace pellix
