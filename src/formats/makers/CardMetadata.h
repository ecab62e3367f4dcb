// Clip metadata the card utilities build from the utilities of the formats they rest on.
#pragma once

#include "formats/HDFUtility.h"

#include <string>
#include <vector>

namespace pellix::card {

// Fresh MXF and FFmpeg dictionaries merged by the card utility, the MXF header's values first.
Dictionary mxfOverFFmpegMetadata(const HDFUtility& card, const HDFURL& url,
                                 const std::vector<std::string>& keys);
// "Encoded Start Timecode" and "Start Timecode" (colons throughout) set from a valid start.
void setStartTimecode(Dictionary& metadata, AVMBCDTimecode start);

} // namespace pellix::card
