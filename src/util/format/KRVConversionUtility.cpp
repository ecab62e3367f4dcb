/*
 * Converts by way of small shared steps. Text to be printed as codes is first split into UTF-16
 * units, while bytes that become text go through appendByteCharacter. Bytes reach a number as a
 * chain: hexadecimal digits, then binary digits, then the value, so a failure in a later step
 * surfaces as the result of the whole. Durations are split by wholeUnits, and file sizes pick
 * their unit from a table. No state is kept between calls, so they can come in any order.
 */
#include "util/format/KRVConversionUtility.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace pellix {

namespace {

constexpr int32_t kMaximumBinaryLength = 4096;
constexpr std::string_view kHexDigits = "0123456789abcdef";

// The digit's value, or -1 for any other character; callers must test the sign before using it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes UTF-8 into UTF-16 code units; a malformed sequence becomes U+FFFD.
std::vector<uint16_t> utf16Units(std::string_view text)
{
    std::vector<uint16_t> units;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The leading bits give the sequence length: 0xC3 shifted by 5 is 6, so two bytes. A stray
        // continuation byte matches no pattern and gets length 0, which marks it malformed.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        uint32_t code = length == 1   ? lead
                        : length == 2 ? (lead & 0x1F)
                        : length == 3 ? (lead & 0x0F)
                                      : (lead & 0x07);
        // The length is checked against the text first, so the loop below never reads past the end
        // of a truncated sequence.
        bool ok = length != 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            ok = (cont & 0xC0) == 0x80;
            code = (code << 6) | (cont & 0x3F);
        }
        // The smallest code each length may carry, indexed by length. It rejects overlong forms:
        // C0 80 decodes to 0, below the 0x80 that two bytes need.
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && code >= kMinimum[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!ok) {
            units.push_back(0xFFFD);
            // Skips a single byte, not the announced length, so what follows is still read: C3 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // Splits the code into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // give D83D and lower ten bits 0x200 give DE00.
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
        i += length;
    }
    return units;
}

// One byte as the character of that code (Latin-1 above 0x7F), in UTF-8.
void appendByteCharacter(std::string& out, uint8_t byte)
{
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else {
        // The byte's top two bits go into the lead byte and the other six into the continuation:
        // 0xE9 becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
}

// "%d" with a "0" in front below 10.
std::string twoDigits(double value)
{
    // Expects a whole number, as wholeUnits returns. The test runs before rounding, so 9.7 would
    // come out as "010".
    return value < 10 ? fmt::format("0{:.0f}", value) : fmt::format("{:.0f}", value);
}

// The count k of whole units in value: k × unit <= value < (k + 1) × unit; 0 for values below
// one unit (negatives included). Computed, not counted, so huge values cannot stall.
double wholeUnits(double value, double unit)
{
    // Written as a negation so that NaN also ends here with 0.
    if (!(value >= unit))
        return 0;
    double k = std::floor(value / unit);
    if (k < 0x1p52) { // exact integers: correct the rounding of the quotient
        if (k * unit > value)
            k -= 1;
        else if ((k + 1) * unit <= value)
            k += 1;
    }
    return k;
}

} // namespace

std::shared_ptr<KRVConversionUtility> KRVConversionUtility::conversionUtility()
{
    return std::make_shared<KRVConversionUtility>();
}

int64_t KRVConversionUtility::decimalValueForText(std::string_view text) const
{
    int64_t value = 0;
    for (char c : text) {
        // Signs and decimal points are skipped like any other character: "-12" gives 12 and "1.5"
        // gives 15.
        if (c < '0' || c > '9')
            continue;
        if (__builtin_mul_overflow(value, int64_t{10}, &value) ||
            __builtin_add_overflow(value, c - '0', &value))
            return INT64_MAX;
    }
    return value;
}

std::string KRVConversionUtility::stringToHex(std::string_view text)
{
    std::string out;
    // A unit takes one to four digits, so the result has no fixed width: a newline adds just "a".
    // stringFromHex reads fixed pairs and therefore does not undo this in general.
    for (uint16_t unit : utf16Units(text))
        out += fmt::format("{:x}", unit);
    return out;
}

std::string KRVConversionUtility::stringFromHex(std::string_view hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        // "41" gives 65 and "4G" gives 4, while "G4" gives 0 and so adds a NUL character.
        const int byte = high < 0 ? 0 : low < 0 ? high : high * 16 + low;
        appendByteCharacter(out, static_cast<uint8_t>(byte));
    }
    return out;
}

std::optional<std::string> KRVConversionUtility::hexToBinary(std::string_view hex)
{
    std::string out;
    out.reserve(hex.size() * 4);
    bool seen = false;
    for (char c : hex) {
        const int v = hexValue(c);
        if (v < 0)
            return std::nullopt;
        // Only zeros ahead of the first non-zero digit are dropped; later ones carry place value,
        // so "0a0" gives "10100000".
        if (v == 0 && !seen)
            continue;
        seen = true;
        for (int bit = 3; bit >= 0; --bit)
            out.push_back(((v >> bit) & 1) != 0 ? '1' : '0');
    }
    return out;
}

std::string KRVConversionUtility::validHexCharacters()
{
    return "0123456789ABCDEFabcdef";
}

