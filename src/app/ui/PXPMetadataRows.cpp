/*
 * Turns a clip's metadata dictionary into the label and text rows of a window, and into its title.
 * rowsForMetadata fixes the order of the rows and hands each value to the formatter that suits it:
 * duration, frame rate, file size or the general textDescription. Entries that are absent or
 * marked unknown mostly leave their row out, which present decides.
 */
#include "app/ui/PXPMetadataRows.h"

#include "formats/HDFMetadataKeys.h"
#include "media/io/AVMOptionKeys.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "util/format/KRVConversionUtility.h"
#include "util/fs/PosixPathText.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace pellix {

namespace {

// The entry, when it is there and is not the "Unknown" marker.
const Value* present(const Dictionary& metadata, std::string_view key)
{
    const Value* value = metadata.find(key);
    if (!value || *value == Value(kHDFMetadataValueUnknown))
        return nullptr;
    return value;
}

// Pads to at least two digits and never cuts: 7 gives "07", 100 stays "100".
std::string twoDigits(int64_t n)
{
    return n < 10 ? fmt::format("0{}", n) : fmt::format("{}", n);
}

// Written in UTC, so the text does not depend on the machine's time zone. A time that gmtime_r
// cannot express gives an empty text.
std::string dateText(Date date)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    if (!gmtime_r(&t, &utc))
        return {};
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

} // namespace

// The file path is the one required entry: without it there are no rows at all, not an empty list.
std::optional<std::vector<PXPMetadataPair>> PXPMetadataRows::rowsForMetadata(const Dictionary& metadata)
{
    const auto file = metadata.path(kHDFMediaMetadataFileURL);
    if (!file)
        return std::nullopt;
    std::vector<PXPMetadataPair> rows;
    rows.push_back({"File Path", file->string()});
    // For these two the metadata key itself serves as the row's label.
    for (const char* key : {kHDFMediaMetadataManufacturer, kHDFMediaMetadataMediaFormat}) {
        if (const Value* value = present(metadata, key))
            rows.push_back({key, textDescription(*value)});
    }
    if (const Value* rate = present(metadata, kHDFMediaMetadataFrameRate)) {
        rows.push_back({"Frame Rate", frameRateText(*rate)});
        // Drop frame is a flag inside the frame rate code, not an entry of its own, and its row
        // appears only when the flag is set.
        if (rate->unsignedIntegerValue() & kAVMFrameRateDropFrame)
            rows.push_back({"Drop Frame", "Yes"});
    }
    // This row is there even without a value, and then shows zero.
    const Value* start = present(metadata, kHDFMediaMetadataTextualStartTimecode);
    rows.push_back({"Start Timecode", start ? textDescription(*start) : "00:00:00:00"});
    if (const Value* duration = present(metadata, kHDFMediaMetadataDuration))
        rows.push_back({"Duration", durationText(*duration)});
    // Infinity and NaN are kept out because converting them to int64_t is undefined. Fractions are
    // cut: 1920.9 shows as 1920.
    if (const auto size = metadata.size(kHDFMediaMetadataDimensions);
        size && std::isfinite(size->width) && std::isfinite(size->height))
        rows.push_back({"Dimensions", fmt::format("{} x {}", static_cast<int64_t>(std::trunc(size->width)),
                                                  static_cast<int64_t>(std::trunc(size->height)))});
    if (const Value* bytes = present(metadata, kHDFMediaMetadataSize))
        rows.push_back(
                {"File Size", KRVConversionUtility::fileSizeDescriptionFromRawSize(bytes->integerValue())});
    if (const Value* moniker = present(metadata, kAVMColorTransformerMonikerKey))
        rows.push_back({"Color Correction File", textDescription(*moniker)});
    // The extra entries come last, in the dictionary's own order, and are listed without the test
    // for the unknown marker.
    if (const Dictionary* extra = metadata.dictionary(kHDFMediaMetadataAdditionalMetadata)) {
        for (const auto& [key, value] : *extra)
            rows.push_back({key, textDescription(value)});
    }
    return rows;
}

std::string PXPMetadataRows::titleForMetadata(const Dictionary& metadata)
{
    const auto file = metadata.path(kHDFMediaMetadataFileURL);
    return file ? PosixPathText::lastPathComponent(file->string()) : std::string();
}

// Writes hours, minutes and seconds, with hundredths only when there are some: 3725.5 seconds are
// 3725 whole ones, 1 h, 2 min and 5 s, and the remaining 0.5 gives "01:02:05.50". From 100 hours
// on, the hours simply take more digits.
std::string PXPMetadataRows::durationText(const Value& seconds)
{
    // A negative or non-finite duration reads as zero rather than as a garbled text.
    const double exact = seconds.doubleValue();
    const bool usable = std::isfinite(exact) && exact > 0;
    const int64_t whole = usable ? seconds.integerValue() : 0;
    const float f = usable ? static_cast<float>(exact) : 0.0f;
    const float fractionPart = f - static_cast<float>(whole);
    // Cut, not rounded, so a remainder below one hundredth adds no suffix.
    const auto hundredths = static_cast<int64_t>(static_cast<double>(fractionPart) * 100.0);
    std::string text = fmt::format("{}:{}:{}", twoDigits(whole / 3600), twoDigits(whole % 3600 / 60),
                                   twoDigits(whole % 60));
    if (hundredths > 0)
        text += "." + twoDigits(hundredths);
    return text;
}

std::string PXPMetadataRows::frameRateText(const Value& code)
{
    const AVMFramesPerSeconds fps = AVMFramesPerSecondsMakeWithFrameRate(code.unsignedIntegerValue());
    return fmt::format("{} / {}", fps.frames, fps.nominalSeconds);
}

// Lists and dictionaries call this again for their items, so nested values come out as "(1, {a =
// 2; b = 3})".
std::string PXPMetadataRows::textDescription(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    // A Bool is printed through its integer value, so as a number and not as a word.
    case Value::Kind::Bool:
    case Value::Kind::Int:
        return fmt::format("{}", value.integerValue());
    // Kept apart from Int so that values above the largest int64_t print correctly.
    case Value::Kind::UInt:
        return fmt::format("{}", value.unsignedIntegerValue());
    case Value::Kind::Double:
        return fmt::format("{}", value.doubleValue());
    case Value::Kind::String:
    case Value::Kind::Path:
        return value.stringValue();
    case Value::Kind::Size:
        // Doubled braces are fmt's escape for literal ones: the result looks like "{1920, 1080}".
        return fmt::format("{{{}, {}}}", value.size()->width, value.size()->height);
    case Value::Kind::Date:
        return dateText(*value.date());
    case Value::Kind::List: {
        std::string text = "(";
        // A length above 1 means that something already follows the opening bracket, so a
        // separator is due.
        for (const Value& item : *value.list())
            text += (text.size() > 1 ? ", " : "") + textDescription(item);
        return text + ")";
    }
    case Value::Kind::Dictionary: {
        std::string text = "{";
        for (const auto& [key, item] : *value.dictionary())
            text += (text.size() > 1 ? "; " : "") + key + " = " + textDescription(item);
        return text + "}";
    }
    case Value::Kind::Object:
        return "<object>";
    }
    // Reached only if kind() returns a value outside the cases above.
    return {};
}

} // namespace pellix
