// The essence elements of the MXF files walked last, kept for the other track readers of the same
// load: each reader of a file without its footer needs the same walk, and a file with eight sound
// tracks would otherwise be walked nine times. A file is known by its name, size and change time;
// a walk runs under the cache's lock, so readers opened side by side walk a file once.
#pragma once

#include "readers/ffmpeg/FFMMXFEssenceScan.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellix {

class FFMMXFWalkCache {
public:
    using Elements = std::vector<FFMMXFElement>;

    // The file's elements: kept from an earlier walk of the same file, else walked now by walk.
    static std::shared_ptr<const Elements> elementsOf(const std::string& file, int64_t size,
                                                      const std::function<Elements()>& walk);
};

} // namespace pellix
