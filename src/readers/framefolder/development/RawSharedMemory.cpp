/*
 * Makes, checks and maps memory files that two processes can share. The maker sizes and seals a
 * file before its descriptor leaves create; the other side can test both with holdsSealed before
 * it maps, since map checks neither.
 */
#include "readers/framefolder/development/RawSharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pellix {

int RawSharedMemory::create(size_t bytes)
{
    // MFD_ALLOW_SEALING is needed for the seals added below: without it a memfd starts sealed
    // against new seals.
    const int fd = ::memfd_create("pellix-raw", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    int rc = 0;
    do {
        rc = ::ftruncate(fd, off_t(bytes));
    } while (rc != 0 && errno == EINTR);
    // Sealed at its size: whoever else holds it can never cut the pages from under a mapping.
    if (rc != 0 || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool RawSharedMemory::holdsSealed(int fd, size_t bytes)
{
    struct stat info {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & F_SEAL_SHRINK) != 0 && ::fstat(fd, &info) == 0 &&
           uint64_t(info.st_size) >= bytes;
}

std::shared_ptr<uint8_t> RawSharedMemory::map(int fd, size_t bytes, bool writable, bool populate)
{
    if (fd < 0 || bytes == 0) {
        return nullptr;
    }
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* at = ::mmap(nullptr, bytes, protection, MAP_SHARED | (populate ? MAP_POPULATE : 0), fd, 0);
    if (at == MAP_FAILED) {
        return nullptr;
    }
    // The deleter carries the length because munmap needs it; the mapping stays valid after the
    // descriptor is closed.
    return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(at),
                                    [bytes](uint8_t* block) { ::munmap(block, bytes); });
}

} // namespace pellix
