// A heap block whose usable start is aligned as RED's decoder wants it (16 bytes for pictures,
// 512 for audio); freed with the object. Empty when the allocation failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace pellix {

class REDAlignedBuffer {
public:
    REDAlignedBuffer(size_t bytes, size_t alignment)
        : storage_(new (std::nothrow) uint8_t[bytes + alignment - 1]), size_(storage_ ? bytes : 0)
    {
        if (storage_) {
            const auto address = reinterpret_cast<uintptr_t>(storage_.get());
            data_ = storage_.get() + (alignment - address % alignment) % alignment;
        }
    }

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* data_ = nullptr;
    size_t size_;
};

} // namespace pellix
