/*
 * Reads a directory into pairs of name and path, sorts them by name and returns the paths. The
 * comparison walks both names in step, taking whole digit runs where both have a digit and single
 * bytes elsewhere. An error while opening or stepping is logged and discards the entries read so
 * far.
 */
#include "base/DirectoryListing.h"

#include "base/Log.h"

#include <algorithm>

namespace pellix {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Compares the digit runs starting at a[i] and b[j] by value and advances past them.
int compareDigitRuns(std::string_view a, size_t& i, std::string_view b, size_t& j)
{
    // Leading zeros go first, so "007" and "7" both leave "7". A run of zeros alone becomes empty
    // and ranks lowest.
    while (i < a.size() && a[i] == '0')
        ++i;
    while (j < b.size() && b[j] == '0')
        ++j;
    size_t ai = i, bj = j;
    while (i < a.size() && isDigit(a[i]))
        ++i;
    while (j < b.size() && isDigit(b[j]))
        ++j;
    std::string_view ra = a.substr(ai, i - ai), rb = b.substr(bj, j - bj);
    // Without leading zeros the longer run is the larger number: "10" follows "9". Nothing is
    // converted to an integer, so runs of any length compare without overflow.
    if (ra.size() != rb.size())
        return ra.size() < rb.size() ? -1 : 1;
    int c = ra.compare(rb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Natural comparison ignoring case and leading zeros.
int naturalCompare(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            if (int c = compareDigitRuns(a, i, b, j))
                return c;
            // The runs were equal but may differ in length, as "01" and "1" do, so both ends are
            // checked again before the next byte is read.
            continue;
        }
        char ca = fold(a[i]), cb = fold(b[j]);
        // Compared as unsigned so that bytes above 127, as in UTF-8 names, sort after ASCII even
        // where char is signed.
        if (ca != cb)
            return (unsigned char)ca < (unsigned char)cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up and the other goes on, so the shorter comes first: "clip" before
    // "clip2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

bool naturalLess(std::string_view a, std::string_view b)
{
    int c = naturalCompare(a, b);
    return c != 0 ? c < 0 : a < b;
}

std::vector<std::filesystem::path> sortedDirectoryListing(const std::filesystem::path& dir,
                                                          std::error_code& ec)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, fs::path>> entries;
    fs::directory_iterator it(dir, ec);
    // Stepping with increment(ec) reports a failure through ec where ++ would throw. A failed step
    // ends the loop, and the check below tells it from a normal end.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.emplace_back(it->path().filename().string(), it->path());
    if (ec) {
        logf("Cannot list {}: {}", dir.string(), ec.message());
        return {};
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& x, const auto& y) { return naturalLess(x.first, y.first); });
    std::vector<fs::path> paths;
    paths.reserve(entries.size());
    for (auto& e : entries)
        paths.push_back(std::move(e.second));
    return paths;
}

} // namespace pellix
