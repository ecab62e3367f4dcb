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
// What the half-second bound below leaves a track at least: small pictures keep their seconds, and
// a slow rate keeps a few pictures. Low enough that the half second binds 1080 at 25 frames too:
// what 1080 holds beyond it is resident for nothing.
inline constexpr uint64_t kAVMSmallestPictureBoundBytes = uint64_t(32) << 20;
// A track's share bounded by what its pictures need: half a second of pictures at the track's rate
// (frames per realSeconds), or 32 MiB when that is more, never more than the share. That is about
// 0.375 s ahead of playback, more than UHD at 59.94 gets from the budget (twelve pictures, 0.2 s)
// and plays in real time with, so a smaller picture gains nothing from holding more seconds of it
// than that: the budget binds the large pictures, the half second 1080. Without a rate or a
// picture size the share stands.
uint64_t AVMFrameByteBudgetForPictures(uint64_t share, uint64_t pictureBytes, uint64_t frames,
                                       uint64_t realSeconds);
// The part of a track's share that frames buffered ahead of playback may hold (three quarters).
uint64_t AVMAheadPartOfFrameByteBudget(uint64_t share);
// The part kept for frames already shown, so that stepping back needs no decoding (the rest).
uint64_t AVMRecentlyShownPartOfFrameByteBudget(uint64_t share);

} // namespace pellix
