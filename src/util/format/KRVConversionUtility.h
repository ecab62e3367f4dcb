// Conversions between text, hexadecimal and binary digit strings, numbers and bytes, and the
// duration and file-size texts. Stateless; failure is an empty optional or the input unchanged.
// Texts are UTF-8; where a character's code is printed, its UTF-16 code units are used.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellix {

class KRVConversionUtility {
public:
    static std::shared_ptr<KRVConversionUtility> conversionUtility();

    // The ASCII decimal digits of the text concatenated and read as one number ("a1b22" gives
    // 122); 0 when there is none; saturates at 2^63 - 1.
    int64_t decimalValueForText(std::string_view text) const;

    // Each UTF-16 unit as lower-case hex without leading zeros, concatenated ("AZ" gives "415a").
    static std::string stringToHex(std::string_view text);
    // Pairs of hexadecimal digits read into bytes (an odd last digit is ignored; a pair stops at
    // its first non-hex digit); each byte is one character, bytes above 0x7F the Latin-1 ones.
    static std::string stringFromHex(std::string_view hex);
    // Four binary digits per hexadecimal digit, leading zero hexadecimal digits dropped ("0019"
    // gives "00011001", "000" gives ""); empty optional when a character is not a hex digit.
    static std::optional<std::string> hexToBinary(std::string_view hex);
    static std::string validHexCharacters();
    // The number of a string of '0' and '1', most significant first; "" gives 0. Empty optional
    // for any other character or a value beyond 64 bits (leading zeros never count).
    static std::optional<uint64_t> binaryToNumber(std::string_view digits);
    // Two lower-case hexadecimal digits per byte, in order.
    static std::string dataToString(std::span<const uint8_t> data);
    // The bytes as one big-endian number; empty data gives 0; empty optional beyond 64 bits.
    static std::optional<uint64_t> dataToNumber(std::span<const uint8_t> data);
    static std::string textFromAsciiData(std::span<const uint8_t> data);
    // Each pair of hexadecimal digits as one character ("414243" gives "ABC"); a text of odd
    // length or with a non-hex digit is returned unchanged. Bytes above 0x7F are Latin-1.
    static std::string textFromAsciiHexString(std::string_view hex);
    // Each UTF-16 unit in decimal, concatenated ("AB" gives "6566").
    static std::string stringToAscii(std::string_view text);
    // Binary digits of a positive number, padded with "0" to the minimum length (capped at
    // 4096) and trimmed of extra leading zeros: 5 gives "0101" (minimum 4) or "101" (minimum 1);
    // numbers <= 0 give only the padding.
    static std::string numberToBinary(int64_t number, int32_t minimumLength);
    static std::string numberToBinary(int64_t number);
    // "hh:mm:s.ss" with hours and minutes only when needed: 3725.5 gives "01:02:5.50", 65.25
    // "01:5.25", 5 "5.00". Negative values give their seconds alone; NaN and infinities print
    // as the value ("nan", "inf").
    static std::string secondsToHoursMinutesSeconds(double seconds);
    static double rawSizeToMB(int64_t bytes);
    static double rawSizeToGB(int64_t bytes);
    // Now, shifted by the local time zone's offset from GMT.
    static std::chrono::system_clock::time_point currentDateConvertedToLocalTimezone();
    // "%.2f <unit>" in decimal units: below 10^6 bytes KB (negative sizes included), then MB,
    // GB, and TB from 10^12 on ("1.50 MB" for 1 500 000).
    static std::string fileSizeDescriptionFromRawSize(int64_t bytes);
};

} // namespace pellix
