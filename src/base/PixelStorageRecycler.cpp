#include "base/PixelStorageRecycler.h"

#include "base/HugePageBlocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace pellix {

namespace {

struct Block {
    void* memory = nullptr;
    size_t bytes = 0;
    size_t alignment = 0;
    bool mapped = false; // on pages of its own (mapHugePageBlock), else from the allocator
};

// Large blocks are mapped on their own: see mapHugePageBlock.
Block newBlock(size_t bytes, size_t alignment)
{
    if (bytes >= PixelStorageRecycler::kMinimumRecycledBytes && alignment <= kHugePageBytes) {
        return {mapHugePageBlock(bytes), bytes, alignment, true};
    }
    return {::operator new(bytes, std::align_val_t(alignment), std::nothrow), bytes, alignment};
}

void release(const Block& block)
{
    if (block.mapped) {
        unmapHugePageBlock(block.memory, block.bytes);
    } else {
        ::operator delete(block.memory, std::align_val_t(block.alignment));
    }
}

} // namespace

struct PixelStorageRecycler::Shelf {
    struct Kept {
        Block block;
        uint64_t keptAt = 0; // the count of requests when it was put back
    };
    struct Size {
        size_t bytes = 0;
        size_t alignment = 0;
        bool operator==(const Size&) const = default;
    };

    mutable std::mutex mutex;
    std::vector<Kept> blocks; // in put-back order
    size_t held = 0;
    uint64_t requests = 0;         // recycled-size requests so far
    std::vector<Size> recentSizes; // the sizes asked for most recently, the latest first

    // A kept block of exactly the size and alignment, or none. Blocks of sizes nobody asks for
    // any more go back to the allocator here too: a new clip fills its buffers before it frees any.
    Block take(size_t bytes, size_t alignment)
    {
        std::vector<Block> dropped;
        Block block;
        {
            std::lock_guard lock(mutex);
            ++requests;
            noteRecentSize({bytes, alignment});
            auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Kept& kept) {
                return sizeOf(kept.block) == Size{bytes, alignment};
            });
            if (found != blocks.end()) {
                block = found->block;
                blocks.erase(found);
                held -= block.bytes;
            }
            dropStale(dropped);
        }
        for (const Block& old : dropped) {
            release(old);
        }
        return block;
    }

    // Keeps the block while there is room, dropping blocks nobody asked for lately and then the
    // oldest kept blocks to make it.
    void putBack(const Block& block)
    {
        std::vector<Block> dropped;
        {
            std::lock_guard lock(mutex);
            dropStale(dropped);
            if (block.bytes > kMaximumHeldBytes) {
                dropped.push_back(block);
            } else {
                while (held + block.bytes > kMaximumHeldBytes && !blocks.empty()) {
                    dropAt(oldestToMakeRoom(), dropped);
                }
                blocks.push_back({block, requests});
                held += block.bytes;
            }
        }
        for (const Block& old : dropped) {
            release(old);
        }
    }

    static Size sizeOf(const Block& block) { return {block.bytes, block.alignment}; }

    void noteRecentSize(const Size& size)
    {
        std::erase(recentSizes, size);
        recentSizes.insert(recentSizes.begin(), size);
        if (recentSizes.size() > kRecentSizesKept) {
            recentSizes.pop_back();
        }
    }

    // The newest kept block of a size asked for lately stays however many requests pass it by:
    // a size asked for once a load (the first picture's) would otherwise be dropped between two
    // loads, and every load would fault its memory in afresh.
    bool staysKept(size_t index) const
    {
        const Size size = sizeOf(blocks[index].block);
        if (std::find(recentSizes.begin(), recentSizes.end(), size) == recentSizes.end()) {
            return false;
        }
        return std::none_of(blocks.begin() + std::ptrdiff_t(index) + 1, blocks.end(),
                            [&](const Kept& kept) { return sizeOf(kept.block) == size; });
    }

    void dropStale(std::vector<Block>& dropped)
    {
        for (size_t i = 0; i < blocks.size();) {
            if (requests - blocks[i].keptAt > kStaleAfterRequests && !staysKept(i)) {
                dropAt(i, dropped);
            } else {
                ++i;
            }
        }
    }

    // The oldest block that need not stay kept; the oldest of all when every one should.
    size_t oldestToMakeRoom() const
    {
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (!staysKept(i)) {
                return i;
            }
        }
        return 0;
    }

    void dropAt(size_t index, std::vector<Block>& dropped)
    {
        held -= blocks[index].block.bytes;
        dropped.push_back(blocks[index].block);
        blocks.erase(blocks.begin() + std::ptrdiff_t(index));
    }

    ~Shelf()
    {
        for (const Kept& kept : blocks) {
            release(kept.block);
        }
    }
};

PixelStorageRecycler::PixelStorageRecycler() : shelf_(std::make_shared<Shelf>()) {}

PixelStorageRecycler::~PixelStorageRecycler() = default;

PixelStorageRecycler& PixelStorageRecycler::shared()
{
    // Never destroyed: readers may still be decoding on their own threads while the process exits.
    static PixelStorageRecycler& recycler = *new PixelStorageRecycler;
    return recycler;
}

size_t PixelStorageRecycler::heldBytes() const
{
    std::lock_guard lock(shelf_->mutex);
    return shelf_->held;
}

std::shared_ptr<void> PixelStorageRecycler::allocate(size_t bytes, size_t alignment)
{
    return allocate(bytes, alignment, false);
}

std::shared_ptr<void> PixelStorageRecycler::allocateCleared(size_t bytes, size_t alignment)
{
    return allocate(bytes, alignment, true);
}

std::shared_ptr<void> PixelStorageRecycler::allocate(size_t bytes, size_t alignment, bool cleared)
{
    Block block;
    if (bytes >= kMinimumRecycledBytes) {
        block = shelf_->take(bytes, alignment);
    }
    if (block.memory) {
        if (cleared) {
            std::memset(block.memory, 0, bytes); // an earlier picture
        }
    } else {
        block = newBlock(bytes, alignment);
        if (!block.memory) {
            return nullptr;
        }
        if (cleared && !block.mapped) {
            std::memset(block.memory, 0, bytes); // a mapped one is zeros already
        }
    }
    if (bytes < kMinimumRecycledBytes) {
        return std::shared_ptr<void>(block.memory, [block](void*) { release(block); });
    }
    return std::shared_ptr<void>(block.memory, [block, weak = std::weak_ptr<Shelf>(shelf_)](void*) {
        if (auto shelf = weak.lock()) {
            shelf->putBack(block);
        } else {
            release(block);
        }
    });
}

} // namespace pellix
