#include "formats/HDFStartTimecodeText.h"

#include "base/Log.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "media/timecode/DropFrameCounting.h"

#include <optional>

namespace pellix {
namespace {

constexpr uint64_t kHoursPerDay = 24;
constexpr uint64_t kMinutesPerHour = 60;
constexpr uint64_t kSecondsPerMinute = 60;
// A damaged element can be long: the log line quotes its start.
constexpr size_t kLoggedCharacters = 40;

// Drop-frame counting exists only at 30 and 60 labels per second, for NTSC rates.
bool isDropFrameRate(AVMVideoFrameRate rate)
{
    const uint64_t whole = rate & kAVMFrameRateWholeRateMask;
    return AVMFrameRate::isDropframe(rate) || (AVMFrameRate::isNTSC(rate) && whole % 30 == 0);
}

bool twoDigitsAt(std::string_view text, size_t at)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return digit(text[at]) && digit(text[at + 1]);
}

uint64_t valueAt(std::string_view text, size_t at)
{
    return uint64_t(text[at] - '0') * 10 + uint64_t(text[at + 1] - '0');
}

std::optional<TimecodeFields> properFields(std::string_view text, AVMVideoFrameRate rate)
{
    if (text.size() != 11 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    const char separator = text[8];
    const bool dropFrame = separator == ';' || separator == '.';
    if (separator != ':' && !dropFrame)
        return std::nullopt;
    for (size_t at : {0, 3, 6, 9})
        if (!twoDigitsAt(text, at))
            return std::nullopt;
    const TimecodeFields f{valueAt(text, 0), valueAt(text, 3), valueAt(text, 6), valueAt(text, 9)};
    return HDFStartTimecodeText::fieldsFit(f, rate, dropFrame) ? std::optional<TimecodeFields>(f) : std::nullopt;
}

AVMBCDTimecode refused(std::string_view text, AVMVideoFrameRate rate, const std::filesystem::path& file)
{
    logf("{}: start timecode {:?}{} is no timecode at frame rate code {:#x}; the clip has no start "
         "timecode from it",
         file.string(), text.substr(0, kLoggedCharacters), text.size() > kLoggedCharacters ? "..." : "", rate);
    return kInvalidBCDTimecode;
}

} // namespace

bool HDFStartTimecodeText::fieldsFit(const TimecodeFields& f, AVMVideoFrameRate rate, bool dropFrame)
{
    if (f.hours >= kHoursPerDay || f.minutes >= kMinutesPerHour || f.seconds >= kSecondsPerMinute)
        return false;
    return rate == 0 ||
           (f.frames < (rate & kAVMFrameRateWholeRateMask) && (!dropFrame || isDropFrameRate(rate)));
}

AVMBCDTimecode HDFStartTimecodeText::bcdStartTimecode(const TimecodeFields& fields, std::string_view text,
                                                      AVMVideoFrameRate rate, const std::filesystem::path& file)
{
    if (!fieldsFit(fields, rate, false))
        return refused(text, rate, file);
    return AVMTimeCode::bcdTimecodeFromHours(fields.hours, fields.minutes, fields.seconds, fields.frames);
}

AVMBCDTimecode HDFStartTimecodeText::bcdStartTimecode(std::string_view text, AVMVideoFrameRate rate,
                                                      const std::filesystem::path& file)
{
    const auto fields = properFields(text, rate);
    if (!fields)
        return refused(text, rate, file);
    // Built from the checked fields: the general parser would read no frames after a '.'.
    return AVMTimeCode::bcdTimecodeFromHours(fields->hours, fields->minutes, fields->seconds, fields->frames);
}

} // namespace pellix
