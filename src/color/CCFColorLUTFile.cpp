/*
 * Loads a colour table and works out how to read it. The table reader supplies numbers of one line
 * width, which become colour rows; the rows then decide between fractions and integer codes, the
 * bit depth, and whether the table is a cube. The row builders return nothing unless the colour
 * space is RGB, so another colour space has to be set before loading to have an effect. Normalised
 * rows can be asked for once a load has succeeded, since they rely on the depth and the fraction
 * flag it stored.
 */
#include "color/CCFColorLUTFile.h"

#include "base/Log.h"
#include "color/CCFColorCode.h"
#include "color/CCFColorLUTTableReader.h"
#include "util/math/KRVMathUtility.h"

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

// Tables whose codes need more bits than this are not colour tables.
constexpr uint64_t kMaximumEntryBitDepth = 32;
// Fractional tables are scaled to at least the depth of the pixels they correct.
constexpr uint64_t kMinimumFractionalBitDepth = 8;
// Sample codes are held as 32-bit ints.
constexpr uint64_t kMaximumSamplingBitDepth = 30;

CCFColorDictionary greyDictionary(double value)
{
    return {value, value, value, std::nullopt};
}

// Rows from value columns: one column is grey, three are RGB, four RGB and alpha.
std::vector<CCFColorDictionary> dictionariesFromColumns(const std::vector<std::vector<double>>& columns)
{
    std::vector<CCFColorDictionary> rows;
    // Any other width gives no rows, which the load reports as no usable table.
    if (columns.size() != 1 && columns.size() != 3 && columns.size() != 4)
        return rows;
    const size_t count = columns.front().size();
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (columns.size() == 1) {
            rows.push_back(greyDictionary(columns[0][i]));
            continue;
        }
        CCFColorDictionary row{columns[0][i], columns[1][i], columns[2][i], std::nullopt};
        if (columns.size() == 4)
            row.a = columns[3][i];
        rows.push_back(row);
    }
    return rows;
}

// Values with a fractional part make a table of fractions even where some exceed 1.
bool holdsFractions(const std::vector<CCFColorDictionary>& rows)
{
    // Compares a value with its floor, so 0.5 is fractional and 2.0 is not. Alpha plays no part in
    // the decision.
    auto fractional = [](double v) { return v != std::floor(v); };
    return std::any_of(rows.begin(), rows.end(), [&](const CCFColorDictionary& r) {
        return fractional(r.r) || fractional(r.g) || fractional(r.b);
    });
}

} // namespace

std::shared_ptr<CCFColorLUTFile> CCFColorLUTFile::colorLUTFileFromURL(std::filesystem::path url)
{
    auto file = std::make_shared<CCFColorLUTFile>();
    file->url_ = std::move(url);
    return file;
}

void CCFColorLUTFile::loadColorLUTFileEssenceWithLoadCompletionHandler(const std::function<void()>& handler)
{
    // Cleared before reading, so a load that finds no table or rejects it leaves the flag false.
    // The handler is called in either case.
    fileIsLoaded_ = false;
    if (auto found = CCFColorLUTTableReader::readTableOfFileAtURL(url_))
        loadTable(std::move(found->table), found->declaresOneDimensionalTable);
    if (handler)
        handler();
}

