#include "base/PixelStorageRecycler.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace pellix {

namespace {

struct Block {
    void* memory = nullptr;
    size_t bytes = 0;
    size_t alignment = 0;
};

void release(const Block& block)
{
    ::operator delete(block.memory, std::align_val_t(block.alignment));
}

} // namespace

struct PixelStorageRecycler::Shelf {
    struct Kept {
        Block block;
        uint64_t keptAt = 0; // the count of requests when it was put back
    };

    mutable std::mutex mutex;
    std::vector<Kept> blocks;
    size_t held = 0;
    uint64_t requests = 0; // recycled-size requests so far

    // A kept block of exactly the size and alignment, or none. Blocks of sizes nobody asks for
    // any more go back to the allocator here too: a new clip fills its buffers before it frees any.
    Block take(size_t bytes, size_t alignment)
    {
        std::vector<Block> dropped;
        Block block;
        {
            std::lock_guard lock(mutex);
            ++requests;
            auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Kept& kept) {
                return kept.block.bytes == bytes && kept.block.alignment == alignment;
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
                    dropFront(dropped);
                }
                blocks.push_back({block, requests});
                held += block.bytes;
            }
        }
        for (const Block& old : dropped) {
            release(old);
        }
    }

    // Kept blocks sit in put-back order, so the stale ones are at the front.
    void dropStale(std::vector<Block>& dropped)
    {
        while (!blocks.empty() && requests - blocks.front().keptAt > kStaleAfterRequests) {
            dropFront(dropped);
        }
    }

    void dropFront(std::vector<Block>& dropped)
    {
        held -= blocks.front().block.bytes;
        dropped.push_back(blocks.front().block);
        blocks.erase(blocks.begin());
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
    Block block;
    if (bytes >= kMinimumRecycledBytes) {
        block = shelf_->take(bytes, alignment);
    }
    if (!block.memory) {
        block = {::operator new(bytes, std::align_val_t(alignment), std::nothrow), bytes, alignment};
        if (!block.memory) {
            return nullptr;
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
