// A clip's start timecode read from text (a sidecar element, a clip header's string): the word
// is given only for a label that exists at the clip's rate, so that damaged text gives no start
// timecode instead of a word whose fields spill into each other.
#pragma once

#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMBCDTimecode.h"
#include "media/timecode/DropFrameCounting.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace pellix {

class HDFStartTimecodeText {
public:
    HDFStartTimecodeText() = delete;

    struct StartTimecode {
        AVMBCDTimecode word = kInvalidBCDTimecode;
        // The label counts drop-frame: the rate has the drop-frame bit, or the text writes ';' or
        // '.' before the frames at a rate that can drop labels (NTSC at 30 or 60 frames a second).
        bool dropFrame = false;
    };

    // "H:M:S:F" with one or two digits a field (three for the frames at a rate above 99 frames
    // a second); ';' or '.' before the frames (a drop-frame label at a rate that drops labels,
    // a plain label at any other); no frames field ("H:M:S") reads as frame 0. Hours below 24,
    // minutes and seconds below 60, frames below the rate's whole frames per second, and no
    // label a drop-frame count skips (00:01:00;00 at 29.97). Rate 0 (not known) takes one to
    // three digits of frames and leaves them unchecked. Any other text gives nothing and one log
    // line naming the file it came from and the text.
    static std::optional<StartTimecode> startTimecode(std::string_view text, AVMVideoFrameRate rate,
                                                      const std::filesystem::path& file);
    // The word of startTimecode, or kInvalidBCDTimecode.
    static AVMBCDTimecode bcdStartTimecode(std::string_view text, AVMVideoFrameRate rate,
                                           const std::filesystem::path& file);
    // The same for a timecode whose fields the caller took apart itself (a card sidecar that
    // writes it in a form of its own): `text` is what the file said, for the log line.
    static AVMBCDTimecode bcdStartTimecode(const TimecodeFields& fields, bool dropFrame,
                                           std::string_view text, AVMVideoFrameRate rate,
                                           const std::filesystem::path& file);
    // Hours below 24, minutes and seconds below 60, frames below the rate (unchecked at rate 0),
    // and, counting drop-frame, no label the count skips.
    static bool fieldsFit(const TimecodeFields& fields, AVMVideoFrameRate rate, bool dropFrame);
};

} // namespace pellix
