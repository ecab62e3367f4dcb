/*
 * Splits, joins and compares path strings as plain text, without touching the file system. The
 * component and extension methods first drop trailing slashes, so "/x/clip/" and "/x/clip" give
 * the same answers, and the extension methods build on lastPathComponent. The case-insensitive
 * tests compare upper-cased copies made by upper.
 */
#include "util/fs/PosixPathText.h"

#include <algorithm>

namespace pellix {

namespace {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stopping at one character keeps the root: "///" becomes "/", and an empty path stays empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

char upperAscii(char c)
{
    // Bytes outside a-z pass unchanged, so accented letters in UTF-8 keep their case in the
    // comparisons.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string PosixPathText::lastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    if (path == "/")
        return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PosixPathText::deletingLastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // The part before a slash at index 0 is empty, so the root is named outright.
    if (slash == 0)
        return "/";
    // A doubled separator leaves a slash behind: "/a//b" cuts to "/a/" and is trimmed to "/a".
    return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string PosixPathText::pathExtension(std::string_view path)
{
    const std::string name = lastPathComponent(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "/")
        return {};
    return name.substr(dot + 1);
}

std::string PosixPathText::deletingPathExtension(std::string_view path)
{
    const std::string name = lastPathComponent(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "/")
        return std::string(withoutTrailingSlashes(path));
    const std::string_view trimmed = withoutTrailingSlashes(path);
    // For "/x/clip.mov/" the trimmed path has 11 characters, the name 8 and the dot sits at 4, so
    // the last 4 go and "/x/clip" remains.
    return std::string(trimmed.substr(0, trimmed.size() - (name.size() - dot)));
}

std::string PosixPathText::join(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    // An empty folder also gets the slash, so joining "" and "a" gives "/a".
    if (out.empty() || out.back() != '/')
        out += '/';
    return out.append(name);
}

std::vector<std::string> PosixPathText::components(std::string_view path)
{
    std::vector<std::string> out;
    if (!path.empty() && path[0] == '/')
        out.emplace_back("/");
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string_view::npos)
            slash = path.size();
        // Nothing lies between doubled slashes or after a trailing one, so no empty component is
        // stored.
        if (slash > from)
            out.emplace_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return out;
}

bool PosixPathText::hasPrefix(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal.
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

bool PosixPathText::hasSuffix(std::string_view text, std::string_view suffix)
{
    return !suffix.empty() && text.size() >= suffix.size() &&
           text.substr(text.size() - suffix.size()) == suffix;
}

bool PosixPathText::contains(std::string_view text, std::string_view needle)
{
    return !needle.empty() && text.find(needle) != std::string_view::npos;
}

bool PosixPathText::containsIgnoringCase(std::string_view text, std::string_view needle)
{
    return contains(upper(text), upper(needle));
}

bool PosixPathText::equalIgnoringCase(std::string_view a, std::string_view b)
{
    return upper(a) == upper(b);
}

std::string PosixPathText::upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upperAscii);
    return out;
}

} // namespace pellix