std::optional<uint64_t> KRVConversionUtility::binaryToNumber(std::string_view digits)
{
    uint64_t value = 0;
    for (char c : digits) {
        if (c != '0' && c != '1')
            return std::nullopt;
        if ((value >> 63) != 0)
            return std::nullopt; // one more digit leaves 64 bits
        value = (value << 1) | static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::string KRVConversionUtility::dataToString(std::span<const uint8_t> data)
{
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t byte : data) {
        out.push_back(kHexDigits[byte >> 4]);
        out.push_back(kHexDigits[byte & 0xF]);
    }
    return out;
}

std::optional<uint64_t> KRVConversionUtility::dataToNumber(std::span<const uint8_t> data)
{
    // The bytes 01 02 become "0102", then "000100000010", then 258. dataToString emits only
    // hexadecimal digits, so an empty result comes from binaryToNumber, for instance for nine
    // bytes starting with 01.
    const std::optional<std::string> binary = hexToBinary(dataToString(data));
    if (!binary)
        return std::nullopt;
    return binaryToNumber(*binary);
}

std::string KRVConversionUtility::textFromAsciiData(std::span<const uint8_t> data)
{
    // dataToString gives an even count of valid digits, so the path that returns its input
    // unchanged is not taken from here.
    return textFromAsciiHexString(dataToString(data));
}

std::string KRVConversionUtility::textFromAsciiHexString(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::string(hex);
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const std::optional<std::string> binary = hexToBinary(hex.substr(i, 2));
        const std::optional<uint64_t> code = binary ? binaryToNumber(*binary) : std::nullopt;
        // One bad pair discards the characters built so far and returns the whole input. "00" is
        // not bad: its binary text is empty, which reads as 0 and adds a NUL character.
        if (!code)
            return std::string(hex);
        appendByteCharacter(out, static_cast<uint8_t>(*code));
    }
    return out;
}

std::string KRVConversionUtility::stringToAscii(std::string_view text)
{
    std::string out;
    for (uint16_t unit : utf16Units(text))
        out += fmt::format("{}", unit);
    return out;
}

std::string KRVConversionUtility::numberToBinary(int64_t number, int32_t minimumLength)
{
    // A negative minimum counts as 0, and the upper cap bounds how much padding a caller can ask
    // for.
    const size_t minimum = static_cast<size_t>(std::clamp(minimumLength, int32_t{0}, kMaximumBinaryLength));
    std::string digits;
    if (number > 0) {
        const auto v = static_cast<uint64_t>(number);
        // k = the smallest exponent with 2^k >= v; digits for 2^k down to 2^0.
        int k = 0;
        // The exponent may be one more than needed: 5 stops at k = 3 and yields "0101", 4 stops at
        // k = 2 and yields "100". The bound of 63 keeps the shift within 64 bits.
        while (k < 63 && (uint64_t{1} << k) < v)
            ++k;
        for (int j = k; j >= 0; --j)
            digits.push_back(((v >> j) & 1) != 0 ? '1' : '0');
    }
    if (digits.size() < minimum)
        digits.insert(0, minimum - digits.size(), '0');
    size_t extra = 0;
    // Removes zeros until a "1" or the minimum length is reached, which turns the "0101" of 5 into
    // "101" for a minimum of 1.
    while (digits.size() - extra > minimum && digits[extra] != '1')
        ++extra;
    return digits.substr(extra);
}

std::string KRVConversionUtility::numberToBinary(int64_t number)
{
    // A minimum of 1 makes zero and negative numbers read "0" instead of an empty text.
    return numberToBinary(number, 1);
}

std::string KRVConversionUtility::secondsToHoursMinutesSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return fmt::format("{:.2f}", seconds);
    // Rounded to hundredths before the split, so 59.999 s reads 01:0.00 rather than 60.00.
    if (std::fabs(seconds) < 1e15)
        seconds = std::round(seconds * 100.0) / 100.0;
    const double hours = wholeUnits(seconds, 3600);
    // The clamp keeps a rounding error in the product from leaving a slightly negative remainder.
    // It is skipped when there are no whole hours, so negative durations keep their sign.
    const double afterHours = hours > 0 ? std::max(0.0, seconds - hours * 3600) : seconds;
    const double minutes = wholeUnits(afterHours, 60);
    const double rest = minutes > 0 ? std::max(0.0, afterHours - minutes * 60) : afterHours;

    std::string out;
    if (hours > 0)
        out += twoDigits(hours) + ":";
    // Minutes are printed even when zero once there are hours, or the hours would read as minutes:
    // 3605 gives "01:00:5.00".
    if (minutes > 0 || hours > 0)
        out += twoDigits(minutes) + ":";
    out += fmt::format("{:.2f}", rest);
    return out;
}

double KRVConversionUtility::rawSizeToMB(int64_t bytes)
{
    return static_cast<double>(bytes) / 1000000.0;
}

double KRVConversionUtility::rawSizeToGB(int64_t bytes)
{
    return static_cast<double>(bytes) / 1000000000.0;
}

std::chrono::system_clock::time_point KRVConversionUtility::currentDateConvertedToLocalTimezone()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return now;
    // The result is not the present instant: formatted as GMT it shows the local clock, so do not
    // compare it with real time points. At two hours east of GMT it lies 7200 seconds ahead.
    return now + std::chrono::seconds(local.tm_gmtoff);
}

std::string KRVConversionUtility::fileSizeDescriptionFromRawSize(int64_t bytes)
{
    struct Unit {
        double limit;
        double divisor;
        const char* name;
    };
    // Must stay in ascending order, as the first limit above the size wins. The unit is chosen
    // before rounding, so 999 999 bytes read "1000.00 KB" and 1 000 000 read "1.00 MB".
    static constexpr Unit kUnits[] = {
            {1e6, 1e3, "KB"},
            {1e9, 1e6, "MB"},
            {1e12, 1e9, "GB"},
    };
    const auto size = static_cast<double>(bytes);
    for (const Unit& unit : kUnits) {
        if (size < unit.limit)
            return fmt::format("{:.2f} {}", size / unit.divisor, unit.name);
    }
    return fmt::format("{:.2f} TB", size / 1e12);
}

} // namespace pellix