void CCFColorLUTFile::loadTable(CCFColorLUTTable&& table, bool declaresOneDimensionalTable)
{
    // The rows and the line width are taken before the table is moved into the member below;
    // afterwards the parameter must not be read.
    auto rows = colorDictionariesForTable(table);
    const uint64_t numbersPerLine = table.numbersPerLine;
    fileEntries_ = std::move(table);
    if (rows.empty()) {
        logf("LUT file {} holds no usable colour table", url_.string());
        return;
    }
    const double largest = largestValueInListOfColorDictionaries(rows);
    // A table of just 0 and 1 counts as fractions, so its 1 becomes the largest code. A table with
    // 0.5 and 1.2 does too, because of its fractional parts. This has to be set before the depth
    // is worked out, which reads it.
    valuesAreFractions_ = largest <= 1.0 || holdsFractions(rows);
    const uint64_t depth = entryBitDepthFor(largest, rows.size());
    // The limit also keeps the shift by the bit depth in the normalisation within 64 bits.
    if (depth > kMaximumEntryBitDepth) {
        logf("LUT file {} holds values too large for a colour table", url_.string());
        return;
    }
    dimensions_ = kCCFColorLUTDimensionsOneDimensional;
    // A row count alone can be ambiguous: 4096 rows are 16 x 16 x 16 but also a power of two, as a
    // plain curve would have. The file's own declaration of a one-dimensional table therefore
    // wins, and lines with fewer than three numbers are not taken as a cube.
    if (numbersPerLine >= 3 && !declaresOneDimensionalTable &&
        KRVMathUtility::integerIsPerfectCube(rows.size())) {
        auto intervals = cubicSamplingIntervalsWithCubicDimensions(
                KRVMathUtility::cubeRootOfInteger(rows.size()), depth);
        // Without a usable sampling grid, as for an edge of 1 or a depth above 30, the table stays
        // one-dimensional.
        if (!intervals.empty()) {
            // The intervals rise, so the last one is the largest input code, and the sampling
            // depth is derived from it.
            samplingIntervalBitDepth_ = KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(
                    static_cast<uint64_t>(intervals.back()));
            samplingIntervals_.insert(samplingIntervals_.end(), intervals.begin(), intervals.end());
            dimensions_ = kCCFColorLUTDimensionsCubic;
        }
    }
    largestNumericEntryValue_ = largest;
    entryBitDepth_ = depth;
    orderedColorDictionaries_ = std::move(rows);
    // Set last, once rows, depth and dimensions are all in place.
    fileIsLoaded_ = true;
}

// Picks the depth from the most telling figure. Fractions have no code range of their own, so the
// row count decides, with 8 bits as the floor. Integer tables whose row count is a power of two
// use that count even if their values stay lower. Others, such as a 17-step cube with 4913 rows,
// go by their largest value.
uint64_t CCFColorLUTFile::entryBitDepthFor(double largest, uint64_t rowCount) const
{
    if (valuesAreFractions_)
        return std::max(kMinimumFractionalBitDepth,
                        KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(rowCount));
    if (KRVMathUtility::integerIsPowerOfTwo(rowCount))
        return KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(rowCount);
    return KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(CCFColorCode::codeFromValue(largest));
}

std::vector<CCFColorDictionary>
CCFColorLUTFile::colorDictionariesForListOfFileEntries(const std::vector<CCFColorLUTEntry>& entries) const
{
    return colorDictionariesForTable(CCFColorLUTTable::fromEntries(entries));
}

std::vector<CCFColorDictionary>
CCFColorLUTFile::colorDictionariesForTable(const CCFColorLUTTable& table) const
{
    if (table.lineCount() == 0)
        return {};
    // The line width picks the builder. Two, four or more numbers may include a row index, so
    // those widths go through the column check; a width of three is taken as RGB without it.
    switch (table.numbersPerLine) {
    case 1:
        return singleNumberRows(table);
    case 3:
        return threeNumberRows(table);
    default:
        return nonStandardRows(table);
    }
}

std::vector<CCFColorDictionary> CCFColorLUTFile::colorDictionariesForThreeNumbersPerLineFileLines(
        const std::vector<CCFColorLUTEntry>& entries) const
{
    // A single entry with fewer than three numbers rejects the whole list, since a row could not
    // be filled from it.
    for (const auto& entry : entries) {
        if (entry.numbersGleaned.size() < 3)
            return {};
    }
    return threeNumberRows(CCFColorLUTTable::fromEntries(entries));
}

std::vector<CCFColorDictionary> CCFColorLUTFile::colorDictionariesForSingleNumberPerLineFileLines(
        const std::vector<CCFColorLUTEntry>& entries) const
{
    auto table = CCFColorLUTTable::fromEntries(entries);
    // The table is rebuilt with exactly one number per entry, the first one, and 0 for an entry
    // without numbers, so row i still belongs to entry i.
    table.numbersPerLine = 1;
    table.numbers.clear();
    for (const auto& e : entries)
        table.numbers.push_back(e.numbersGleaned.empty() ? 0.0 : e.numbersGleaned.front());
    return singleNumberRows(table);
}

