/*
 * Pins down the conversions between hex text, binary digits, bytes, numbers and readable text,
 * mostly with tables of input and expected output. Binary digits travel as strings, so they can be
 * longer than 64 bits, and the step to a number is where the range is checked. An empty optional
 * stands for input that cannot be converted, whereas the text functions fall back to a shortened,
 * unchanged or limited result. Durations and file sizes round at different points, which their
 * boundary rows show.
 */
#include "util/format/KRVConversionUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pellix {
namespace {

using Bytes = std::vector<uint8_t>;
using KRV = KRVConversionUtility;

TEST(KRVConversionUtility, HexToBinaryAndNumber)
{
    struct Case {
        std::string hex;
        std::optional<std::string> binary;
        std::optional<uint64_t> number;
    };
    const std::vector<Case> cases{
            {"0019", "00011001", 25}, // zero hex digits dropped, not zero bits
            {"00A1", "10100001", 161},
            {"0001", "0001", 1},
            {"000", "", 0},
            {"", "", 0},
            {"fF", "11111111", 255},
            {"0g", std::nullopt, std::nullopt},
            {"12 ", std::nullopt, std::nullopt},
            {"ffffffffffffffff", std::string(64, '1'), UINT64_MAX},
            {"10000000000000000", "0001" + std::string(64, '0'), std::nullopt}, // beyond 64 bits
            {std::string(1000, '0') + "7", "0111", 7},                          // long zero run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.substr(0, 20));
        const std::optional<std::string> binary = KRV::hexToBinary(c.hex);
        EXPECT_EQ(binary, c.binary);
        // A row with bad hex has no binary text to pass on, so its number column is not compared.
        if (binary) {
            EXPECT_EQ(KRV::binaryToNumber(*binary), c.number);
        }
    }
    EXPECT_EQ(KRV::binaryToNumber("1012"), std::nullopt);
    // Leading zeros do not count towards the 64-bit limit.
    EXPECT_EQ(KRV::binaryToNumber(std::string(5000, '0') + "101"), 5u);
    // Exact beyond 2^53, where a floating-point sum would round.
    EXPECT_EQ(KRV::binaryToNumber("1" + std::string(60, '0') + "1"), (uint64_t{1} << 61) + 1);
    EXPECT_EQ(KRV::validHexCharacters(), "0123456789ABCDEFabcdef");
}

// The first byte is the most significant: 01 00 is 1 * 256 + 0. Hex text keeps leading zero bytes
// here, unlike hexToBinary. The value and not the length decides about overflow, so nine bytes
// starting with 01 fail while 4096 zero bytes give 0.
TEST(KRVConversionUtility, Bytes)
{
    struct Case {
        Bytes data;
        std::string hex;
        std::optional<uint64_t> number;
    };
    const std::vector<Case> cases{
            {{0x01, 0x00}, "0100", 256},
            {{0x00}, "00", 0},
            {{}, "", 0},
            {{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}, "0a1b2c3d4e5f", 0x0a1b2c3d4e5full},
            {Bytes(8, 0xff), "ffffffffffffffff", UINT64_MAX},
            {{0x01, 0, 0, 0, 0, 0, 0, 0, 0}, "010000000000000000", std::nullopt},
            {Bytes(4096, 0), std::string(8192, '0'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.substr(0, 20));
        EXPECT_EQ(KRV::dataToString(c.data), c.hex);
        EXPECT_EQ(KRV::dataToNumber(c.data), c.number);
    }
}

TEST(KRVConversionUtility, TextCodes)
{
    EXPECT_EQ(KRV::stringToHex("AZ"), "415a");
    // Units are written without padding, so U+00E9 is e9 and not 00e9.
    EXPECT_EQ(KRV::stringToHex("\xC3\xA9"), "e9");               // é: one UTF-16 unit
    EXPECT_EQ(KRV::stringToHex("\xF0\x9F\x8E\xAC"), "d83cdfac"); // a surrogate pair
    EXPECT_EQ(KRV::stringToHex("\xFF"), "fffd");                 // malformed byte
    // The decimal codes 65 and 66 are joined without a separator.
    EXPECT_EQ(KRV::stringToAscii("AB"), "6566");
    EXPECT_EQ(KRV::stringToAscii(""), "");

    EXPECT_EQ(KRV::stringFromHex("414243"), "ABC");
    EXPECT_EQ(KRV::stringFromHex("41424"), "AB"); // odd last digit ignored
    EXPECT_EQ(KRV::stringFromHex("4"), "");
    // The pair is taken as the character U+00E9, which takes two bytes in UTF-8.
    EXPECT_EQ(KRV::stringFromHex("e9"), "\xC3\xA9");

    EXPECT_EQ(KRV::textFromAsciiHexString("414243"), "ABC");
    EXPECT_EQ(KRV::textFromAsciiHexString("41424"), "41424"); // odd: unchanged
    EXPECT_EQ(KRV::textFromAsciiHexString("41zz"), "41zz");   // bad digit: unchanged
    EXPECT_EQ(KRV::textFromAsciiData(Bytes{'h', 'i'}), "hi");

    const auto utility = KRV::conversionUtility();
    ASSERT_NE(utility, nullptr);
    // Digits are gathered across other characters, 1 and then 22, giving 122. A minus sign is
    // skipped like a letter, and a number too large stops at INT64_MAX.
    EXPECT_EQ(utility->decimalValueForText("a1b22"), 122);
    EXPECT_EQ(utility->decimalValueForText("none"), 0);
    EXPECT_EQ(utility->decimalValueForText("-12"), 12);
    EXPECT_EQ(utility->decimalValueForText(std::string(100, '9')), INT64_MAX);
}

// The minimum only adds zeros on the left and never cuts digits: 5 with a minimum of 4 is 0101,
// with 1 it is 101. A minimum of zero or less adds nothing. Negative numbers come out as zero, so
// -3 with a minimum of 2 is 00. Padding stops at 4096 digits in total.
TEST(KRVConversionUtility, NumberToBinary)
{
    struct Case {
        int64_t number;
        int32_t minimum;
        std::string digits;
    };
    const std::vector<Case> cases{
            {5, 4, "0101"},
            {5, 1, "101"},
            {4, 1, "100"},
            {4, 5, "00100"},
            {0, 4, "0000"},
            {0, 1, "0"},
            {-3, 2, "00"},
            {1, 0, "1"},
            {5, -7, "101"},
            {INT64_MAX, 1, std::string(63, '1')},
            {(int64_t{1} << 62) + 1, 1, "1" + std::string(61, '0') + "1"},
            {1, INT32_MAX, std::string(4095, '0') + "1"}, // padding is capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " min " << c.minimum);
        EXPECT_EQ(KRV::numberToBinary(c.number, c.minimum), c.digits);
    }
    EXPECT_EQ(KRV::numberToBinary(6), "110");
}

TEST(KRVConversionUtility, DurationText)
{
    struct Case {
        double seconds;
        std::string text;
    };
    const std::vector<Case> cases{
            {3725.5, "01:02:5.50"},
            {65.25, "01:5.25"},
            {5, "5.00"},
            {3600, "01:00:0.00"},
            {59.999, "01:0.00"}, // rounded before the split
            {36000, "10:00:0.00"},
            {3599.999, "01:00:0.00"},
            {59.994, "59.99"},
            {0, "0.00"},
            {-5, "-5.00"},
            {std::numeric_limits<double>::quiet_NaN(), "nan"},
            {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KRV::secondsToHoursMinutesSeconds(c.seconds), c.text) << c.seconds;
    // Huge values end without stepping through them.
    EXPECT_FALSE(KRV::secondsToHoursMinutesSeconds(1e300).empty());
}

// Units are steps of 1000, so 1536 bytes are 1.54 KB. The unit is chosen before rounding, which is
// why 999999 shows as 1000.00 KB and not 1.00 MB. KB is the smallest unit, even for 0, and TB the
// largest.
TEST(KRVConversionUtility, SizeText)
{
    struct Case {
        int64_t bytes;
        std::string text;
    };
    const std::vector<Case> cases{
            {1536, "1.54 KB"},          {999999, "1000.00 KB"},
            {1000000, "1.00 MB"},       {1500000, "1.50 MB"},
            {2500000000, "2.50 GB"},    {999999999999, "1000.00 GB"},
            {1000000000000, "1.00 TB"}, {0, "0.00 KB"},
            {-2000, "-2.00 KB"},        {INT64_MAX, "9223372.04 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KRV::fileSizeDescriptionFromRawSize(c.bytes), c.text) << c.bytes;
    EXPECT_DOUBLE_EQ(KRV::rawSizeToMB(2500000), 2.5);
    EXPECT_DOUBLE_EQ(KRV::rawSizeToGB(2500000000), 2.5);
}

TEST(KRVConversionUtility, LocalDateIsNowShiftedByTheZoneOffset)
{
    // The shifted time is taken between these two readings. Measured from the later one it can
    // exceed the zone offset by nothing, and from the earlier one it cannot fall below it, so both
    // bounds hold however slowly the test runs.
    const auto before = std::chrono::system_clock::now();
    const auto shifted = KRV::currentDateConvertedToLocalTimezone();
    const auto after = std::chrono::system_clock::now();
    // Zone offsets lie within ±14 hours.
    EXPECT_LE(shifted - after, std::chrono::hours(14) + std::chrono::seconds(1));
    EXPECT_GE(shifted - before, -std::chrono::hours(14) - std::chrono::seconds(1));
}

} // namespace
} // namespace pellix
