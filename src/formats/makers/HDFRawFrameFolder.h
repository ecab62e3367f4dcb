// Listing and sound files shared by the raw frame-folder utilities (ARRIRAW, CinemaDNG): the
// frames of one extension in natural name order, and the ".wav" files beside them.
#pragma once

#include "formats/HDFUtility.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellix {

class HDFRawFrameFolder {
public:
    // The folder's entries with the extension (any case), at most limit; empty without a folder.
    static std::vector<HDFURL> framesWithExtension(const HDFURL& folder, const std::string& extension,
                                                   uint64_t limit);
    // The ".wav" files of the clip folder (the URL, or a file's folder), then, with
    // includeSiblingWavFolder, those of the folder "wav" beside it.
    static std::vector<HDFURL> soundFiles(const HDFURL& url, bool includeSiblingWavFolder);
};

} // namespace pellix
