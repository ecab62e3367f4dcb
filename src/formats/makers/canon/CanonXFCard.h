// What the Canon XF and EOS Cinema utilities share: MXF clips in clip folders under
// CONTENTS/CLIPS..., told apart by "XF" in the clip's name.
#pragma once

#include "formats/HDFUtility.h"

namespace pellix::canon {

// 137 (plus the audio bit) for a playable MXF clip under CONTENTS/CLIPS whose name does (wantXF)
// or does not (!wantXF) carry "XF"; else 0.
void determineXFCardLevel(const HDFURL& url, bool wantXF, HDFNodeTypeHandler handler);

} // namespace pellix::canon
