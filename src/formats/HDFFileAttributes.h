// The attributes of a file-system item that the clip metadata shows: size, creation and
// modification dates, and the text those dates are shown as.
#pragma once

#include "base/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pellix {

struct HDFItemAttributes {
    uint64_t size = 0;
    Date creationDate;
    Date modificationDate;
};

class HDFFileAttributes {
public:
    HDFFileAttributes() = delete;

    // Symbolic links followed. The creation date is the birth time where the file system keeps
    // one, else the modification date. Empty when the item cannot be examined.
    static std::optional<HDFItemAttributes> attributesOfItemAtPath(const std::filesystem::path& path);
    // "YYYY-MM-DD hh:mm:ss +0000" (UTC).
    static std::string dateDescription(Date date);
};

} // namespace pellix
