// The compact video frame-rate code: whole frames per second in bits 0-11 and the broadcast
// attributes as flag bits above them.
#pragma once

#include <cstdint>

namespace pellix {

using AVMVideoFrameRate = uint64_t;

inline constexpr uint64_t kAVMFrameRateWholeRateMask = 0xFFF;
inline constexpr uint64_t kAVMFrameRateNTSC = 0x1000;         // real rate = whole rate × 1000/1001
inline constexpr uint64_t kAVMFrameRateDropFrame = 0x2000;    // drop-frame timecode
inline constexpr uint64_t kAVMFrameRateNTSCNonDrop = 0x4000;  // NTSC non-drop-frame timecode
inline constexpr uint64_t kAVMFrameRatePALAlternate = 0x8000; // PAL (either PAL bit counts)
inline constexpr uint64_t kAVMFrameRatePAL = 0x10000;
inline constexpr uint64_t kAVMFrameRateSECAM = 0x20000;
inline constexpr uint64_t kAVMFrameRateProgressive = 0x40000;
inline constexpr uint64_t kAVMFrameRateInterlaced = 0x80000;
inline constexpr uint64_t kAVMFrameRateHalfStep = 0x100000;

// 600 frames per second, progressive: the global frame clock.
inline constexpr AVMVideoFrameRate kAVMFrameRateGlobal = 0x40258;

} // namespace pellix
