/*
 * Converts a tagged value, or text, to booleans, numbers and strings without reporting errors. The
 * text parsers skip leading space, take one sign, read as far as the text makes sense and give
 * zero or false when nothing does; integers out of range saturate. The numeric accessors switch on
 * the kind and pass strings to those parsers, while the typed accessors give nothing unless the
 * kind matches. Lists and dictionaries sit behind shared pointers to const data.
 */
#include "base/Value.h"

#include "base/Dictionary.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace pellix {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipSpace(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return s.substr(i);
}

// Removes a leading '+' or '-'; true for '-'.
bool takeSign(std::string_view& s)
{
    // At most one sign goes, so in "--5" the second stays and the number parsers read 0.
    if (s.empty() || (s[0] != '+' && s[0] != '-'))
        return false;
    const bool negative = s[0] == '-';
    s.remove_prefix(1);
    return negative;
}

template <class Int>
Int saturatingFromDouble(double d)
{
    if (std::isnan(d))
        return 0;
    // Compare in double: the limits of 64-bit integers are powers of two, exact in double.
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (d <= lo)
        return std::numeric_limits<Int>::min();
    // For int64_t, hi rounds up to 2^63, one more than the type holds, so >= is needed: casting
    // 2^63 itself would be undefined. Values in range are cut toward zero, -2.7 to -2; for an
    // unsigned type a negative value has already given 0.
    if (d >= hi)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

} // namespace

int64_t integerFromString(std::string_view text)
{
    std::string_view s = skipSpace(text);
    const bool negative = takeSign(s);
    // Accumulate the magnitude as unsigned and saturate once it exceeds the signed range.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        unsigned digit = unsigned(c - '0');
        // Tests before multiplying, so magnitude never passes limit. After 922337203685477580, a 7
        // still fits a positive number exactly, while an 8 makes (limit - 8) / 10 one smaller than
        // magnitude and saturates.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return static_cast<int64_t>(magnitude);
    // The magnitude 2^63 has no positive int64_t to negate, so the minimum is returned directly.
    if (magnitude == limit)
        return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
}

double doubleFromString(std::string_view text)
{
    std::string_view s = skipSpace(text);
    const bool negative = takeSign(s);
    // from_chars would also accept a further minus sign and words such as inf or nan; requiring a
    // digit or a point turns those into 0.
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.'))
        return 0;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero: tell them apart by the exponent sign.
        std::string_view rest(s.data(), size_t(end - s.data()));
        // For 1e-400 the character after the e is a minus, giving 0; 1e400 gives infinity.
        size_t e = rest.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

bool boolFromString(std::string_view text)
{
    std::string_view s = skipSpace(text);
    // The sign is dropped, so -1 is true. Leading zeros go next: 007 is decided by its 7, and 000
    // is false.
    takeSign(s);
    while (!s.empty() && s[0] == '0')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

Value::Value(List l) : data_(std::make_shared<const List>(std::move(l))) {}
Value::Value(Dictionary d) : data_(std::make_shared<const Dictionary>(std::move(d))) {}
Value::Value(std::shared_ptr<Object> o) : data_(std::move(o)) {}

// A string counts as numeric by its kind alone, even when its text reads as 0.
bool Value::isNumeric() const
{
    switch (kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::UInt:
    case Kind::Double:
    case Kind::String:
        return true;
    default:
        return false;
    }
}

bool Value::boolValue() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(data_);
    case Kind::Int:
        return std::get<int64_t>(data_) != 0;
    case Kind::UInt:
        return std::get<uint64_t>(data_) != 0;
    case Kind::Double:
        // Any nonzero counts, so 0.5 is true here although integerValue gives 0; NaN is true as
        // well.
        return std::get<double>(data_) != 0;
    case Kind::String:
        return boolFromString(std::get<std::string>(data_));
    default:
        return false;
    }
}

int64_t Value::integerValue() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int:
        return std::get<int64_t>(data_);
    case Kind::UInt: {
        uint64_t u = std::get<uint64_t>(data_);
        constexpr auto max = std::numeric_limits<int64_t>::max();
        return u > uint64_t(max) ? max : int64_t(u);
    }
    case Kind::Double:
        return saturatingFromDouble<int64_t>(std::get<double>(data_));
    case Kind::String:
        return integerFromString(std::get<std::string>(data_));
    default:
        return 0;
    }
}

int Value::intValue() const
{
    // Clamps twice: integerValue saturates to 64 bits, then this narrows, so 5000000000 gives
    // 2147483647.
    int64_t v = integerValue();
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

uint64_t Value::unsignedIntegerValue() const
{
    switch (kind()) {
    case Kind::UInt:
        return std::get<uint64_t>(data_);
    case Kind::Double:
        return saturatingFromDouble<uint64_t>(std::get<double>(data_));
    default: {
        // The remaining kinds go through the signed value, so negatives become 0 and the string
        // 18446744073709551615 stops at 9223372036854775807.
        int64_t v = integerValue();
        return v < 0 ? 0 : uint64_t(v);
    }
    }
}

double Value::doubleValue() const
{
    switch (kind()) {
    case Kind::Bool:
        return std::get<bool>(data_) ? 1 : 0;
    case Kind::Int:
        return double(std::get<int64_t>(data_));
    case Kind::UInt:
        return double(std::get<uint64_t>(data_));
    case Kind::Double:
        return std::get<double>(data_);
    case Kind::String:
        return doubleFromString(std::get<std::string>(data_));
    default:
        return 0;
    }
}

std::optional<std::string> Value::string() const
{
    if (auto* s = std::get_if<std::string>(&data_))
        return *s;
    return std::nullopt;
}

std::optional<std::filesystem::path> Value::path() const
{
    if (auto* p = std::get_if<std::filesystem::path>(&data_))
        return *p;
    return std::nullopt;
}

// Accepts a path too, and gives empty text for other kinds; string() is the one that tells an
// empty string from none.
std::string Value::stringValue() const
{
    if (auto* s = std::get_if<std::string>(&data_))
        return *s;
    if (auto* p = std::get_if<std::filesystem::path>(&data_))
        return p->string();
    return {};
}

std::optional<Size> Value::size() const
{
    if (auto* s = std::get_if<Size>(&data_))
        return *s;
    return std::nullopt;
}

std::optional<Date> Value::date() const
{
    if (auto* d = std::get_if<Date>(&data_))
        return *d;
    return std::nullopt;
}

// The pointer is borrowed from the shared data: valid while some Value still holds it, null for
// other kinds.
const List* Value::list() const
{
    auto* l = std::get_if<std::shared_ptr<const List>>(&data_);
    return l ? l->get() : nullptr;
}

const Dictionary* Value::dictionary() const
{
    auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&data_);
    return d ? d->get() : nullptr;
}

std::shared_ptr<Object> Value::objectValue() const
{
    auto* o = std::get_if<std::shared_ptr<Object>>(&data_);
    return o ? *o : nullptr;
}

bool operator==(const Value& a, const Value& b)
{
    // Kinds are not converted: an integer 1 and a double 1.0 differ.
    if (a.kind() != b.kind())
        return false;
    // The variant would compare the shared pointers, so lists and dictionaries are compared by
    // contents here.
    if (a.kind() == Value::Kind::List)
        return *a.list() == *b.list();
    if (a.kind() == Value::Kind::Dictionary)
        return *a.dictionary() == *b.dictionary();
    return a.data_ == b.data_; // objects compare by identity
}

} // namespace pellix
