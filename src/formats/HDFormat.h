// Classifies node types as video or audio essence and lists the file extensions that look like
// video files to a demuxer but never are.
#pragma once

#include "formats/HDFNodeType.h"

#include <string>
#include <vector>

namespace pellix {

class HDFormat {
public:
    HDFormat() = delete;

    // Any of the bits 0x1, 0x8, 0x10.
    static bool nodeTypeConstitutesVideoEssence(HDFNodeType nodeType);
    // Bit 0x2 or 0x800.
    static bool nodeTypeConstitutesAudioEssence(HDFNodeType nodeType);
    // The 25 lower-case extensions, in a fixed order.
    static const std::vector<std::string>& knownFileExtensionsMisconstruedAsVideoFiles();
};

} // namespace pellix
