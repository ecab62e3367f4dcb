// What lies at a path, asked without exceptions: the checks the file-system utility shares.
#pragma once

#include <string>

namespace pellix {

class PathStatus {
public:
    // Something, a dangling symbolic link included, takes up the name.
    static bool occupied(const std::string& path);
    // Something exists there, symbolic links followed.
    static bool exists(const std::string& path);
    // A folder, symbolic links followed.
    static bool isDirectory(const std::string& path);
    // A folder that is not a symbolic link.
    static bool isRealDirectory(const std::string& path);
};

} // namespace pellix
