/*
 * Turns the lines kept by the line reader into entries and groups them by how many numbers they
 * hold. Text in memory and files go through the same callback, so both bin a line alike. Because
 * the registry is ordered by number count and not by position, the flat list of entries has to be
 * put back into line order by row number.
 */
#include "color/CCFColorLUTEntry.h"

#include "color/CCFColorLUTLineReader.h"

#include <algorithm>

namespace pellix {

namespace {

CCFColorLUTEntry entryForLine(const CCFColorLUTLineReader::Line& line)
{
    CCFColorLUTEntry entry;
    // The line's text is a view that lasts just for the visit, so the entry takes its own copy.
    entry.entryText = std::string(line.text);
    entry.rowNumber = line.rowNumber;
    entry.isAComment = line.isAComment;
    entry.isEmpty = line.isEmpty;
    CCFColorLUTLineReader::numbersOnLine(line.text, entry.numbersGleaned);
    return entry;
}

void addToRegistry(CCFNumericEntryBinRegistry& registry, const CCFColorLUTLineReader::Line& line)
{
    CCFColorLUTEntry entry = entryForLine(line);
    registry[entry.numbersGleaned.size()].push_back(std::move(entry));
}

} // namespace

CCFNumericEntryBinRegistry CCFColorLUTEntry::numericEntryBinRegistryForText(std::string_view text,
                                                                            unsigned omissionMask)
{
    CCFNumericEntryBinRegistry registry;
    CCFColorLUTLineReader::readLinesOfText(text, omissionMask,
                                           [&](const auto& line) { addToRegistry(registry, line); });
    return registry;
}

std::optional<CCFNumericEntryBinRegistry>
CCFColorLUTEntry::numericEntryBinRegistryForColorLUTFileAtURL(const std::filesystem::path& url,
                                                              unsigned omissionMask)
{
    CCFNumericEntryBinRegistry registry;
    // A read can fail after some lines were already binned; returning nothing drops that partial
    // registry.
    if (!CCFColorLUTLineReader::readLinesOfFileAtURL(
                url, omissionMask, [&](const auto& line) { addToRegistry(registry, line); }))
        return std::nullopt;
    return registry;
}

std::optional<std::vector<CCFColorLUTEntry>>
CCFColorLUTEntry::entriesForColorLUTFileAtURL(const std::filesystem::path& url, unsigned omissionMask)
{
    auto registry = numericEntryBinRegistryForColorLUTFileAtURL(url, omissionMask);
    if (!registry)
        return std::nullopt;
    std::vector<CCFColorLUTEntry> entries;
    for (auto& [count, bin] : *registry)
        std::move(bin.begin(), bin.end(), std::back_inserter(entries));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.rowNumber < b.rowNumber; });
    return entries;
}

} // namespace pellix
