// The bit set a format utility reports for an item: what kind of file or folder it is and how
// it can be played.
#pragma once

#include <cstdint>

namespace pellix {

using HDFNodeType = uint64_t;

inline constexpr HDFNodeType kHDFNodeTypeNone = 0;
inline constexpr HDFNodeType kHDFNodeTypeRedFile = 0x1;            // 1: an R3D file the RED decoder loads
inline constexpr HDFNodeType kHDFNodeTypeAudioFile = 0x2;          // 2: audio and no video
inline constexpr HDFNodeType kHDFNodeTypePlayableVideoFile = 0x9;  // 9
inline constexpr HDFNodeType kHDFNodeTypeCardVideoEssence = 0x89;  // 137
inline constexpr HDFNodeType kHDFNodeTypeProxyVideoFile = 0x101;   // 257: P2 / VariCam proxy
inline constexpr HDFNodeType kHDFNodeTypeSubClipProxyFile = 0x111; // 273: Sony sub-clip proxy
inline constexpr HDFNodeType kHDFNodeTypeRedOneProxy = 0x201;      // 513
inline constexpr HDFNodeType kHDFNodeTypeCardIcon = 0x404;         // 1028
inline constexpr HDFNodeType kHDFNodeTypeCardAudioEssence = 0x802; // 2050
inline constexpr HDFNodeType kHDFNodeTypeCardClipXML = 0x1000;     // 4096
inline constexpr HDFNodeType kHDFNodeTypeImageSequence = 0x10008;  // 65544: an image-sequence folder

} // namespace pellix
