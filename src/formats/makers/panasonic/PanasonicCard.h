// The card rules P2 and VariCam share: everything lies under CONTENTS, in VIDEO (P2) or AVCLIP
// (VariCam) for the video essence and AUDIO, CLIP, ICON and PROXY for the rest.
#pragma once

#include "formats/HDFUtility.h"

#include <string>
#include <vector>

namespace pellix::panasonic {

struct CardLayout {
    const char* videoFolder;     // "/CONTENTS/VIDEO" or "/CONTENTS/AVCLIP"
    const char* videoFolderName; // "video" or "avclip"
};

inline constexpr CardLayout kP2{"/CONTENTS/VIDEO", "video"};
inline constexpr CardLayout kVaricam{"/CONTENTS/AVCLIP", "avclip"};

// What the MXF probe found, weighed by the folder the file sits in.
void determineLevel(const CardLayout& layout, const HDFURL& url, HDFNodeTypeHandler handler);
// What the folder says the file is: video or audio essence, clip XML, icon or proxy.
void discoverNodeType(const CardLayout& layout, const HDFURL& url, HDFNodeTypeHandler handler);
// The clip's XML file in CONTENTS/CLIP; empty when there is none.
HDFURL clipXMLFile(const CardLayout& layout, const HDFURL& url);
// The video folder's MXF files.
std::vector<HDFURL> volume(const CardLayout& layout, const HDFURL& url);

} // namespace pellix::panasonic
