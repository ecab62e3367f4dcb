/*
 * Converts timecodes between text, packed decimal words and frame numbers, and steps them by
 * frames. Text is broken into hours, minutes, seconds and frames, which are packed into a word; a
 * word is unpacked into the same fields for printing or counting. Arithmetic goes from fields to a
 * frame number and back through DropFrameCounting, with the rate code supplying the whole rate and
 * the drop-frame choice. No state is kept between calls. A rate code without a whole rate gets a
 * fallback that differs from one method to the next.
 */
#include "media/timecode/AVMTimeCode.h"

#include "base/Log.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/DropFrameCounting.h"
#include "media/timecode/TimecodeFrameQuanta.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace pellix {
namespace {

constexpr uint64_t kGlobalFramesPerSecond = 600;

// Timecode counts whole frames per second: 30 for 29.97, 24 for 23.976.
uint64_t wholeRate(AVMVideoFrameRate rate)
{
    // The flags sit above the masked bits: 0x40258 gives 0x258, which is 600.
    return rate & kAVMFrameRateWholeRateMask;
}

bool isDropFrame(AVMVideoFrameRate rate)
{
    return AVMFrameRate::isDropframe(rate);
}

// Stands before the paths that need a non-zero whole rate. It only logs and reports; the caller
// picks the fallback, which is kInvalidBCDTimecode, 0 or the starting timecode packed as given.
bool checkRate(AVMVideoFrameRate rate, const char* operation)
{
    if (wholeRate(rate) != 0)
        return true;
    logf("AVMTimeCode: {} needs whole frames per second, frame rate code {:#x} has none", operation, rate);
    return false;
}

// Yields one part more than there are separators, so empty fields keep their place. The parts are
// views into the text, which must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The leading decimal integer of a text (after blanks, with an optional sign); 0 when there is
// none, and for negative values, which no timecode field can hold.
uint64_t leadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    // Clamping at every digit keeps value * 10 from overflowing however long the run is. Reading
    // stops at the first other character, so 03;04 gives 3.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<uint64_t>(value * 10 + uint64_t(text[i] - '0'), INT_MAX);
    return negative ? 0 : value;
}

// Digit by digit from the top; a value too large for its digits runs into the bits above.
uint64_t packField(uint64_t value, uint64_t divisor, int topBit)
{
    uint64_t word = 0;
    // The divisor is the weight of the top digit and topBit the position of its nibble; each turn
    // moves both one digit down. Seconds of 29 with 10 and 24 put 2 at bit 24 and 9 at bit 20.
    for (int bit = topBit; divisor > 0; divisor /= 10, bit -= 4) {
        const uint64_t digit = value / divisor;
        word |= bit < 64 ? digit << bit : 0;
        value %= divisor;
    }
    return word;
}

uint64_t unpackField(AVMBCDTimecode word, int lowBit, int digits)
{
    uint64_t value = 0;
    // Nibbles are not checked to be decimal: 0x1F unpacks to 15 + 10 = 25.
    for (int k = 0; k < digits; ++k)
        value += ((word >> (lowBit + 4 * k)) & 0xF) * cachedPowerOfTenValues[size_t(k)];
    return value;
}

AVMBCDTimecode pack(const TimecodeFields& f)
{
    return AVMTimeCode::bcdTimecodeFromHours(f.hours, f.minutes, f.seconds, f.frames);
}

TimecodeFields unpack(AVMBCDTimecode word)
{
    TimecodeFields f;
    AVMTimeCode::decodeBCDTimecode(word, f.hours, f.minutes, f.seconds, f.frames);
    return f;
}

uint64_t frameForFields(const TimecodeFields& fields, AVMVideoFrameRate rate)
{
    const uint64_t r = wholeRate(rate);
    // Without a whole rate the seconds cannot be turned into frames, so just the frames field
    // counts.
    if (r == 0)
        return fields.frames;
    return DropFrameCounting::frameForLabel(DropFrameCounting::join(fields, r), r, isDropFrame(rate));
}

