// The candidate folders of one SDK initialisation (at most 10): each with the status and versions
// of the decoder library found there. Adding a folder follows the library's redirection.
#pragma once

#include "readers/r3dsdk/R3DVersion.h"

#include <deque>
#include <string>
#include <vector>

namespace pellix::R3DSDK {

class R3DPaths {
public:
    static constexpr size_t kMaximumPaths = 10;

    struct Entry {
        int index = 0;
        int status = 1;
        Version version;
        Version minimumStatic;
        std::string path; // always ends in a separator
    };

    // Adds the folder, tries its decoder library and follows its redirection; answers a status.
    int ProcessPath(const std::string& path, int testRedirect);
    // The entries, highest library version first, then highest index first.
    std::vector<Entry*> byVersion();
    void DebugDumpPaths(const std::vector<Entry*>& entries) const;
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

private:
    std::deque<Entry> entries_;
};

R3DPaths& PATHS();

} // namespace pellix::R3DSDK
