/*
 * Serves LibRaw's reads from two sources: the file in memory, which is borrowed and must outlive
 * the stream, and an owned overlay that hides the file's bytes where the two overlap. One position
 * is shared by the reading calls, which pick the source by offset; file bytes beyond the overlay's
 * end show through again. Setting an overlay leaves the position where it is.
 */
#include "readers/framefolder/development/RawMemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pellix {

RawMemoryStream::RawMemoryStream(const uint8_t* bytes, size_t size)
    : bytes_(bytes), size_(size), directEnd_(size)
{
}

void RawMemoryStream::setOverlay(uint64_t offset, std::vector<uint8_t> bytes)
{
    overlayOffset_ = offset;
    overlay_ = std::move(bytes);
    // Keeps get_char's short path off the hidden bytes: for a file of 1000 bytes and an overlay at
    // 400 it becomes 400.
    directEnd_ = std::min<uint64_t>(size_, overlayOffset_);
}

uint64_t RawMemoryStream::totalSize() const
{
    // Without this test an unset overlay would make the stream UINT64_MAX bytes long.
    if (overlayOffset_ == UINT64_MAX) {
        return size_;
    }
    return std::max<uint64_t>(size_, overlayOffset_ + overlay_.size());
}

int RawMemoryStream::byteAt(uint64_t offset) const
{
    if (offset >= overlayOffset_ && offset - overlayOffset_ < overlay_.size()) {
        return overlay_[offset - overlayOffset_];
    }
    if (offset < size_) {
        return bytes_[offset];
    }
    return -1;
}

int RawMemoryStream::read(void* ptr, size_t size, size_t nmemb)
{
    // Also keeps the division below from dividing by zero.
    if (size == 0) {
        return 0;
    }
    const uint64_t total = totalSize();
    const uint64_t available = position_ < total ? total - position_ : 0;
    // Whole items only: with 10 bytes left and items of 4, 2 are read and the position moves by 8.
    const uint64_t items = std::min<uint64_t>(nmemb, available / size);
    const uint64_t bytes = items * size;
    auto* out = static_cast<uint8_t*>(ptr);
    uint64_t done = 0;
    while (done < bytes) {
        const uint64_t at = position_ + done;
        // Copy runs from whichever source holds them, a byte at a time only at the seams.
        if (at >= overlayOffset_ && at - overlayOffset_ < overlay_.size()) {
            const uint64_t run = std::min(bytes - done, overlay_.size() - (at - overlayOffset_));
            std::memcpy(out + done, overlay_.data() + (at - overlayOffset_), run);
            done += run;
        } else if (at < size_) {
            uint64_t run = std::min<uint64_t>(bytes - done, size_ - at);
            if (overlayOffset_ > at) {
                // Stops the run where the overlay begins, so the next pass switches source.
                run = std::min(run, overlayOffset_ - at);
            }
            std::memcpy(out + done, bytes_ + at, run);
            done += run;
        } else {
            // A gap between the file's end and an overlay that starts beyond it reads as zeros.
            out[done++] = 0;
        }
    }
    position_ += bytes;
    return int(items);
}

int RawMemoryStream::seek(INT64 offset, int whence)
{
    INT64 base = 0;
    if (whence == SEEK_CUR) {
        base = INT64(position_);
    } else if (whence == SEEK_END) {
        base = INT64(totalSize());
    }
    const INT64 target = base + offset;
    if (target < 0) {
        return -1;
    }
    // A target past the end stops at the end and still succeeds; one before the start fails and
    // leaves the position alone.
    position_ = std::min<uint64_t>(uint64_t(target), totalSize());
    return 0;
}

int RawMemoryStream::get_char()
{
    // Most calls (a loader reading packed samples byte by byte): a byte of the file before any
    // overlay.
    if (position_ < directEnd_) {
        return bytes_[position_++];
    }
    const int c = byteAt(position_);
    // At the end the position stays put, so repeated calls keep giving -1.
    if (c >= 0) {
        ++position_;
    }
    return c;
}

char* RawMemoryStream::gets(char* str, int size)
{
    if (size <= 0 || eof()) {
        return nullptr;
    }
    int n = 0;
    while (n < size - 1) {
        const int c = get_char();
        if (c < 0) {
            break;
        }
        str[n++] = char(c);
        // The newline is kept in the string, as with fgets.
        if (c == '\n') {
            break;
        }
    }
    str[n] = 0;
    return n > 0 ? str : nullptr;
}

int RawMemoryStream::scanf_one(const char* format, void* value)
{
    // A number or word of at most 63 characters, as the callers read.
    char token[64] = {};
    int n = 0;
    int c = get_char();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        c = get_char();
    }
    while (c > ' ' && n < 63) {
        token[n++] = char(c);
        c = get_char();
    }
    // The character that ended the token has been consumed too. Gives -1 when no token was found,
    // otherwise sscanf's own result.
    return n > 0 ? std::sscanf(token, format, value) : -1;
}

} // namespace pellix
