#include "color/CCFColorLUTFile.h"

#include "base/Log.h"
#include "color/CCFColorCode.h"
#include "util/math/KRVMathUtility.h"

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

constexpr unsigned kOmitCommentsAndEmptyLines = kCCFOmitCommentLines | kCCFOmitEmptyLines;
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
    auto fractional = [](double v) { return v != std::floor(v); };
    return std::any_of(rows.begin(), rows.end(), [&](const CCFColorDictionary& r) {
        return fractional(r.r) || fractional(r.g) || fractional(r.b);
    });
}

bool declaresOneDimensionalTable(const CCFNumericEntryBinRegistry& registry)
{
    const auto keywordLines = registry.find(0);
    if (keywordLines == registry.end())
        return false;
    return std::any_of(keywordLines->second.begin(), keywordLines->second.end(),
                       [](const CCFColorLUTEntry& e) { return e.entryText.starts_with("LUT_1D_SIZE"); });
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
    fileIsLoaded_ = false;
    const auto registry =
            CCFColorLUTEntry::numericEntryBinRegistryForColorLUTFileAtURL(url_, kOmitCommentsAndEmptyLines);
    if (registry && registry->empty())
        logf("LUT file {} is empty", url_.string());
    if (registry && !registry->empty())
        loadTable(*registry);
    if (handler)
        handler();
}

void CCFColorLUTFile::loadTable(const CCFNumericEntryBinRegistry& registry)
{
    // The table is the largest group of lines carrying numbers; keyword and text lines never
    // take part. On a tie the group with fewer numbers per line wins.
    const std::vector<CCFColorLUTEntry>* table = nullptr;
    uint64_t numbersPerLine = 0;
    for (const auto& [count, bin] : registry) {
        if (count > 0 && (!table || bin.size() > table->size())) {
            table = &bin;
            numbersPerLine = count;
        }
    }
    if (!table) {
        logf("LUT file {} holds no numbers", url_.string());
        return;
    }
    auto rows = colorDictionariesForListOfFileEntries(*table);
    fileEntries_ = *table;
    if (rows.empty()) {
        logf("LUT file {} holds no usable colour table", url_.string());
        return;
    }
    const double largest = largestValueInListOfColorDictionaries(rows);
    valuesAreFractions_ = largest <= 1.0 || holdsFractions(rows);
    const uint64_t depth = entryBitDepthFor(largest, rows.size());
    if (depth > kMaximumEntryBitDepth) {
        logf("LUT file {} holds values too large for a colour table", url_.string());
        return;
    }
    dimensions_ = kCCFColorLUTDimensionsOneDimensional;
    if (numbersPerLine >= 3 && !declaresOneDimensionalTable(registry) &&
        KRVMathUtility::integerIsPerfectCube(rows.size())) {
        auto intervals = cubicSamplingIntervalsWithCubicDimensions(
                KRVMathUtility::cubeRootOfInteger(rows.size()), depth);
        if (!intervals.empty()) {
            samplingIntervalBitDepth_ = KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(
                    static_cast<uint64_t>(intervals.back()));
            samplingIntervals_.insert(samplingIntervals_.end(), intervals.begin(), intervals.end());
            dimensions_ = kCCFColorLUTDimensionsCubic;
        }
    }
    largestNumericEntryValue_ = largest;
    entryBitDepth_ = depth;
    orderedColorDictionaries_ = std::move(rows);
    fileIsLoaded_ = true;
}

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
    if (entries.empty())
        return {};
    switch (entries.front().numbersGleaned.size()) {
    case 1:
        return colorDictionariesForSingleNumberPerLineFileLines(entries);
    case 3:
        return colorDictionariesForThreeNumbersPerLineFileLines(entries);
    default:
        return colorDictionariesForNonStandardEntriesPerLineFileLines(entries);
    }
}

