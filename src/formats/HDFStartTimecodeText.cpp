#include "formats/HDFStartTimecodeText.h"

#include "base/Log.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"

#include <array>

namespace pellix {
namespace {

constexpr uint64_t kHoursPerDay = 24;
constexpr uint64_t kMinutesPerHour = 60;
constexpr uint64_t kSecondsPerMinute = 60;
constexpr size_t kMostDigitsAField = 2;
// Frames of a rate above 99 a second are written with three digits; so may be those of a clip
// whose rate is not known.
constexpr size_t kMostDigitsOfFramesAbove99 = 3;
constexpr uint64_t kMostFramesOfTwoDigits = 99;
// A damaged element can be long: the log line quotes its start.
constexpr size_t kLoggedCharacters = 40;

// Drop-frame counting exists only at 30 and 60 labels per second, for NTSC rates.
bool isDropFrameRate(AVMVideoFrameRate rate)
{
    const uint64_t whole = rate & kAVMFrameRateWholeRateMask;
    return AVMFrameRate::isDropframe(rate) || (AVMFrameRate::isNTSC(rate) && whole % 30 == 0);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The fields of "H:M:S" or "H:M:S?F", '?' one of ':', ';' and '.'; the separator before the
// frames, or 0 when the text has no frames field.
struct Label {
    TimecodeFields fields;
    char separator = 0;
};

// Each field has one or two digits; the frames, at a rate with more than 99 frames a second or
// at a rate not known (0), up to three.
std::optional<Label> labelOf(std::string_view text, AVMVideoFrameRate rate)
{
    const bool threeDigitFrames = rate == 0 || (rate & kAVMFrameRateWholeRateMask) > kMostFramesOfTwoDigits;
    std::array<uint64_t, 4> values{};
    std::array<char, 3> separators{};
    size_t count = 0;
    size_t at = 0;
    for (;;) {
        const size_t most = count == 3 && threeDigitFrames ? kMostDigitsOfFramesAbove99 : kMostDigitsAField;
        size_t digits = 0;
        uint64_t value = 0;
        for (; at < text.size() && isDigit(text[at]) && digits <= most; ++at, ++digits)
            value = value * 10 + uint64_t(text[at] - '0');
        if (digits == 0 || digits > most)
            return std::nullopt;
        values[count++] = value;
        if (at == text.size())
            break;
        if (count == values.size())
            return std::nullopt;
        separators[count - 1] = text[at++];
    }
    if (count < 3 || separators[0] != ':' || separators[1] != ':')
        return std::nullopt;
    const char separator = count == 4 ? separators[2] : 0;
    if (count == 4 && separator != ':' && separator != ';' && separator != '.')
        return std::nullopt;
    return Label{{values[0], values[1], values[2], values[3]}, separator};
}

// A label at the start of a minute that is not a tenth one, below the labels the count drops.
bool isSkippedLabel(const TimecodeFields& f, uint64_t wholeRate)
{
    return f.seconds == 0 && f.minutes % 10 != 0 &&
           f.frames < DropFrameCounting::droppedLabelsPerMinute(wholeRate);
}

AVMBCDTimecode refused(std::string_view text, AVMVideoFrameRate rate, const std::filesystem::path& file)
{
    logf("{}: start timecode {:?}{} is no timecode at frame rate code {:#x}; the clip has no start "
         "timecode from it",
         file.string(), text.substr(0, kLoggedCharacters), text.size() > kLoggedCharacters ? "..." : "",
         rate);
    return kInvalidBCDTimecode;
}

AVMBCDTimecode wordOf(const TimecodeFields& f)
{
    return AVMTimeCode::bcdTimecodeFromHours(f.hours, f.minutes, f.seconds, f.frames);
}

} // namespace

bool HDFStartTimecodeText::fieldsFit(const TimecodeFields& f, AVMVideoFrameRate rate, bool dropFrame)
{
    if (f.hours >= kHoursPerDay || f.minutes >= kMinutesPerHour || f.seconds >= kSecondsPerMinute)
        return false;
    if (rate == 0)
        return true;
    const uint64_t whole = rate & kAVMFrameRateWholeRateMask;
    return f.frames < whole && !(dropFrame && isSkippedLabel(f, whole));
}

std::optional<HDFStartTimecodeText::StartTimecode>
HDFStartTimecodeText::startTimecode(std::string_view text, AVMVideoFrameRate rate,
                                    const std::filesystem::path& file)
{
    const auto label = labelOf(text, rate);
    const bool dropFrame =
            label && isDropFrameRate(rate) &&
            (AVMFrameRate::isDropframe(rate) || label->separator == ';' || label->separator == '.');
    if (!label || !fieldsFit(label->fields, rate, dropFrame)) {
        refused(text, rate, file);
        return std::nullopt;
    }
    // Built from the checked fields: the general parser would read no frames after a '.'.
    return StartTimecode{wordOf(label->fields), dropFrame};
}

AVMBCDTimecode HDFStartTimecodeText::bcdStartTimecode(std::string_view text, AVMVideoFrameRate rate,
                                                      const std::filesystem::path& file)
{
    const auto start = startTimecode(text, rate, file);
    return start ? start->word : kInvalidBCDTimecode;
}

AVMBCDTimecode HDFStartTimecodeText::bcdStartTimecode(const TimecodeFields& fields, bool dropFrame,
                                                      std::string_view text, AVMVideoFrameRate rate,
                                                      const std::filesystem::path& file)
{
    if (!fieldsFit(fields, rate, dropFrame))
        return refused(text, rate, file);
    return wordOf(fields);
}

} // namespace pellix
