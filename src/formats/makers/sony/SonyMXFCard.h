// What the XAVC and XDCAM HD utilities share: MXF clips in Clip and Sub folders, told apart by
// whether they sit under an XDROOT folder.
#pragma once

#include "formats/HDFUtility.h"

#include <vector>

namespace pellix::sony {

// 137 in a Clip folder, 273 in a Sub folder (plus the MXF probe's audio bit), when the file is
// (underXDROOT) or is not (!underXDROOT) below an XDROOT folder and the MXF probe finds video.
void determineMXFCardLevel(const HDFURL& url, bool underXDROOT, HDFNodeTypeHandler handler);
// The Clip folder's MXF files with "clip" in their names; requireXDROOT asks that the Clip
// folder sit directly in XDROOT.
std::vector<HDFURL> mxfCardVolume(const HDFURL& url, bool requireXDROOT);

} // namespace pellix::sony
