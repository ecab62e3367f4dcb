// Keeps a few freed large pixel blocks for reuse: pictures of a steady size then cost no fresh
// allocation (no page faults, no heap growth and shrinkage) frame after frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pellix {

class PixelStorageRecycler {
public:
    // Blocks smaller than this come from the allocator and go straight back to it; larger ones are
    // mapped on huge pages of their own (HugePageBlocks.h) and unmapped once not kept.
    static constexpr size_t kMinimumRecycledBytes = size_t(1) << 20;
    // At most this many bytes of freed blocks are kept (four UHD pictures): steady playback frees
    // one picture for each it decodes, and whatever is kept beyond that is resident for nothing.
    static constexpr size_t kMaximumHeldBytes = size_t(64) << 20;
    // A kept block goes back to the system once this many requests have passed it by (a
    // clip of another picture size has replaced the one it came from).
    static constexpr uint64_t kStaleAfterRequests = 64;
    // Except the newest kept block of each of this many sizes asked for most recently: a picture
    // size asked for only once in a while (the first picture of each load) keeps its block.
    static constexpr size_t kRecentSizesKept = 4;

    // The process-wide recycler; it lives until the process ends.
    static PixelStorageRecycler& shared();

    // An aligned block of at least the size; null when the system refuses it.
    std::shared_ptr<void> allocate(size_t bytes, size_t alignment);
    // The same, its bytes all zero (cleared only when it held something before).
    std::shared_ptr<void> allocateCleared(size_t bytes, size_t alignment);
    // Bytes of freed blocks held for reuse now.
    size_t heldBytes() const;

    PixelStorageRecycler();
    ~PixelStorageRecycler();
    PixelStorageRecycler(const PixelStorageRecycler&) = delete;
    PixelStorageRecycler& operator=(const PixelStorageRecycler&) = delete;

private:
    std::shared_ptr<void> allocate(size_t bytes, size_t alignment, bool cleared);

    struct Shelf;
    // Blocks point back at the shelf weakly: one freed after the recycler is gone is just freed.
    std::shared_ptr<Shelf> shelf_;
};

} // namespace pellix
