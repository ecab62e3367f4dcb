/*
 * Keeps text as zero-terminated copies, either in an owned block that grows on demand or in a
 * caller's fixed field.
 */
#include "readers/r3dsdk/StringTransfer.h"

#include <cstring>

namespace pellix::R3DSDK {

void StringTransfer::Store(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // Shorter text reuses the block; longer text replaces it, which invalidates pointers from an
    // earlier Retrieve().
    if (capacity_ < length + 1) {
        buffer_ = std::make_unique<char[]>(length + 1);
        capacity_ = length + 1;
    }
    if (length > 0) {
        std::memcpy(buffer_.get(), text, length);
    }
    buffer_[length] = '\0';
}

const char* StringTransfer::Retrieve() const
{
    return buffer_ && capacity_ > 0 ? buffer_.get() : "";
}

void SafeStringCopy(char* buffer, size_t size, const char* text)
{
    if (!buffer || !text || size == 0) {
        return;
    }
    // With size 4, "abcdef" is stored as "abc" plus the zero.
    const size_t length = strnlen(text, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

} // namespace pellix::R3DSDK
