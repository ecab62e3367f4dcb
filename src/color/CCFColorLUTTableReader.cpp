/*
 * Turns a LUT file into one flat run of numbers by reading it twice through the line reader.
 * countLines tallies the lines by how many numbers they carry, readTableOfFileAtURL picks a width
 * and checks it against the limits, and keepLinesOfWidth reads the file again to store just those
 * lines. Only the width and the line total pass between the two reads, and the second must meet
 * the same total. fromEntries builds the same flat layout from entries already in memory.
 */
#include "color/CCFColorLUTTableReader.h"

#include "base/Log.h"
#include "color/CCFColorLUTLineReader.h"

#include <map>

namespace pellix {

namespace {

constexpr unsigned kOmitCommentsAndEmptyLines = kCCFOmitCommentLines | kCCFOmitEmptyLines;

struct LineCounts {
    std::map<uint64_t, uint64_t> linesOfWidth; // numbers per line -> lines
    bool declaresOneDimensionalTable = false;
};

std::optional<LineCounts> countLines(const std::filesystem::path& url)
{
    LineCounts counts;
    std::vector<double> numbers;
    const bool read = CCFColorLUTLineReader::readLinesOfFileAtURL(
            url, kOmitCommentsAndEmptyLines, [&](const CCFColorLUTLineReader::Line& line) {
                CCFColorLUTLineReader::numbersOnLine(line.text, numbers);
                // Lines that yield no numbers, such as keywords and titles, are tallied under
                // width 0, so an empty map means that no line was visited at all.
                ++counts.linesOfWidth[numbers.size()];
                if (numbers.empty() && line.text.starts_with("LUT_1D_SIZE"))
                    counts.declaresOneDimensionalTable = true;
            });
    if (!read)
        return std::nullopt;
    return counts;
}

bool keepLinesOfWidth(const std::filesystem::path& url, uint64_t width, uint64_t lines,
                      CCFColorLUTTable& table)
{
    table.numbersPerLine = width;
    // The caller has checked both limits, so this asks for at most 5 * 2^20 numbers and the
    // product cannot overflow.
    table.numbers.reserve(width * lines);
    std::vector<double> numbers;
    uint64_t kept = 0;
    const bool read = CCFColorLUTLineReader::readLinesOfFileAtURL(
            url, kOmitCommentsAndEmptyLines, [&](const CCFColorLUTLineReader::Line& line) {
                CCFColorLUTLineReader::numbersOnLine(line.text, numbers);
                // Matching lines past the expected total are counted but not stored: a file that
                // grew between the reads cannot swell the table, and still fails the check below.
                if (numbers.size() == width && ++kept <= lines)
                    table.numbers.insert(table.numbers.end(), numbers.begin(), numbers.end());
            });
    if (read && kept != lines) {
        logf("LUT file {} changed while it was read", url.string());
        return false;
    }
    return read;
}

} // namespace

CCFColorLUTTable CCFColorLUTTable::fromEntries(const std::vector<CCFColorLUTEntry>& entries)
{
    CCFColorLUTTable table;
    if (entries.empty())
        return table;
    // The first entry sets the width: if it has 3 numbers, a later entry of 2 is padded and one of
    // 4 loses its last number.
    table.numbersPerLine = entries.front().numbersGleaned.size();
    table.numbers.reserve(entries.size() * table.numbersPerLine);
    for (const auto& entry : entries) {
        for (size_t j = 0; j < table.numbersPerLine; ++j)
            table.numbers.push_back(j < entry.numbersGleaned.size() ? entry.numbersGleaned[j] : 0.0);
    }
    return table;
}

std::optional<CCFColorLUTTableReader::Result>
CCFColorLUTTableReader::readTableOfFileAtURL(const std::filesystem::path& url)
{
    const auto counts = countLines(url);
    if (!counts)
        return std::nullopt;
    if (counts->linesOfWidth.empty()) {
        logf("LUT file {} is empty", url.string());
        return std::nullopt;
    }
    uint64_t width = 0;
    uint64_t lines = 0;
    for (const auto& [count, total] : counts->linesOfWidth) {
        // Width 0 is no table. The map runs from narrow to wide and the comparison is strict, so
        // the narrower width stays on equal totals.
        if (count > 0 && total > lines) {
            width = count;
            lines = total;
        }
    }
    if (lines == 0) {
        logf("LUT file {} holds no numbers", url.string());
        return std::nullopt;
    }
    if (width > kMaximumNumbersPerLine) {
        logf("LUT file {} holds no usable colour table", url.string());
        return std::nullopt;
    }
    if (lines > kMaximumTableLines) {
        logf("LUT file {} holds {} table lines, more than a colour table has", url.string(), lines);
        return std::nullopt;
    }
    Result result;
    result.declaresOneDimensionalTable = counts->declaresOneDimensionalTable;
    if (!keepLinesOfWidth(url, width, lines, result.table))
        return std::nullopt;
    return result;
}

} // namespace pellix
