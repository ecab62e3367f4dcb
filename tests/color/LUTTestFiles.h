// Test helpers: LUT texts generated in code and written to a per-process temporary folder.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace pellix::test {

struct RGB {
    double r, g, b;
};

// Writes content to a fresh file in the test folder and returns its path.
std::filesystem::path writeLUTFile(const std::string& name, const std::string& content);

// One line per row, "r g b", with red changing fastest (or blue when blueFastest is set).
// Sample values are i/(edge-1) as fractions, or i*maxCode/(edge-1) rounded when maxCode > 0;
// f maps the sample colour to the row's output colour.
std::string cubeText(int edge, int maxCode, const std::function<RGB(RGB)>& f, bool blueFastest = false);
// The same with the input channels (0 red, 1 green, 2 blue) changing from fastest to slowest.
std::string cubeTextInOrder(int edge, int maxCode, const std::function<RGB(RGB)>& f,
                            std::array<int, 3> fastestToSlowest);

RGB identity(RGB c);

} // namespace pellix::test
