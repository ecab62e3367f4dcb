// The time display of the transport panel: the display type of each pop-up entry, the memory
// that formats a frame's text only when the frame number or the display type changed, and the
// per-clip set-up of the time-code manager from the clip's metadata.
#pragma once

#include "base/Dictionary.h"
#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMTimeCodeManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

// The time line of a clip without video: 25 frames per second, progressive.
inline constexpr AVMVideoFrameRate kPXPFrameRateWithoutVideo = 25 | (1u << 18);

struct PXPClipTiming {
    // The player's rate with the drop-frame bit matched to the metadata (NTSC rates only).
    AVMVideoFrameRate videoFrameRate = 0;
    std::shared_ptr<AVMTimeCodeManager> timecodeManager;
};

class PXPTimeDisplay {
public:
    static constexpr uint64_t kEntryCount = 6;

    // Entry 0..5 -> 2, 1, 4, 12, 20, 32; any other entry -> 2.
    static AVMTimeDisplayType displayTypeForIndex(uint64_t index);
    // 1 -> 1, 4 -> 2, 12 -> 3, 20 -> 4, 32 -> 5, any other type -> 0.
    static uint64_t indexForDisplayType(AVMTimeDisplayType type);

    // The text to show for frame n at rate r in type t, or nothing when the same frame was last
    // shown in the same type, or when there is no manager yet (the frame and type are still
    // remembered then).
    std::optional<std::string> textForFrame(uint64_t n, AVMVideoFrameRate r, AVMTimeDisplayType t,
                                            AVMTimeCodeManager* manager);

    // Reads "Total Frames" (the first frame's number; not in RED metadata, where it is the clip's
    // length), "Start Timecode" and "Drop Frame", builds the manager for the clip,
    // and writes the presentation start timecode under "Start Timecode" and, without a colour
    // transformer, "Unknown" under "colorTransformerMoniker".
    static PXPClipTiming prepareClipTiming(Dictionary& metadata, AVMVideoFrameRate playerRate,
                                           bool hasColorTransformer);

private:
    static constexpr uint64_t kNothingShown = 0x7FFFFFFFFFFFFFFFull;
    AVMTimeDisplayType lastType_ = kNothingShown;
    uint64_t lastFrame_ = kNothingShown;
    bool shown_ = false;
};

} // namespace pellix