std::vector<CCFColorDictionary> CCFColorLUTFile::colorDictionariesForNonStandardEntriesPerLineFileLines(
        const std::vector<CCFColorLUTEntry>& entries) const
{
    return nonStandardRows(CCFColorLUTTable::fromEntries(entries));
}

std::vector<CCFColorDictionary> CCFColorLUTFile::threeNumberRows(const CCFColorLUTTable& table) const
{
    std::vector<CCFColorDictionary> rows;
    if (colorSpace_ != kCCFColorSpaceRGB || table.numbersPerLine < 3)
        return rows;
    rows.reserve(table.lineCount());
    // Columns after the third are not read, and the rows carry no alpha.
    for (size_t i = 0; i < table.lineCount(); ++i)
        rows.push_back({table.at(i, 0), table.at(i, 1), table.at(i, 2), std::nullopt});
    return rows;
}

std::vector<CCFColorDictionary> CCFColorLUTFile::singleNumberRows(const CCFColorLUTTable& table) const
{
    std::vector<CCFColorDictionary> rows;
    if (colorSpace_ != kCCFColorSpaceRGB)
        return rows;
    // One number per line is either a grey curve or several curves one after another. With 768
    // numbers, 768 / 3 = 256 is a power of two, so row 0 takes numbers 0, 256 and 512. With 1024
    // numbers the count is itself a power of two, which takes precedence and gives 1024 grey rows.
    const uint64_t n = table.lineCount();
    uint64_t partSize = 0;
    if (KRVMathUtility::integerIsPowerOfTwo(n / 3))
        partSize = n / 3;
    else if (KRVMathUtility::integerIsPowerOfTwo(n / 4))
        partSize = n / 4;
    if (KRVMathUtility::integerIsPowerOfTwo(n) || partSize == 0) {
        rows.reserve(n);
        for (size_t i = 0; i < n; ++i)
            rows.push_back(greyDictionary(table.at(i, 0)));
        return rows;
    }
    // Consecutive runs hold the red, green, blue (and alpha) curves.
    const uint64_t runs = n / partSize;
    rows.reserve(partSize);
    for (uint64_t i = 0; i < partSize; ++i) {
        CCFColorDictionary row{table.at(i, 0), table.at(partSize + i, 0), table.at(2 * partSize + i, 0),
                               std::nullopt};
        // Three runs leave no numbers for alpha; reading a fourth would go past the table.
        if (runs >= 4)
            row.a = table.at(3 * partSize + i, 0);
        rows.push_back(row);
    }
    return rows;
}

std::vector<CCFColorDictionary> CCFColorLUTFile::nonStandardRows(const CCFColorLUTTable& table) const
{
    if (colorSpace_ != kCCFColorSpaceRGB)
        return {};
    // Works by column so that an index can be removed whole. Four columns starting with an index
    // leave RGB, four without one are RGB and alpha, and an index with one value column is grey.
    auto columns = columnsOfTable(table);
    // A leading column counting up by one is a row index, not a value.
    if (!columns.empty() && valueColumnIsAscendingIncrementally(columns.front()))
        columns.erase(columns.begin());
    return dictionariesFromColumns(columns);
}

std::vector<std::vector<double>>
CCFColorLUTFile::splitFileLineNumericsIntoAscendingColumns(const std::vector<CCFColorLUTEntry>& entries)
{
    return columnsOfTable(CCFColorLUTTable::fromEntries(entries));
}

// Transposes the table: column j collects number j of each line, so all columns have the same
// length.
std::vector<std::vector<double>> CCFColorLUTFile::columnsOfTable(const CCFColorLUTTable& table)
{
    std::vector<std::vector<double>> columns(table.numbersPerLine);
    for (size_t j = 0; j < table.numbersPerLine; ++j) {
        columns[j].reserve(table.lineCount());
        for (size_t i = 0; i < table.lineCount(); ++i)
            columns[j].push_back(table.at(i, j));
    }
    return columns;
}

