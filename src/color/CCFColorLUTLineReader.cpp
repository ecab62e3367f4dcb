/*
 * Reads text line by line and picks the numbers out of a line. A file is read in pieces; the
 * splitter uses up the complete lines, and the unfinished rest is kept in front of the next piece.
 * Text in memory goes through the same splitter in one step, without the UTF-8 and length checks
 * made for files. The visitor gets views into the buffer, valid just during its call. A file can
 * fail after lines were visited, so a caller must discard what it gathered when the answer is
 * false.
 */
#include "color/CCFColorLUTLineReader.h"

#include "base/Log.h"
#include "base/RegularFile.h"
#include "util/fs/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace pellix {

namespace {

constexpr size_t kReadPieceBytes = 256 * 1024;

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Decodes each sequence to its code point, because the byte pattern alone would let through
// overlong forms, surrogates and values above U+10FFFF.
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
        // Lead bytes C0 and C1 could only spell characters that fit in one byte, so two-byte
        // sequences start at C2.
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
        // The caller passes whole lines, so a sequence cut short here is an error and not one
        // continued in the next piece.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(cc))
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Examples of what is refused: E0 80 80 decodes to 0, which needs one byte; ED A0 80 gives
        // the surrogate D800; F4 90 80 80 gives 110000, past the last code point.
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
    // Covers line feed, vertical tab and form feed; carriage return was handled above.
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
        // White space can be one to three bytes long, so suffixes of each length are tried. The
        // length must match exactly: in " x" the space measures 1, not 2, so the x is not cut off
        // with it.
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
    // The comma is in the set, so "0,5" reads as the two numbers 0 and 5, not as a decimal
    // fraction.
    static constexpr std::string_view kSeparators = " \t\v\f\r\n!\"#%&'()*,/:;?@[\\]_{}";
    return kSeparators.find(c) != std::string_view::npos;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number with optional sign, fraction and exponent ("-0.5", "1e-05", "+3").
std::optional<double> numberFromToken(std::string_view token)
{
    // The shape is checked by hand first, because from_chars alone would also take words such as
    // "inf" and "nan". Digits may stand on either side of the full stop, so ".5" and "5." pass,
    // while "3D" fails at the D.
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
    // from_chars does not accept a leading plus sign.
    if (token.front() == '+')
        token.remove_prefix(1);
    double value = 0;
    // from_chars ignores the locale, so the full stop is the decimal sign everywhere. A value
    // outside the range of a double, such as 1e999, counts as no number.
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The next token of line at or after pos; empty at the end of the line.
std::string_view nextToken(std::string_view line, size_t& pos)
{
    // Separators that are not white space measure 0, hence the step of at least one byte; a
    // multi-byte space is skipped whole.
    while (pos < line.size() && (isSeparator(line[pos]) || whiteSpaceLength(line, pos) > 0))
        pos += std::max<size_t>(1, whiteSpaceLength(line, pos));
    const size_t start = pos;
    while (pos < line.size() && !isSeparator(line[pos]) && whiteSpaceLength(line, pos) == 0)
        ++pos;
    return line.substr(start, pos - start);
}

// Cuts text into lines and hands the kept ones to the visitor.
class LineSplitter {
public:
    // The visitor is held by reference and must outlive the splitter.
    LineSplitter(unsigned mask, const CCFColorLUTLineReader::Visitor& visit, bool checked)
        : mask_(mask), visit_(visit), checked_(checked)
    {
    }

    // Visits every complete line of text and answers how many bytes that used; at the end the
    // rest is the last line. nullopt when a line is not UTF-8 or too long (checked texts only).
    std::optional<size_t> consume(std::string_view text, bool atEnd)
    {
        // start is the first byte of the line in progress and i the scan position. Returning start
        // tells the caller to keep the bytes from there and pass them again, followed by more
        // text.
        size_t start = 0;
        size_t i = 0;
        for (;;) {
            size_t breakLength = 0;
            for (; i < text.size(); ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                // A break that may continue in the next piece (CR LF, U+0085, U+2028/9).
                if (!atEnd && text.size() - i < 3 && (c == '\r' || c == 0xC2 || c == 0xE2))
                    return start;
                if ((breakLength = lineBreakLength(text, i)) > 0)
                    break;
            }
            // Tested even when no break was found yet, so a file without line breaks is given up
            // early and not gathered whole in memory.
            if (checked_ && i - start > CCFColorLUTLineReader::kMaximumLineBytes) {
                failure_ = "has a line too long for a LUT";
                return std::nullopt;
            }
            if (breakLength == 0 && !atEnd)
                return start;
            if (!emit(text.substr(start, i - start)))
                return std::nullopt;
            // Reached at the end of the text, after its last line was visited. Text ending in a
            // break therefore has one more, empty line.
            if (breakLength == 0)
                return text.size();
            i += breakLength;
            start = i;
        }
    }

    // Null until consume has answered nullopt.
    const char* failure() const { return failure_; }

private:
    bool emit(std::string_view raw)
    {
        if (checked_ && !isValidUtf8(raw)) {
            failure_ = "is not UTF-8 text";
            return false;
        }
        const std::string_view line = trim(raw);
        // The row number advances for skipped lines too, so it matches the line's place in the
        // file. The test for # follows the trimming, so an indented # also marks a comment.
        CCFColorLUTLineReader::Line kept{line, ++rowNumber_, line.starts_with('#'), line.empty()};
        const bool skipped = (kept.isAComment && (mask_ & kCCFOmitCommentLines)) ||
                             (kept.isEmpty && (mask_ & kCCFOmitEmptyLines));
        if (!skipped)
            visit_(kept);
        return true;
    }

    unsigned mask_;
    const CCFColorLUTLineReader::Visitor& visit_;
    bool checked_;
    uint64_t rowNumber_ = 0;
    const char* failure_ = nullptr;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A regular file opened without blocking (a FIFO or device is refused before any read).
std::optional<FileDescriptor> openRegularFile(const std::filesystem::path& url)
{
    ErrorStatus why;
    FileDescriptor fd(RegularFile::openForReading(url, &why));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        logf("LUT file {} cannot be read: {}", url.string(),
             fd.get() < 0 ? why.details() : std::strerror(errno));
        return std::nullopt;
    }
    // Refuses a large file before reading any of it; the reading loop counts again, since a file
    // can grow after this check.
    if (uint64_t(status.st_size) > CCFColorLUTLineReader::kMaximumFileBytes) {
        logf("LUT file {} is too large ({} bytes)", url.string(), status.st_size);
        return std::nullopt;
    }
    // Release gives up the local object's hold, so the descriptor is not closed on return and
    // belongs to the result.
    return std::optional<FileDescriptor>(std::in_place, fd.release());
}

} // namespace

bool CCFColorLUTLineReader::readLinesOfFileAtURL(const std::filesystem::path& url, unsigned omissionMask,
                                                 const Visitor& visit)
{
    const auto fd = openRegularFile(url);
    if (!fd)
        return false;
    LineSplitter splitter(omissionMask, visit, true);
    std::string pending;
    uint64_t total = 0;
    bool atStart = true;
    for (;;) {
        // New bytes go behind the unfinished line carried over from the previous piece.
        const size_t kept = pending.size();
        pending.resize(kept + kReadPieceBytes);
        const ssize_t got = ::read(fd->get(), pending.data() + kept, kReadPieceBytes);
        if (got < 0 && errno == EINTR) {
            // A signal interrupted the read before any data came, so the room added for it is
            // removed and the read repeated.
            pending.resize(kept);
            continue;
        }
        if (got < 0) {
            logf("LUT file {} cannot be read: {}", url.string(), std::strerror(errno));
            return false;
        }
        pending.resize(kept + size_t(got));
        total += uint64_t(got);
        if (total > kMaximumFileBytes) {
            logf("LUT file {} is too large (over {} bytes)", url.string(), kMaximumFileBytes);
            return false;
        }
        if (atStart) {
            // A read may deliver fewer than three bytes, too few to recognise the mark, so more
            // are awaited unless the file has ended.
            if (pending.size() < kByteOrderMark.size() && got != 0)
                continue;
            atStart = false;
            if (std::string_view(pending).starts_with(kByteOrderMark))
                pending.erase(0, kByteOrderMark.size());
        }
        // A read of 0 bytes marks the end, and this final call turns whatever is still pending
        // into the last line.
        const auto used = splitter.consume(pending, got == 0);
        if (!used) {
            logf("LUT file {} {}", url.string(), splitter.failure());
            return false;
        }
        if (got == 0)
            return true;
        // Removes the visited lines and keeps the unfinished one. Views given to the visitor are
        // invalid from here on.
        pending.erase(0, *used);
    }
}

void CCFColorLUTLineReader::readLinesOfText(std::string_view text, unsigned omissionMask,
                                            const Visitor& visit)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    LineSplitter(omissionMask, visit, false).consume(text, true);
}

// Once the first token is a number, later words are skipped: "0.1 x 0.2" gives 0.1 and 0.2.
// "LUT_3D_SIZE 33" splits at the underscores and starts with "LUT", so it gives none, not even 33.
// A leading # is just a separator here, so a comment line that was kept can still yield numbers.
void CCFColorLUTLineReader::numbersOnLine(std::string_view line, std::vector<double>& numbers)
{
    numbers.clear();
    size_t pos = 0;
    bool first = true;
    for (std::string_view token = nextToken(line, pos); !token.empty(); token = nextToken(line, pos)) {
        const auto value = numberFromToken(token);
        if (first && !value)
            return; // a keyword or title line
        first = false;
        if (value)
            numbers.push_back(*value);
    }
}

} // namespace pellix
