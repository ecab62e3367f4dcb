/*
 * Pins the conversion rules of Value and the lookup rules Dictionary builds on them. Value's
 * getters turn numbers and numeric strings into one another and give zero or nothing for other
 * kinds; Dictionary adds a default for missing or unsuitable entries, and a path getter that also
 * reads strings. Most rules sit in tables whose rows hold an input and the result expected from
 * it.
 */
#include "base/Dictionary.h"
#include "base/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pellix;

namespace {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Two unrelated Object subclasses, so that a typed lookup can be tried with both the right and the
// wrong type.
struct Transformer : Object {
    int id = 7;
};
struct OtherObject : Object {};
} // namespace

TEST(Value, NumberGettersCoerceLikeNumbersAndNumericStrings)
{
    struct Case {
        Value value;
        int64_t integer;
        // Clamped to the range of int, not cut to its low bits: -5'000'000'000 becomes the
        // smallest int.
        int intValue;
        // Negative values give 0. Strings stop at kMax even here, while a uint64_t value keeps its
        // full range.
        uint64_t unsignedValue;
        // Unlike the integer getters, this one reads a string's fraction and exponent: " 2.5e3x"
        // is 2500 here but 2 as an integer, and "1e999" is infinity here but 1 there.
        double real;
        // For numbers, anything but zero is true, NaN included. Strings go by their leading
        // integer or by words such as "YES" and "true", so ".5" is false although its double is
        // 0.5.
        bool flag;
    };
    // Fractions are cut toward zero (-3.9 gives -3) and values out of range stop at the nearest
    // limit (1e300 gives kMax). Strings may begin with spaces and a sign, and the parse ends at
    // the first character that does not fit, so "12abc" is 12 and "abc" is 0.
    const Case cases[] = {
            {Value(42), 42, 42, 42, 42.0, true},
            {Value(-3.9), -3, -3, 0, -3.9, true},
            {Value(true), 1, 1, 1, 1.0, true},
            {Value(uint64_t(std::numeric_limits<uint64_t>::max())), kMax, std::numeric_limits<int>::max(),
             std::numeric_limits<uint64_t>::max(), 18446744073709551615.0, true},
            {Value(int64_t(-5'000'000'000)), -5'000'000'000, std::numeric_limits<int>::min(), 0, -5e9, true},
            {Value(1e300), kMax, std::numeric_limits<int>::max(), std::numeric_limits<uint64_t>::max(), 1e300,
             true},
            {Value(std::nan("")), 0, 0, 0, std::nan(""), true},
            {Value("12abc"), 12, 12, 12, 12.0, true},
            {Value("  -7"), -7, -7, 0, -7.0, true},
            {Value("+25"), 25, 25, 25, 25.0, true},
            {Value("abc"), 0, 0, 0, 0.0, false},
            {Value(""), 0, 0, 0, 0.0, false},
            {Value(" 2.5e3x"), 2, 2, 2, 2500.0, true},
            {Value(".5"), 0, 0, 0, 0.5, false},
            {Value("99999999999999999999999"), kMax, std::numeric_limits<int>::max(), uint64_t(kMax), 1e23,
             true},
            {Value("-99999999999999999999999"), kMin, std::numeric_limits<int>::min(), 0, -1e23, true},
            {Value("9223372036854775807"), kMax, std::numeric_limits<int>::max(), uint64_t(kMax),
             9223372036854775807.0, true},
            {Value("-9223372036854775808"), kMin, std::numeric_limits<int>::min(), 0, -9223372036854775808.0,
             true},
            {Value("1e999"), 1, 1, 1, std::numeric_limits<double>::infinity(), true},
            {Value("YES"), 0, 0, 0, 0.0, true},
            {Value("true"), 0, 0, 0, 0.0, true},
            {Value("no"), 0, 0, 0, 0.0, false},
            {Value(" 007"), 7, 7, 7, 7.0, true},
            {Value("-0"), 0, 0, 0, -0.0, false},
            // Wrong kinds count as absent.
            {Value(std::filesystem::path("/12")), 0, 0, 0, 0.0, false},
            {Value(Size{3, 4}), 0, 0, 0, 0.0, false},
            {Value(List{Value(1)}), 0, 0, 0, 0.0, false},
            {Value(), 0, 0, 0, 0.0, false},
    };
    for (const auto& c : cases) {
        // stringValue() is empty for numbers and several other kinds, so the kind is added to tell
        // the rows apart.
        SCOPED_TRACE(c.value.stringValue() + " kind " + std::to_string(int(c.value.kind())));
        EXPECT_EQ(c.value.integerValue(), c.integer);
        EXPECT_EQ(c.value.intValue(), c.intValue);
        EXPECT_EQ(c.value.unsignedIntegerValue(), c.unsignedValue);
        // NaN compares unequal to itself and needs its own check. The comparison below treats -0.0
        // and 0.0 as equal, so the "-0" row does not test the sign.
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(c.value.doubleValue()));
        else
            EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real);
        EXPECT_EQ(c.value.boolValue(), c.flag);
    }
}

