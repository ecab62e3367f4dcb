// The one gate for files that users and callers name: whether a path is a regular file, and
// opening one for reading so that no open() ever waits on a FIFO or a device. A held file (see
// HeldFiles) is opened once and lent out as copies of that descriptor.
#pragma once

#include "base/ErrorStatus.h"

#include <cstdint>
#include <filesystem>

namespace pellix {

class RegularFile {
public:
    RegularFile() = delete;

    // Whether path (links followed) names a regular file, or a folder where folderAllowed;
    // nothing is opened. Otherwise cannotOpen with a reason that names what the path is
    // ("<path> is a FIFO, not a regular file", "<path> does not exist").
    static ErrorStatus check(const std::filesystem::path& path, bool folderAllowed = false);

    // path opened read-only and close-on-exec: a descriptor the caller owns and closes, or -1
    // with the reason in *why. A special file is never opened in a way that can wait, and one
    // that takes the place of a checked file is still refused on the open descriptor.
    // The copies of a held file's descriptor share one file position: their users read with pread.
    static int openForReading(const std::filesystem::path& path, ErrorStatus* why = nullptr);

    // How often one path is opened, counted from now (one path at a time): the opens made here
    // and those reported by readers that open a file themselves after checking it.
    static void countOpensOf(const std::filesystem::path& path);
    static uint64_t countedOpens();
    static void noteOpened(const std::filesystem::path& path);
};

} // namespace pellix
