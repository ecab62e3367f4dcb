#include "color/CCFColorLUTEntry.h"

#include "base/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

namespace pellix {

namespace {

// Larger files are refused: a 160-point cube of text stays well below this.
constexpr std::uintmax_t kMaximumLUTFileBytes = 256u * 1024u * 1024u;

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else
            return false;
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(cc))
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Length of the line break starting at pos (0 when there is none). CR LF is one break.
size_t lineBreakLength(std::string_view text, size_t pos)
{
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '\r')
        return (pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("\xC2\x85"))
        return 2; // U+0085
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3; // U+2028/9
    return 0;
}

// Length of the white space (or line break) starting at pos, 0 when there is none.
size_t whiteSpaceLength(std::string_view text, size_t pos)
{
    const char c = text[pos];
    if (c == ' ' || c == '\t')
        return 1;
    if (text.substr(pos).starts_with("\xC2\xA0"))
        return 2; // no-break space
    return lineBreakLength(text, pos);
}

std::string_view trim(std::string_view s)
{
    for (size_t n; !s.empty() && (n = whiteSpaceLength(s, 0)) > 0;)
        s.remove_prefix(n);
    while (!s.empty()) {
        bool trimmed = false;
        for (size_t n = 1; n <= std::min<size_t>(3, s.size()); ++n) {
            if (whiteSpaceLength(s, s.size() - n) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
        if (!trimmed)
            break;
    }
    return s;
}

// Punctuation separates numbers, except the full stop and the signs that belong to them.
bool isSeparator(char c)
{
    static constexpr std::string_view kSeparators = " \t\v\f\r\n!\"#%&'()*,/:;?@[\\]_{}";
    return kSeparators.find(c) != std::string_view::npos;
}

std::vector<std::string_view> tokens(std::string_view line)
{
    std::vector<std::string_view> result;
    size_t pos = 0;
    while (pos < line.size()) {
        if (isSeparator(line[pos]) || whiteSpaceLength(line, pos) > 0) {
            pos += std::max<size_t>(1, whiteSpaceLength(line, pos));
            continue;
        }
        size_t end = pos;
        while (end < line.size() && !isSeparator(line[end]) && whiteSpaceLength(line, end) == 0)
            ++end;
        result.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return result;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number with optional sign, fraction and exponent ("-0.5", "1e-05", "+3").
std::optional<double> numberFromToken(std::string_view token)
{
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < token.size() && isDigit(token[i]))
        ++i, ++digits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && isDigit(token[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < token.size() && isDigit(token[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != token.size())
        return std::nullopt;
    if (token.front() == '+')
        token.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The numbers of a line; none when its first token is a word (a keyword or title line).
std::vector<double> numbersOnLine(std::string_view line)
{
    std::vector<double> numbers;
    const auto found = tokens(line);
    if (found.empty() || !numberFromToken(found.front()))
        return numbers;
    for (const auto token : found) {
        if (const auto value = numberFromToken(token))
            numbers.push_back(*value);
    }
    return numbers;
}

std::optional<std::string> readBoundedFile(const std::filesystem::path& url)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(url, ec);
    if (ec) {
        logf("LUT file {} cannot be read: {}", url.string(), ec.message());
        return std::nullopt;
    }
    if (size > kMaximumLUTFileBytes) {
        logf("LUT file {} is too large ({} bytes)", url.string(), size);
        return std::nullopt;
    }
    std::ifstream in(url, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
        logf("LUT file {} cannot be read", url.string());
        return std::nullopt;
    }
    return text;
}

} // namespace

CCFNumericEntryBinRegistry CCFColorLUTEntry::numericEntryBinRegistryForText(std::string_view text,
                                                                            unsigned omissionMask)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3); // byte order mark
    CCFNumericEntryBinRegistry registry;
    uint64_t rowNumber = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        size_t breakLength = 0;
        while (end < text.size() && (breakLength = lineBreakLength(text, end)) == 0)
            ++end;
        ++rowNumber;
        const std::string_view line = trim(text.substr(start, end - start));
        CCFColorLUTEntry entry;
        entry.isEmpty = line.empty();
        entry.isAComment = line.starts_with('#');
        const bool skipped = (entry.isAComment && (omissionMask & kCCFOmitCommentLines)) ||
                             (entry.isEmpty && (omissionMask & kCCFOmitEmptyLines));
        if (!skipped) {
            entry.entryText = std::string(line);
            entry.rowNumber = rowNumber;
            entry.numbersGleaned = numbersOnLine(line);
            registry[entry.numbersGleaned.size()].push_back(std::move(entry));
        }
        if (end >= text.size())
            break;
        start = end + breakLength;
    }
    return registry;
}

std::optional<CCFNumericEntryBinRegistry>
CCFColorLUTEntry::numericEntryBinRegistryForColorLUTFileAtURL(const std::filesystem::path& url,
                                                              unsigned omissionMask)
{
    const auto text = readBoundedFile(url);
    if (!text)
        return std::nullopt;
    if (!isValidUtf8(*text)) {
        logf("LUT file {} is not UTF-8 text", url.string());
        return std::nullopt;
    }
    return numericEntryBinRegistryForText(*text, omissionMask);
}

std::optional<std::vector<CCFColorLUTEntry>>
CCFColorLUTEntry::entriesForColorLUTFileAtURL(const std::filesystem::path& url, unsigned omissionMask)
{
    auto registry = numericEntryBinRegistryForColorLUTFileAtURL(url, omissionMask);
    if (!registry)
        return std::nullopt;
    std::vector<CCFColorLUTEntry> entries;
    for (auto& [count, bin] : *registry)
        std::move(bin.begin(), bin.end(), std::back_inserter(entries));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.rowNumber < b.rowNumber; });
    return entries;
}

} // namespace pellix