// The rate must have passed checkRate, because unlike frameForFields this hands the whole rate on
// without testing it for zero.
TimecodeFields fieldsForFrame(uint64_t frame, AVMVideoFrameRate rate)
{
    const uint64_t r = wholeRate(rate);
    return DropFrameCounting::split(DropFrameCounting::labelForFrame(frame, r, isDropFrame(rate)), r);
}

// The word of a computed timecode; kInvalidBCDTimecode when its hours need more than the
// word's five digits (a frame number that is really a negative value, say).
AVMBCDTimecode packComputed(const TimecodeFields& fields)
{
    constexpr uint64_t kLargestHours = 99999;
    if (fields.hours <= kLargestHours)
        return pack(fields);
    logf("AVMTimeCode: {} hours do not fit a timecode word", fields.hours);
    return kInvalidBCDTimecode;
}

} // namespace

bool AVMTimeCode::textualTimecodeHasProperForm(std::string_view text)
{
    // The length test has to come first, since the fixed positions rely on it. Just the last
    // separator may be a semicolon. Field ranges are not tested, so 99:99:99:99 has proper form.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || (text[8] != ':' && text[8] != ';'))
        return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 9, 10})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

void AVMTimeCode::breakTextualTimecodeIntoComponents(std::string_view text, uint64_t& hours,
                                                     uint64_t& minutes, uint64_t& seconds, uint64_t& frames)
{
    const auto parts = splitAt(text, ':');
    // Nothing has been written to the outputs at this point, so callers must give them starting
    // values.
    if (parts.size() < 3)
        return;
    hours = leadingInteger(parts[0]);
    minutes = leadingInteger(parts[1]);
    seconds = leadingInteger(parts[2]);
    if (parts.size() == 4) {
        frames = leadingInteger(parts[3]);
        return;
    }
    // Drop-frame text such as 01:02:03;04 has three colon parts, the last being 03;04. Its seconds
    // were read above, and the split at the semicolon now finds the frames. Text with five or more
    // colon parts also ends here and gets 0 frames unless it holds exactly one semicolon.
    const auto dropParts = splitAt(text, ';');
    frames = dropParts.size() == 2 ? leadingInteger(dropParts[1]) : 0;
}

