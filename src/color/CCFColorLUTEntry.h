// One kept line of a LUT text file and the numbers found on it, plus the reader that turns
// a whole file into entries grouped by how many numbers each line carries.
#pragma once

#include "color/CCFColorLUTLineReader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

class CCFColorLUTEntry;

// Number of numbers on a line -> the entries carrying that many, in file order.
using CCFNumericEntryBinRegistry = std::map<uint64_t, std::vector<CCFColorLUTEntry>>;

class CCFColorLUTEntry {
public:
    std::string entryText;                   // the line, trimmed
    std::vector<double> numbersGleaned;      // its numbers, in order
    uint64_t rowNumber = 0x7FFFFFFFFFFFFFFF; // line number, counted from 1
    bool isAComment = false;
    bool isEmpty = true;

    // Splits text into entries and bins them by number count. A line whose first token is a
    // word (a keyword or a title) carries no numbers.
    static CCFNumericEntryBinRegistry numericEntryBinRegistryForText(std::string_view text,
                                                                     unsigned omissionMask);

    // The registry of a UTF-8 text file, every kept line held; empty optional when the file
    // cannot be read, is too large or is not UTF-8. The loader keeps only its table instead.
    static std::optional<CCFNumericEntryBinRegistry>
    numericEntryBinRegistryForColorLUTFileAtURL(const std::filesystem::path& url, unsigned omissionMask);

    // Every entry of every bin, in line order.
    static std::optional<std::vector<CCFColorLUTEntry>>
    entriesForColorLUTFileAtURL(const std::filesystem::path& url, unsigned omissionMask);
};

} // namespace pellix
