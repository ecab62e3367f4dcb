// The bytes of a whole raw frame file, read with one pread into a block that a decoding worker
// keeps from one frame to the next: the frames of a clip are mostly of one size, so each frame
// after the first is read into memory already touched instead of fresh, page-faulting memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

class RawFileBytes {
public:
    // Room for `size` bytes, left unset; empty when the allocator refuses it. On a thread that
    // keeps its block, that block when it is large enough.
    explicit RawFileBytes(size_t size);
    ~RawFileBytes();
    RawFileBytes(RawFileBytes&&) noexcept = default;
    RawFileBytes& operator=(RawFileBytes&&) noexcept = default;

    // The file's bytes, read whole; nothing (and error set) when it cannot be read.
    static std::optional<RawFileBytes> read(const std::filesystem::path& path, std::string* error);
    // The file read whole into the room `room` gives for its size (nothing when it gives none, its
    // reason in error); the file's size, or nothing (and error set) when it cannot be read.
    static std::optional<size_t> readInto(const std::filesystem::path& path,
                                          const std::function<uint8_t*(size_t size)>& room,
                                          std::string* error);
    // From now on the calling thread keeps the block of the last bytes it let go of, for the
    // next ones (until the thread ends): for a decoding worker.
    static void keepBlockOnThisThread();

    uint8_t* data() { return static_cast<uint8_t*>(storage_.get()); }
    const uint8_t* data() const { return static_cast<const uint8_t*>(storage_.get()); }
    size_t size() const { return storage_ ? size_ : 0; }

private:
    std::shared_ptr<void> storage_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

} // namespace pellix
