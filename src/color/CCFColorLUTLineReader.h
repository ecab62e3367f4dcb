// Splits LUT text into trimmed lines and reads the numbers of a line. Files are read in pieces
// of bounded size, never whole, so that what a caller keeps decides what a file costs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace pellix {

// Bits of the line-omission mask.
inline constexpr unsigned kCCFOmitCommentLines = 1;
inline constexpr unsigned kCCFOmitEmptyLines = 2;

class CCFColorLUTLineReader {
public:
    struct Line {
        std::string_view text; // trimmed of white space and line breaks
        uint64_t rowNumber;    // counted from 1, skipped lines included
        bool isAComment;
        bool isEmpty;
    };
    using Visitor = std::function<void(const Line&)>;

    // Larger files are refused: a 160-point cube of text stays well below this.
    static constexpr uint64_t kMaximumFileBytes = 256ull << 20;
    // No table line comes near this; a longer line means the file is not a LUT.
    static constexpr size_t kMaximumLineBytes = 1 << 20;

    CCFColorLUTLineReader() = delete;

    // Calls visit for every line the mask keeps, in file order. False (after one log line) when
    // the file is not a readable regular file, is too large, is not UTF-8 or has an overlong
    // line; lines visited before the fault was found are then to be discarded.
    static bool readLinesOfFileAtURL(const std::filesystem::path& url, unsigned omissionMask,
                                     const Visitor& visit);
    // The same over a text in memory, which is not checked for UTF-8.
    static void readLinesOfText(std::string_view text, unsigned omissionMask, const Visitor& visit);

    // The numbers of a line, replacing those in numbers; none when its first token is a word
    // (a keyword or title line).
    static void numbersOnLine(std::string_view line, std::vector<double>& numbers);
};

} // namespace pellix