void AVMTimeCode::textualTimecodeBrokenIntoComponents(std::string_view text, uint64_t& hours,
                                                      uint64_t& minutes, uint64_t& seconds, uint64_t& frames)
{
    breakTextualTimecodeIntoComponents(text, hours, minutes, seconds, frames);
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeFromTextualTimecode(std::string_view text)
{
    TimecodeFields f;
    breakTextualTimecodeIntoComponents(text, f.hours, f.minutes, f.seconds, f.frames);
    return pack(f);
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeFromTextualTimecodeVideoFrameRate(std::string_view text,
                                                                         AVMVideoFrameRate)
{
    // The rate plays no part, because the fields are packed as written and no frames are counted.
    return bcdTimecodeFromTextualTimecode(text);
}

CVSMPTETime AVMTimeCode::smpteTimecodeStructureFromTextualTimecode(std::string_view text, bool& isDropFrame)
{
    TimecodeFields f;
    breakTextualTimecodeIntoComponents(text, f.hours, f.minutes, f.seconds, f.frames);
    // A semicolon anywhere sets the flag, even in text too short to yield fields.
    isDropFrame = text.find(';') != std::string_view::npos;
    return smpteTimeFromFields(f);
}

std::string AVMTimeCode::textualTimecodeFromBCDTimecode(AVMBCDTimecode word)
{
    return textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(word, 0, true);
}

std::string AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(AVMBCDTimecode word,
                                                                      AVMVideoFrameRate rate)
{
    return textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(word, rate, true);
}

std::string AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(AVMBCDTimecode word,
                                                                                   AVMVideoFrameRate rate,
                                                                                   bool includeFrames)
{
    // This must precede unpacking, which would read the word's F nibbles as digits and print a
    // number.
    if (word == kInvalidBCDTimecode)
        return {};
    const TimecodeFields f = unpack(word);
    if (!includeFrames)
        return fmt::format("{:02}:{:02}:{:02}", f.hours, f.minutes, f.seconds);
    // The widths are minimums, so larger fields print in full: 100 hours reads 100:00:00:00.
    return fmt::format("{:02}:{:02}:{:02}{}{:02}", f.hours, f.minutes, f.seconds,
                       isDropFrame(rate) ? ';' : ':', f.frames);
}

std::string AVMTimeCode::textualTimeRepresentationFromTimeStamp(double seconds)
{
    // Rounded to hundredths before splitting, so 9.996 s reads 00:00:10.00.
    constexpr double kLargest = 1e15;
    // NaN is replaced first because clamping does not remove it. The upper limit keeps the
    // hundredths at or below 10^17, within what llround can return.
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, kLargest);
    const auto hundredths = static_cast<uint64_t>(std::llround(clamped * 100.0));
    const uint64_t whole = hundredths / 100;
    // For example, 3661.5 s is 366150 hundredths, or 3661 whole seconds and 50, and reads
    // 01:01:01.50.
    return fmt::format("{:02}:{:02}:{:02}.{:02}", whole / 3600, (whole % 3600) / 60, whole % 60,
                       hundredths % 100);
}

// Reverses bcdTimecodeFromHours, so the bit positions and digit counts of the two must change
// together.
void AVMTimeCode::decodeBCDTimecode(AVMBCDTimecode word, uint64_t& hours, uint64_t& minutes,
                                    uint64_t& seconds, uint64_t& frames)
{
    frames = unpackField(word, 0, 5);
    seconds = unpackField(word, 20, 2);
    minutes = unpackField(word, 28, 2);
    hours = unpackField(word, 36, 5);
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeFromHours(uint64_t hours, uint64_t minutes, uint64_t seconds,
                                                 uint64_t frames)
{
    // Each field gets the weight of its top digit and that digit's bit position. 01:02:03:04
    // becomes 0x1020300004.
    return packField(frames, 10000, 16) | packField(seconds, 10, 24) | packField(minutes, 10, 32) |
           packField(hours, 10000, 52);
}

uint64_t AVMTimeCode::timecodeFrameNumberForBCDTimecode(AVMBCDTimecode word, AVMVideoFrameRate rate)
{
    return frameForFields(unpack(word), rate);
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(uint64_t frameNumber,
                                                                          AVMVideoFrameRate rate)
{
    return bcdTimecodeFromVideoFrameNumberVideoFrameRateHalfStepFrameValue(frameNumber, rate, false);
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRateHalfStepFrameValue(
        uint64_t frameNumber, AVMVideoFrameRate rate, bool halfStepFrameValue)
{
    if (!checkRate(rate, "a timecode of a frame number"))
        return kInvalidBCDTimecode;
    TimecodeFields f = fieldsForFrame(frameNumber, rate);
    // Halving after the split touches the frames field alone: 59 becomes 29 and the seconds stay
    // as they were.
    if (halfStepFrameValue)
        f.frames >>= 1;
    return packComputed(f);
}

std::optional<std::string> AVMTimeCode::reverseTimecodeString(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c != ':' && c != ';')
            digits += c;
    // Eight characters must remain once the separators are gone, wherever those stood. They need
    // not be digits, but bytes outside ASCII are refused, so cutting into pairs cannot split a
    // multi-byte character.
    if (digits.size() != 8 ||
        std::any_of(digits.begin(), digits.end(), [](char c) { return (c & 0x80) != 0; }))
        return std::nullopt;
    const char separator = text.find(';') != std::string_view::npos ? ';' : ':';
    // The order of the pairs is reversed, not the digits within them, and the semicolon stays
    // between frames and seconds: 01:02:03;04 becomes 04;03:02:01.
    return fmt::format("{}{}{}:{}:{}", digits.substr(6, 2), separator, digits.substr(4, 2),
                       digits.substr(2, 2), digits.substr(0, 2));
}

std::string AVMTimeCode::removeFramesFromTextualTimecode(std::string_view text)
{
    // Eight characters cover hours, minutes and seconds; text in another form comes back
    // unchanged.
    return std::string(textualTimecodeHasProperForm(text) ? text.substr(0, 8) : text);
}

uint64_t AVMTimeCode::globalFrameOffsetForTimecodeFrames(uint64_t frames, AVMVideoFrameRate rate)
{
    if (!checkRate(rate, "a global frame offset"))
        return 0;
    const uint64_t r = wholeRate(rate);
    // frames * 600 / r, rounded up, without overflowing the product.
    const uint64_t whole = frames / r, rest = frames % r;
    // The rounded-up remainder term is at most 600, so the limit sets aside that much room for the
    // final addition.
    if (whole > (UINT64_MAX - kGlobalFramesPerSecond) / kGlobalFramesPerSecond)
        return UINT64_MAX;
    // Rounding up lets timecodeFramesForGlobalFrameOffset, which rounds down, return the same
    // frame for whole rates up to 600. At 48, frame 1 becomes 13 rather than 12; 13 * 48 / 600
    // leads back to 1, whereas 12 would give 0.
    return whole * kGlobalFramesPerSecond + (rest * kGlobalFramesPerSecond + r - 1) / r;
}

uint64_t AVMTimeCode::globalFrameOffsetForBcdTimecode(AVMBCDTimecode word, AVMVideoFrameRate rate)
{
    return globalFrameOffsetForTimecodeFrames(timecodeFrameNumberForBCDTimecode(word, rate), rate);
}

uint64_t AVMTimeCode::timecodeFramesForGlobalFrameOffset(uint64_t offset, AVMVideoFrameRate rate)
{
    const uint64_t r = wholeRate(rate);
    const uint64_t whole = offset / kGlobalFramesPerSecond, rest = offset % kGlobalFramesPerSecond;
    // Testing r first keeps the limit from dividing by zero; with a zero rate both terms below
    // vanish and the result is 0.
    if (r != 0 && whole > (UINT64_MAX - r) / r)
        return UINT64_MAX;
    // Whole seconds and the remainder are scaled apart to keep the products small. Offset 1510 at
    // 24 is 2 seconds and 310, so 48 + 12 = 60 frames.
    return whole * r + rest * r / kGlobalFramesPerSecond;
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeByAddingNumberOfFramesToBCDTimecode(uint64_t count,
                                                                           AVMBCDTimecode word,
                                                                           AVMVideoFrameRate rate)
{
    // The word is returned bit for bit, kInvalidBCDTimecode included, instead of being unpacked
    // and packed again.
    if (count == 0)
        return word;
    const TimecodeFields f = unpack(word);
    return bcdTimecodeByAddingNumberOfFramesToTimecodeWithVideoFrameRate(count, rate, f.hours, f.minutes,
                                                                         f.seconds, f.frames);
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeByAddingNumberOfFramesToTimecodeWithVideoFrameRate(
        uint64_t count, AVMVideoFrameRate rate, uint64_t hours, uint64_t minutes, uint64_t seconds,
        uint64_t frames)
{
    const TimecodeFields start{hours, minutes, seconds, frames};
    // The fields are packed as given here, without carrying oversized ones into the next field.
    if (count == 0 || !checkRate(rate, "stepping a timecode"))
        return pack(start);
    const uint64_t frame = frameForFields(start, rate);
    // Stepping on the frame number leaves carries and drop-frame labels to the conversion back.
    // The comparison stops the sum at UINT64_MAX where it would wrap to a small frame number.
    return packComputed(fieldsForFrame(count > UINT64_MAX - frame ? UINT64_MAX : frame + count, rate));
}

AVMBCDTimecode AVMTimeCode::bcdTimecodeByAddingNumberOfHours(uint64_t hours, uint64_t minutes,
                                                             uint64_t seconds, uint64_t frames,
                                                             AVMBCDTimecode word, AVMVideoFrameRate rate)
{
    const uint64_t r = wholeRate(rate);
    // The amount is counted at the full whole rate, one hour at 30 being 108000 frames. The
    // drop-frame choice applies just to converting the word and labelling the result.
    return bcdTimecodeByAddingNumberOfFramesToBCDTimecode(
            r * (3600 * hours + 60 * minutes + seconds) + frames, word, rate);
}

} // namespace pellix
