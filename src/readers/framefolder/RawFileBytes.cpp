/*
 * Reads whole files into memory, either into a block of its own or into room the caller provides.
 * Both ways go through readInto, which learns the size from the open file, asks for room and fills
 * it. Blocks owned here come from a shared recycler, and a thread that asked to keep its block
 * takes it from a thread-local slot and puts it back when the bytes are destroyed.
 */
#include "readers/framefolder/RawFileBytes.h"

#include "base/ErrorStatus.h"
#include "base/PixelStorageRecycler.h"
#include "base/RegularFile.h"
#include "util/fs/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

namespace {

// Blocks are sized in whole steps, so that files of nearly one size share them.
constexpr size_t kFileBlockStep = size_t(1) << 20;

// A decoding worker's block between two frames.
struct KeptBlock {
    bool keeps = false;
    std::shared_ptr<void> storage;
    size_t capacity = 0;
};
// One slot per thread, so taking and returning a block needs no lock.
thread_local KeptBlock keptBlock;

} // namespace

RawFileBytes::RawFileBytes(size_t size) : size_(size)
{
    KeptBlock& kept = keptBlock;
    if (kept.storage && kept.capacity >= size) {
        storage_ = std::move(kept.storage);
        capacity_ = kept.capacity;
        // The slot is now empty, and a zero capacity lets the destructor put any block back; the
        // old value would make it turn away this very block.
        kept.capacity = 0;
        return;
    }
    capacity_ =
            std::max<size_t>((size + kFileBlockStep - 1) / kFileBlockStep * kFileBlockStep, kFileBlockStep);
    storage_ = PixelStorageRecycler::shared().allocate(capacity_, 64);
}

RawFileBytes::~RawFileBytes()
{
    KeptBlock& kept = keptBlock;
    // The larger block is kept: it serves every frame the smaller one would.
    if (kept.keeps && storage_ && storage_.use_count() == 1 && capacity_ > kept.capacity) {
        // Goes into the slot of the thread that destroys the bytes, which need not be the one that
        // read them.
        kept.storage = std::move(storage_);
        kept.capacity = capacity_;
    }
}

void RawFileBytes::keepBlockOnThisThread()
{
    keptBlock.keeps = true;
}

std::optional<RawFileBytes> RawFileBytes::read(const std::filesystem::path& path, std::string* error)
{
    // Filled by the callback once the size is known, so it stays empty when the file cannot be
    // opened.
    std::optional<RawFileBytes> bytes;
    const auto room = [&](size_t size) -> uint8_t* {
        bytes.emplace(size);
        if (bytes->size() != size) {
            *error = "cannot hold the file";
            return nullptr;
        }
        return bytes->data();
    };
    if (!readInto(path, room, error)) {
        return std::nullopt;
    }
    return bytes;
}

// Calls room at most once, with the exact file size. Room may refuse with null and is then
// expected to have set the error itself.
std::optional<size_t> RawFileBytes::readInto(const std::filesystem::path& path,
                                             const std::function<uint8_t*(size_t size)>& room,
                                             std::string* error)
{
    ErrorStatus why;
    FileDescriptor fd(RegularFile::openForReading(path, &why));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        *error = fd.get() < 0 ? why.details() : std::strerror(errno);
        return std::nullopt;
    }
    const auto size = size_t(info.st_size);
    uint8_t* into = room(size);
    if (!into) {
        return std::nullopt;
    }
    size_t filled = 0;
    // A read may return fewer bytes than asked for, so it goes on from where it stopped. An empty
    // file skips the loop and returns zero, which is a success.
    while (filled < size) {
        // pread: the descriptor may be a copy of a held file's, whose position others move.
        const ssize_t got = ::pread(fd.get(), into + filled, size - filled, off_t(filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes before the expected size means the file shrank after its size was taken.
        // Bytes added in the meantime are not read.
        if (got <= 0) {
            *error = got < 0 ? std::strerror(errno) : "the file ended early";
            return std::nullopt;
        }
        filled += size_t(got);
    }
    return size;
}

} // namespace pellix
