// Text operations on POSIX path strings: components, extensions, joins and the substring tests
// of the file-system utility (an empty needle never matches).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellix {

class PosixPathText {
public:
    // "/x/clip.mov" -> "clip.mov"; trailing slashes are ignored; "/" -> "/".
    static std::string lastPathComponent(std::string_view path);
    // "/x/clip.mov" -> "/x"; "/clip" -> "/"; "clip" -> "".
    static std::string deletingLastPathComponent(std::string_view path);
    // The text after the last dot of the last component; none for ".hidden" or "notes".
    static std::string pathExtension(std::string_view path);
    static std::string deletingPathExtension(std::string_view path);
    // "%@/%@" without doubling a slash the folder already ends with.
    static std::string join(std::string_view folder, std::string_view name);
    // "/Volumes/CARD" -> {"/", "Volumes", "CARD"}.
    static std::vector<std::string> components(std::string_view path);

    static bool hasPrefix(std::string_view text, std::string_view prefix);
    static bool hasSuffix(std::string_view text, std::string_view suffix);
    static bool contains(std::string_view text, std::string_view needle);
    static bool containsIgnoringCase(std::string_view text, std::string_view needle);
    static bool equalIgnoringCase(std::string_view a, std::string_view b);
    static std::string upper(std::string_view text);
};

} // namespace pellix