// Values are truncated to codes before comparing, and the count may start at any value from 0 up:
// 5, 6, 7 passes, 0, 2 does not. A single non-negative value passes, an empty column does not.
bool CCFColorLUTFile::valueColumnIsAscendingIncrementally(const std::vector<double>& column)
{
    if (column.empty())
        return false;
    for (size_t i = 1; i < column.size(); ++i) {
        if (column[i - 1] < 0 ||
            CCFColorCode::codeFromValue(column[i]) != CCFColorCode::codeFromValue(column[i - 1]) + 1)
            return false;
    }
    return column.front() >= 0;
}

// Cuts the list into consecutive parts of equal size. A shorter remainder is left out: 10 entries
// in parts of 4 give two parts. A part size of 0 is turned away first because the loop would not
// advance.
std::vector<std::vector<CCFColorLUTEntry>>
CCFColorLUTFile::splitListOfNumericEntries(const std::vector<CCFColorLUTEntry>& entries, uint64_t partSize)
{
    std::vector<std::vector<CCFColorLUTEntry>> parts;
    if (partSize == 0)
        return parts;
    for (uint64_t start = 0; start + partSize <= entries.size(); start += partSize)
        parts.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(start),
                           entries.begin() + static_cast<std::ptrdiff_t>(start + partSize));
    return parts;
}

double CCFColorLUTFile::largestValueInListOfColorDictionaries(const std::vector<CCFColorDictionary>& rows)
{
    // Starting from 0 makes an empty or all-negative list answer 0. Alpha is not considered.
    double largest = 0;
    for (const auto& row : rows)
        largest = std::max({largest, row.r, row.g, row.b});
    return largest;
}

// For an edge of 5 at depth 8, top is 256 and the samples are 0, 64, 128, 192 and 255; the last
// would be 256 and is capped at the largest code. Multiplying before dividing keeps rounding
// errors from adding up along the axis.
std::vector<int> CCFColorLUTFile::cubicSamplingIntervalsWithCubicDimensions(uint64_t edge, uint64_t bitDepth)
{
    std::vector<int> intervals;
    if (edge < 2 || bitDepth > kMaximumSamplingBitDepth)
        return intervals;
    const uint64_t top = bitDepth == 0 ? 1024 : uint64_t{1} << bitDepth;
    if (top / (edge - 1) == 0)
        return intervals;
    // Sample k sits at k/(N-1) of the range, so the last one is the largest code.
    for (uint64_t k = 0; k < edge; ++k)
        intervals.push_back(static_cast<int>(std::min(k * top / (edge - 1), top - 1)));
    return intervals;
}

std::vector<CCFColorDictionary> CCFColorLUTFile::normalizedRGBLutValueDictionaries() const
{
    std::vector<CCFColorDictionary> rows;
    // Before a successful load the depth may still be the unset marker, which is far too large to
    // shift by.
    if (!fileIsLoaded_ || entryBitDepth_ > kMaximumEntryBitDepth)
        return rows;
    const uint64_t maximumCode = (uint64_t{1} << entryBitDepth_) - 1;
    const auto scale = static_cast<double>(maximumCode);
    auto normalized = [&](double component) {
        if (!valuesAreFractions_)
            return component;
        // The nearest code: truncating would pull every code down by up to one step.
        const double code = static_cast<double>(CCFColorCode::codeFromValue(std::round(component * scale)));
        // At depth 8 the scale is 255: 0.5 gives 127.5 and rounds to 128, 1.2 gives 306 and is
        // capped at 255, and a negative fraction has already become 0.
        return std::min(code, scale);
    };
    rows.reserve(orderedColorDictionaries_.size());
    for (const auto& row : orderedColorDictionaries_)
        rows.push_back({normalized(row.r), normalized(row.g), normalized(row.b), std::nullopt});
    return rows;
}

} // namespace pellix
