// A LUT text file and what loading it found: the table's rows, whether the table is
// one-dimensional or a cube, its bit depth and, for a cube, the input code of each sample.
#pragma once

#include "color/CCFColorDictionary.h"
#include "color/CCFColorLUTEntry.h"
#include "color/CCFColorLUTTableReader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pellix {

inline constexpr uint64_t kCCFColorLUTDimensionsCubic = 1;
inline constexpr uint64_t kCCFColorLUTDimensionsOneDimensional = 2;
inline constexpr uint64_t kCCFColorSpaceRGB = 1;
inline constexpr uint64_t kCCFColorLUTUnset = 0x7FFFFFFFFFFFFFFF;

class CCFColorLUTFile {
public:
    static std::shared_ptr<CCFColorLUTFile> colorLUTFileFromURL(std::filesystem::path url);

    // Reads the file on the calling thread and calls handler once before returning;
    // fileIsLoaded() then tells whether a table was found.
    void loadColorLUTFileEssenceWithLoadCompletionHandler(const std::function<void()>& handler);

    // The rows as codes at the entry bit depth, without alpha: fractions are scaled to the nearest
    // code and clamped to the code range, integer codes are kept.
    std::vector<CCFColorDictionary> normalizedRGBLutValueDictionaries() const;

    // Steps of the load. The table holds the numbers of the lines of one width.
    std::vector<CCFColorDictionary> colorDictionariesForTable(const CCFColorLUTTable& table) const;
    std::vector<CCFColorDictionary>
    colorDictionariesForListOfFileEntries(const std::vector<CCFColorLUTEntry>& entries) const;
    std::vector<CCFColorDictionary>
    colorDictionariesForSingleNumberPerLineFileLines(const std::vector<CCFColorLUTEntry>& entries) const;
    std::vector<CCFColorDictionary>
    colorDictionariesForThreeNumbersPerLineFileLines(const std::vector<CCFColorLUTEntry>& entries) const;
    std::vector<CCFColorDictionary> colorDictionariesForNonStandardEntriesPerLineFileLines(
            const std::vector<CCFColorLUTEntry>& entries) const;
    static std::vector<std::vector<double>>
    splitFileLineNumericsIntoAscendingColumns(const std::vector<CCFColorLUTEntry>& entries);
    static bool valueColumnIsAscendingIncrementally(const std::vector<double>& column);
    static std::vector<std::vector<CCFColorLUTEntry>>
    splitListOfNumericEntries(const std::vector<CCFColorLUTEntry>& entries, uint64_t partSize);
    static double largestValueInListOfColorDictionaries(const std::vector<CCFColorDictionary>& rows);
    // Input codes of the samples along one axis of a cube, spread evenly from 0 to the largest
    // code of the depth (1024 codes for depth 0); empty when edge and depth give no usable grid
    // (an edge below 2, or fewer codes than samples).
    static std::vector<int> cubicSamplingIntervalsWithCubicDimensions(uint64_t edge, uint64_t bitDepth);

    const std::filesystem::path& url() const { return url_; }
    const std::vector<CCFColorDictionary>& orderedColorDictionaries() const
    {
        return orderedColorDictionaries_;
    }
    const std::vector<int>& samplingIntervals() const { return samplingIntervals_; }
    // The numbers of the table's lines (their texts are not kept).
    const CCFColorLUTTable& fileEntries() const { return fileEntries_; }
    uint64_t entryBitDepth() const { return entryBitDepth_; }
    uint64_t samplingIntervalBitDepth() const { return samplingIntervalBitDepth_; }
    double largestNumericEntryValue() const { return largestNumericEntryValue_; }
    // The table holds fractions of the full range (all values up to 1, or any value with a
    // fractional part) rather than integer codes.
    bool valuesAreFractions() const { return valuesAreFractions_; }
    uint64_t dimensions() const { return dimensions_; }
    uint64_t colorSpace() const { return colorSpace_; }
    void setColorSpace(uint64_t colorSpace) { colorSpace_ = colorSpace; }
    bool fileIsLoaded() const { return fileIsLoaded_; }

private:
    void loadTable(CCFColorLUTTable&& table, bool declaresOneDimensionalTable);
    uint64_t entryBitDepthFor(double largest, uint64_t rowCount) const;
    std::vector<CCFColorDictionary> threeNumberRows(const CCFColorLUTTable& table) const;
    std::vector<CCFColorDictionary> singleNumberRows(const CCFColorLUTTable& table) const;
    std::vector<CCFColorDictionary> nonStandardRows(const CCFColorLUTTable& table) const;
    static std::vector<std::vector<double>> columnsOfTable(const CCFColorLUTTable& table);

    std::filesystem::path url_;
    std::vector<CCFColorDictionary> orderedColorDictionaries_;
    std::vector<int> samplingIntervals_;
    CCFColorLUTTable fileEntries_;
    uint64_t entryBitDepth_ = kCCFColorLUTUnset;
    uint64_t samplingIntervalBitDepth_ = kCCFColorLUTUnset;
    double largestNumericEntryValue_ = -1.0;
    uint64_t dimensions_ = kCCFColorLUTDimensionsOneDimensional;
    uint64_t colorSpace_ = kCCFColorSpaceRGB;
    bool fileIsLoaded_ = false;
    bool valuesAreFractions_ = false;
};

} // namespace pellix
