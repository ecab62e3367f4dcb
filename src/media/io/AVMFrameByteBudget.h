// The memory the decoded pictures of one clip may hold, and how one video track's share of it
// splits between the frames buffered ahead of playback and the frames shown most recently.
#pragma once

#include <cstdint>

namespace pellix {

// Bytes of the default per-clip budget (512 MiB).
inline constexpr uint64_t kAVMDefaultClipFrameByteBudget = uint64_t(512) << 20;
// Names a budget in bytes that replaces the default (tests, small machines).
inline constexpr char kAVMClipFrameByteBudgetVariable[] = "PELLIX_CLIP_BYTE_BUDGET";

// The per-clip budget: the variable's value when it holds a positive whole number, else the default.
uint64_t AVMClipFrameByteBudget();
// The part of a track's share that frames buffered ahead of playback may hold (three quarters).
uint64_t AVMAheadPartOfFrameByteBudget(uint64_t share);
// The part kept for frames already shown, so that stepping back needs no decoding (the rest).
uint64_t AVMRecentlyShownPartOfFrameByteBudget(uint64_t share);

} // namespace pellix
