/*
 * Looks values up by key and turns a missing key into the caller's default, an empty optional or a
 * null pointer. The number getters share findNumeric, which also rejects other kinds, while the
 * rest use find and ask the value itself. A path may also be stored as text, which is then read as
 * an absolute path or handed to pathFromFileURI.
 */
#include "base/Dictionary.h"

namespace pellix {

void Dictionary::set(std::string key, Value value)
{
    map_.insert_or_assign(std::move(key), std::move(value));
}

void Dictionary::remove(std::string_view key)
{
    auto it = map_.find(key);
    if (it != map_.end())
        map_.erase(it);
}

// The pointer leads into the map: removing the entry makes it dangle, while setting the same key
// again changes the value it points to.
const Value* Dictionary::find(std::string_view key) const
{
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

// Null stands for both a missing key and a value that is not numeric, so callers need one test
// before falling back to the default.
const Value* Dictionary::findNumeric(std::string_view key) const
{
    const Value* v = find(key);
    return v && v->isNumeric() ? v : nullptr;
}

bool Dictionary::boolValue(std::string_view key, bool def) const
{
    const Value* v = findNumeric(key);
    return v ? v->boolValue() : def;
}

int Dictionary::intValue(std::string_view key, int def) const
{
    const Value* v = findNumeric(key);
    return v ? v->intValue() : def;
}

int64_t Dictionary::integerValue(std::string_view key, int64_t def) const
{
    const Value* v = findNumeric(key);
    return v ? v->integerValue() : def;
}

uint64_t Dictionary::unsignedIntegerValue(std::string_view key, uint64_t def) const
{
    const Value* v = findNumeric(key);
    return v ? v->unsignedIntegerValue() : def;
}

double Dictionary::doubleValue(std::string_view key, double def) const
{
    const Value* v = findNumeric(key);
    return v ? v->doubleValue() : def;
}

std::optional<std::string> Dictionary::string(std::string_view key) const
{
    const Value* v = find(key);
    return v ? v->string() : std::nullopt;
}

std::optional<std::filesystem::path> Dictionary::path(std::string_view key) const
{
    const Value* v = find(key);
    if (!v)
        return std::nullopt;
    if (auto p = v->path())
        return p;
    auto s = v->string();
    if (!s)
        return std::nullopt;
    // Text that starts with a slash is taken as it stands: "%20" in it stays three characters,
    // whereas in a URI it becomes a space.
    if (!s->empty() && (*s)[0] == '/')
        return std::filesystem::path(*s);
    // A relative path such as "clips/a" lacks the scheme and so gives nothing.
    return pathFromFileURI(*s);
}

std::optional<Size> Dictionary::size(std::string_view key) const
{
    const Value* v = find(key);
    return v ? v->size() : std::nullopt;
}

std::optional<Date> Dictionary::date(std::string_view key) const
{
    const Value* v = find(key);
    return v ? v->date() : std::nullopt;
}

const Dictionary* Dictionary::dictionary(std::string_view key) const
{
    const Value* v = find(key);
    return v ? v->dictionary() : nullptr;
}

const List* Dictionary::list(std::string_view key) const
{
    const Value* v = find(key);
    return v ? v->list() : nullptr;
}

namespace {
// Gives 0 to 15, or -1 for other characters, which lets the caller test and convert with one
// function: 'b' gives 1 + 10 = 11.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<std::filesystem::path> pathFromFileURI(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != scheme[i])
            return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    // Drops the nine letters of the host but keeps the slash after it, which the next check needs.
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/')
        return std::nullopt; // another host, or no path
    std::string decoded;
    decoded.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits still inside the text; a stray "%" or a cut-off "%4" at
        // the end is copied literally. "%2F" gives 2 * 16 + 15 = 47, a slash.
        if (rest[i] == '%' && i + 2 < rest.size() && hexDigit(rest[i + 1]) >= 0 &&
            hexDigit(rest[i + 2]) >= 0) {
            decoded.push_back(char(hexDigit(rest[i + 1]) * 16 + hexDigit(rest[i + 2])));
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // A bare "?" or "#" starts the query or fragment and ends the path. Written as "%3F"
            // or "%23" it is decoded above and stays in the name.
            break;
        } else {
            decoded.push_back(rest[i]);
        }
    }
    // "%00" decodes to a null byte, which would cut the path short wherever it is passed on as a C
    // string.
    if (decoded.find('\0') != std::string::npos)
        return std::nullopt;
    return std::filesystem::path(decoded);
}

} // namespace pellix
