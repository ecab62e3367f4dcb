// Finds the table of a LUT file and keeps only its numbers: a first pass counts the lines of
// every width, a second keeps the lines of the widest-spread group, so memory follows the
// table, not the file.
#pragma once

#include "color/CCFColorLUTEntry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pellix {

// The numbers of a table's lines, held flat; every line carries numbersPerLine numbers.
struct CCFColorLUTTable {
    uint64_t numbersPerLine = 0;
    std::vector<double> numbers;

    size_t lineCount() const { return numbersPerLine == 0 ? 0 : numbers.size() / numbersPerLine; }
    double at(size_t line, size_t column) const { return numbers[line * numbersPerLine + column]; }
    // Lines of one width; a missing number reads 0.
    static CCFColorLUTTable fromEntries(const std::vector<CCFColorLUTEntry>& entries);
};

class CCFColorLUTTableReader {
public:
    struct Result {
        CCFColorLUTTable table;
        bool declaresOneDimensionalTable = false; // a LUT_1D_SIZE keyword line
    };

    // More lines than any table the transformers take (a cube of 101 samples per axis, a curve
    // of 2^20 codes): such a group is refused without being kept.
    static constexpr uint64_t kMaximumTableLines = 1u << 20;
    // Wider lines never make colour rows (an index column and four values at most).
    static constexpr uint64_t kMaximumNumbersPerLine = 5;

    CCFColorLUTTableReader() = delete;

    // The group of lines with the most lines (on a tie the one with fewer numbers per line);
    // comments and empty lines skipped. nullopt, after one log line, when the file cannot be
    // read, holds no numbers or its group can make no table.
    static std::optional<Result> readTableOfFileAtURL(const std::filesystem::path& url);
};

} // namespace pellix