TEST(Value, StringsPathsAndObjectsOnlyAsTheirOwnKind)
{
    Value text("/media/card");
    Value path(std::filesystem::path("/media/card"));
    EXPECT_EQ(text.string(), "/media/card");
    EXPECT_FALSE(text.path());
    EXPECT_EQ(path.path(), std::filesystem::path("/media/card"));
    EXPECT_FALSE(path.string());
    // stringValue() also renders a path, whereas string() above accepts the string kind alone; a
    // number gives the empty string from it.
    EXPECT_EQ(path.stringValue(), "/media/card");
    EXPECT_EQ(Value(12).stringValue(), "");
    // A literal is a const char*, which C++ would convert to bool sooner than to std::string, so
    // the kind is worth checking.
    EXPECT_EQ(Value("Unknown").kind(), Value::Kind::String);

    auto transformer = std::make_shared<Transformer>();
    Value object(transformer);
    EXPECT_EQ(object.object<Transformer>(), transformer);
    EXPECT_EQ(object.object<OtherObject>(), nullptr);
    EXPECT_EQ(text.object<Transformer>(), nullptr);
    EXPECT_EQ(object, Value(transformer));
    // Objects compare by identity: both transformers hold id 7 and are still unequal.
    EXPECT_NE(object, Value(std::make_shared<Transformer>()));
}

TEST(Dictionary, KeysAreKeptByteForByte)
{
    Dictionary d;
    d.set("Clip", 1);
    d.set("clip", 2);
    d.set("clip ", 3);
    d.set("Ünïcode-clé", 4);
    d.set("clip", 5); // replaces
    // Five calls but four keys, since the second "clip" overwrote the first. Case and trailing
    // spaces keep keys apart.
    EXPECT_EQ(d.size(), 4u);
    EXPECT_EQ(d.integerValue("Clip"), 1);
    EXPECT_EQ(d.integerValue("clip"), 5);
    EXPECT_EQ(d.integerValue("clip "), 3);
    EXPECT_EQ(d.integerValue("Ünïcode-clé"), 4);
    EXPECT_FALSE(d.contains("CLIP"));
    EXPECT_FALSE(d.contains("Ünïcode-Clé"));
    d.remove("Clip");
    // Removing an absent key has no effect, so the size drops only from 4 to 3.
    d.remove("missing");
    EXPECT_FALSE(d.contains("Clip"));
    EXPECT_EQ(d.size(), 3u);
}

TEST(Dictionary, GettersFallBackToTheDefaultWhenMissingOrOfTheWrongKind)
{
    auto transformer = std::make_shared<Transformer>();
    Dictionary nested{{"inner", "x"}};
    const Dictionary d{
            {"seconds", "25"},
            {"size", Size{1920, 1080}},
            {"flag", "YES"},
            {"rate", 23.976},
            {"colorTransformer", transformer},
            {"nested", nested},
            {"files", List{Value("a"), Value("b")}},
            {"none", nullptr},
    };
    // A numeric string is converted, so the default is not used.
    EXPECT_EQ(d.integerValue("seconds", 3), 25);
    EXPECT_EQ(d.integerValue("missing", 3), 3);
    // A value of the wrong kind yields the caller's default, not the 0 that Value itself would
    // return. A null entry behaves the same way.
    EXPECT_EQ(d.integerValue("size", 3), 3);
    EXPECT_EQ(d.intValue("none", -1), -1);
    EXPECT_EQ(d.unsignedIntegerValue("nested", 9), 9u);
    EXPECT_DOUBLE_EQ(d.doubleValue("rate", 1), 23.976);
    EXPECT_DOUBLE_EQ(d.doubleValue("files", 1), 1);
    EXPECT_TRUE(d.boolValue("flag"));
    EXPECT_TRUE(d.boolValue("size", true));
    // The extra parentheses stop the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(d.size("size"), (Size{1920, 1080}));
    EXPECT_FALSE(d.size("rate"));
    EXPECT_FALSE(d.string("rate"));
    EXPECT_EQ(d.object<Transformer>("colorTransformer"), transformer);
    EXPECT_EQ(d.object<Transformer>("seconds"), nullptr);
    // Asserted, not just expected, because the next check dereferences the pointer.
    ASSERT_NE(d.dictionary("nested"), nullptr);
    EXPECT_EQ(*d.dictionary("nested"), nested);
    EXPECT_EQ(d.dictionary("files"), nullptr);
    ASSERT_NE(d.list("files"), nullptr);
    EXPECT_EQ(d.list("files")->at(1).string(), "b");

    Dictionary copy = d;
    EXPECT_EQ(copy, d);
    // Changing the copy must leave d alone; sharing storage would keep the two equal.
    copy.set("rate", 25);
    EXPECT_NE(copy, d);
}

TEST(Dictionary, PathAcceptsPathsAbsoluteStringsAndFileURIs)
{
    // A path value is taken as it is, even when relative. A string must be absolute or a file URI
    // whose host is empty or localhost. Escapes are decoded, so %20 becomes a space and %23 a '#',
    // but an encoded NUL makes the whole URI unusable.
    const Dictionary d{
            {"path", std::filesystem::path("relative/ok")},
            {"absolute", "/media/A001"},
            {"uri", "file:///media/My%20Card/clip%231.mov"},
            {"localhost", "file://localhost/tmp/x"},
            {"otherHost", "file://server/tmp/x"},
            {"relative", "media/A001"},
            {"web", "http://example.org/a"},
            {"nul", "file:///a%00b"},
            {"number", 5},
    };
    struct Case {
        const char* key;
        // Empty when the entry must be refused as a path.
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
            {"path", "relative/ok"},   {"absolute", "/media/A001"}, {"uri", "/media/My Card/clip#1.mov"},
            {"localhost", "/tmp/x"},   {"otherHost", std::nullopt}, {"relative", std::nullopt},
            {"web", std::nullopt},     {"nul", std::nullopt},       {"number", std::nullopt},
            {"missing", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.path(c.key), c.expected) << c.key;
}
