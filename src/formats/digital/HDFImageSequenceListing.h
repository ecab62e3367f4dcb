// Folder listings shared by the utilities of one-file-a-frame clips: frames by extension, DPX
// frames named after their folder, the ".wav" files kept with a clip, the folder a clip URL
// stands for. Listings are in natural name order.
#pragma once

#include "formats/HDFUtility.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellix {

class HDFImageSequenceListing {
public:
    static constexpr uint64_t kNoLimit = uint64_t(INT64_MAX);

    // The folder itself, or the parent of a file; empty when nothing exists at the URL.
    static HDFURL clipFolderForURL(const HDFURL& url);
    // Entries whose extension equals the given one ignoring case, at most limit of them.
    static std::vector<HDFURL> framesWithExtension(const HDFURL& folder, const std::string& extension,
                                                   uint64_t limit);
    // DPX frames of a folder N: names as long as "N_0000000.dpx" holding "N_" and ".dpx" (any case).
    static std::vector<HDFURL> dpxFrames(const HDFURL& folder, uint64_t limit);
    // Entries whose name contains ".wav" (case-sensitive).
    static std::vector<HDFURL> wavFiles(const HDFURL& folder);
    // The ".wav" files of the clip folder, then, when asked, those of the sibling folder "wav".
    static std::vector<HDFURL> externalWavURLs(const HDFURL& url, bool includeSiblingWavFolder);
    // The folder's last name, also when the path ends with a separator.
    static std::string folderName(const HDFURL& folder);
    // Whether the extension (without its dot) equals the text ignoring ASCII case.
    static bool extensionIs(const HDFURL& path, const std::string& extension);
};

} // namespace pellix
