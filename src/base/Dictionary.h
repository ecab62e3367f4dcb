// An options or metadata dictionary: keys kept byte for byte, ordered by their bytes.
// The getters take a default returned when the key is missing or holds the wrong kind.
#pragma once

#include "base/Value.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellix {

class Dictionary {
public:
    using Map = std::map<std::string, Value, std::less<>>;
    using const_iterator = Map::const_iterator;

    Dictionary() = default;
    Dictionary(std::initializer_list<Map::value_type> entries) : map_(entries) {}

    void set(std::string key, Value value);
    void remove(std::string_view key);
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

    bool boolValue(std::string_view key, bool def = false) const;
    int intValue(std::string_view key, int def = 0) const;
    int64_t integerValue(std::string_view key, int64_t def = 0) const;
    uint64_t unsignedIntegerValue(std::string_view key, uint64_t def = 0) const;
    double doubleValue(std::string_view key, double def = 0) const;
    std::optional<std::string> string(std::string_view key) const;
    // A path value, or a string holding an absolute path or a file:// URI.
    std::optional<std::filesystem::path> path(std::string_view key) const;
    std::optional<Size> size(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;
    const Dictionary* dictionary(std::string_view key) const;
    const List* list(std::string_view key) const;
    template <class T>
    std::shared_ptr<T> object(std::string_view key) const
    {
        const Value* v = find(key);
        return v ? v->object<T>() : nullptr;
    }

    friend bool operator==(const Dictionary& a, const Dictionary& b) { return a.map_ == b.map_; }

private:
    const Value* findNumeric(std::string_view key) const;
    Map map_;
};

// The local path of "file:///..." or "file://localhost/..." with %XX escapes decoded.
std::optional<std::filesystem::path> pathFromFileURI(std::string_view uri);

} // namespace pellix
