// A clip's start timecode read from text (a sidecar element, a clip header's string): the word
// is given only for a proper timecode at the clip's rate, so that damaged text gives no start
// timecode instead of a word whose fields spill into each other.
#pragma once

#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMBCDTimecode.h"
#include "media/timecode/DropFrameCounting.h"

#include <filesystem>
#include <string_view>

namespace pellix {

class HDFStartTimecodeText {
public:
    HDFStartTimecodeText() = delete;

    // The word of "HH:MM:SS:FF", or with ';' or '.' before the frames at a drop-frame rate (one
    // with the drop-frame bit, or NTSC at 30 or 60 frames per second): two digits a field, hours
    // below 24, minutes and seconds below 60, frames below the rate's whole frames per second.
    // Rate 0 (not known) leaves the frames and the separator unchecked. Any other text gives
    // kInvalidBCDTimecode and one log line naming the file it came from and the text.
    static AVMBCDTimecode bcdStartTimecode(std::string_view text, AVMVideoFrameRate rate,
                                           const std::filesystem::path& file);
    // The same for a timecode whose fields the caller took apart itself (a card sidecar that
    // writes it in a form of its own): `text` is what the file said, for the log line.
    static AVMBCDTimecode bcdStartTimecode(const TimecodeFields& fields, std::string_view text,
                                           AVMVideoFrameRate rate, const std::filesystem::path& file);
    // Hours below 24, minutes and seconds below 60, frames below the rate (unchecked at rate 0),
    // drop-frame counting only at a drop-frame rate.
    static bool fieldsFit(const TimecodeFields& fields, AVMVideoFrameRate rate, bool dropFrame);
};

} // namespace pellix
