// One option or metadata value: null, a boolean, a number, a string, a path, a size, a date,
// a list, a dictionary or an object. Getters coerce numbers the way the metadata producers
// expect (numeric strings read as numbers); a value of the wrong kind counts as absent.
#pragma once

#include "base/Object.h"
#include "base/Size.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pellix {

class Value;
class Dictionary;
using List = std::vector<Value>;
using Date = std::chrono::system_clock::time_point;

class Value {
public:
    enum class Kind { Null, Bool, Int, UInt, Double, String, Path, Size, Date, List, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T v)
    {
        if constexpr (std::is_signed_v<T>)
            data_ = static_cast<int64_t>(v);
        else
            data_ = static_cast<uint64_t>(v);
    }
    Value(double d) : data_(d) {}
    Value(float f) : data_(static_cast<double>(f)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s ? s : "")) {}
    Value(std::filesystem::path p) : data_(std::move(p)) {}
    Value(Size s) : data_(s) {}
    Value(Date d) : data_(d) {}
    Value(List l);
    Value(Dictionary d);
    Value(std::shared_ptr<Object> o);
    template <class T>
    requires(std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>) Value(std::shared_ptr<T> o)
        : Value(std::static_pointer_cast<Object>(std::move(o)))
    {
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    // True for the kinds the number getters read: bool, the numbers and strings.
    bool isNumeric() const;

    bool boolValue() const;
    int intValue() const;
    int64_t integerValue() const;
    uint64_t unsignedIntegerValue() const; // negative values read as 0
    double doubleValue() const;

    std::optional<std::string> string() const;
    std::optional<std::filesystem::path> path() const;
    // The text of a string or a path, else "".
    std::string stringValue() const;
    std::optional<Size> size() const;
    std::optional<Date> date() const;
    const List* list() const;
    const Dictionary* dictionary() const;
    std::shared_ptr<Object> objectValue() const;
    template <class T>
    std::shared_ptr<T> object() const
    {
        return std::dynamic_pointer_cast<T>(objectValue());
    }

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, std::filesystem::path, Size,
                 Date, std::shared_ptr<const List>, std::shared_ptr<const Dictionary>,
                 std::shared_ptr<Object>>
            data_;
};

// NSString-style number reading of text: leading whitespace, an optional sign, digits; the
// rest is ignored; out-of-range values saturate; no number reads as 0.
int64_t integerFromString(std::string_view text);
double doubleFromString(std::string_view text);
// YES for a leading Y, y, T, t or a digit 1-9 after whitespace, a sign and zeros.
bool boolFromString(std::string_view text);

} // namespace pellix
