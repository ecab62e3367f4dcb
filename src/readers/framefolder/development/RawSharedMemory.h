// Blocks of memory shared between the player and its raw developer process: a memory file
// (memfd) made to a size, mapped into either side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pellix {

class RawSharedMemory {
public:
    // A new memory file of `bytes` bytes (closed on exec), sealed against shrinking; -1 when it
    // cannot be made.
    static int create(size_t bytes);
    // Whether the memory file holds at least `bytes` bytes and can never shrink below them (so a
    // mapping of them can never fault on a page cut away), whoever else holds it.
    static bool holdsSealed(int fd, size_t bytes);
    // The file's first `bytes` bytes mapped, unmapped when the last holder lets go; nothing when
    // it cannot be mapped. `populate` maps every page at once (for a block read whole soon after).
    static std::shared_ptr<uint8_t> map(int fd, size_t bytes, bool writable, bool populate);
};

} // namespace pellix