std::vector<CCFColorDictionary> CCFColorLUTFile::colorDictionariesForThreeNumbersPerLineFileLines(
        const std::vector<CCFColorLUTEntry>& entries) const
{
    std::vector<CCFColorDictionary> rows;
    if (colorSpace_ != kCCFColorSpaceRGB)
        return rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        const auto& n = entry.numbersGleaned;
        if (n.size() < 3)
            return {};
        rows.push_back({n[0], n[1], n[2], std::nullopt});
    }
    return rows;
}

std::vector<CCFColorDictionary> CCFColorLUTFile::colorDictionariesForSingleNumberPerLineFileLines(
        const std::vector<CCFColorLUTEntry>& entries) const
{
    std::vector<CCFColorDictionary> rows;
    if (colorSpace_ != kCCFColorSpaceRGB)
        return rows;
    const uint64_t n = entries.size();
    uint64_t partSize = 0;
    if (KRVMathUtility::integerIsPowerOfTwo(n / 3))
        partSize = n / 3;
    else if (KRVMathUtility::integerIsPowerOfTwo(n / 4))
        partSize = n / 4;

    auto value = [](const CCFColorLUTEntry& e) {
        return e.numbersGleaned.empty() ? 0.0 : e.numbersGleaned.front();
    };
    if (KRVMathUtility::integerIsPowerOfTwo(n) || partSize == 0) {
        for (const auto& entry : entries)
            rows.push_back(greyDictionary(value(entry)));
        return rows;
    }
    // Consecutive runs hold the red, green, blue (and alpha) curves.
    const auto runs = splitListOfNumericEntries(entries, partSize);
    for (uint64_t i = 0; i < partSize; ++i) {
        CCFColorDictionary row{value(runs[0][i]), value(runs[1][i]), value(runs[2][i]), std::nullopt};
        if (runs.size() >= 4)
            row.a = value(runs[3][i]);
        rows.push_back(row);
    }
    return rows;
}

std::vector<CCFColorDictionary> CCFColorLUTFile::colorDictionariesForNonStandardEntriesPerLineFileLines(
        const std::vector<CCFColorLUTEntry>& entries) const
{
    if (colorSpace_ != kCCFColorSpaceRGB)
        return {};
    auto columns = splitFileLineNumericsIntoAscendingColumns(entries);
    // A leading column counting up by one is a row index, not a value.
    if (!columns.empty() && valueColumnIsAscendingIncrementally(columns.front()))
        columns.erase(columns.begin());
    return dictionariesFromColumns(columns);
}

std::vector<std::vector<double>>
CCFColorLUTFile::splitFileLineNumericsIntoAscendingColumns(const std::vector<CCFColorLUTEntry>& entries)
{
    if (entries.empty())
        return {};
    const size_t width = entries.front().numbersGleaned.size();
    std::vector<std::vector<double>> columns(width);
    for (const auto& entry : entries) {
        for (size_t j = 0; j < width; ++j)
            columns[j].push_back(j < entry.numbersGleaned.size() ? entry.numbersGleaned[j] : 0.0);
    }
    return columns;
}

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
    double largest = 0;
    for (const auto& row : rows)
        largest = std::max({largest, row.r, row.g, row.b});
    return largest;
}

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
    if (!fileIsLoaded_ || entryBitDepth_ > kMaximumEntryBitDepth)
        return rows;
    const uint64_t maximumCode = (uint64_t{1} << entryBitDepth_) - 1;
    const auto scale = static_cast<double>(maximumCode);
    auto normalized = [&](double component) {
        if (!valuesAreFractions_)
            return component;
        // The nearest code: truncating would pull every code down by up to one step.
        const double code = static_cast<double>(CCFColorCode::codeFromValue(std::round(component * scale)));
        return std::min(code, scale);
    };
    rows.reserve(orderedColorDictionaries_.size());
    for (const auto& row : orderedColorDictionaries_)
        rows.push_back({normalized(row.r), normalized(row.g), normalized(row.b), std::nullopt});
    return rows;
}

} // namespace pellix
