#include "base/PixelStorageRecycler.h"

#include <algorithm>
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
    mutable std::mutex mutex;
    std::vector<Block> blocks;
    size_t held = 0;

    // A kept block of exactly the size and alignment, or none.
    Block take(size_t bytes, size_t alignment)
    {
        std::lock_guard lock(mutex);
        auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) {
            return block.bytes == bytes && block.alignment == alignment;
        });
        if (found == blocks.end()) {
            return {};
        }
        Block block = *found;
        blocks.erase(found);
        held -= block.bytes;
        return block;
    }

    // Keeps the block while there is room, dropping the oldest kept blocks to make it.
    void putBack(const Block& block)
    {
        std::vector<Block> dropped;
        {
            std::lock_guard lock(mutex);
            if (block.bytes > kMaximumHeldBytes) {
                dropped.push_back(block);
            } else {
                while (held + block.bytes > kMaximumHeldBytes && !blocks.empty()) {
                    held -= blocks.front().bytes;
                    dropped.push_back(blocks.front());
                    blocks.erase(blocks.begin());
                }
                blocks.push_back(block);
                held += block.bytes;
            }
        }
        for (const Block& old : dropped) {
            release(old);
        }
    }

    ~Shelf()
    {
        for (const Block& block : blocks) {
            release(block);
        }
    }
};

PixelStorageRecycler::PixelStorageRecycler() : shelf_(std::make_shared<Shelf>()) {}

PixelStorageRecycler::~PixelStorageRecycler() = default;

PixelStorageRecycler& PixelStorageRecycler::shared()
{
    static PixelStorageRecycler recycler;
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
