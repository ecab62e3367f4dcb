// Conversions between the forms of SMPTE timecode: text HH:MM:SS:FF, the packed BCD word, a
// frame number counted from 00:00:00:00; plus elapsed-time text and global-clock offsets.
// Drop-frame codes skip labels at every minute not a multiple of ten, in every conversion.
#pragma once

#include "media/timecode/AVMBCDTimecode.h"
#include "media/timecode/CVSMPTETime.h"
#include "media/time/AVMVideoFrameRate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellix {

class AVMTimeCode {
public:
    AVMTimeCode() = delete;

    // Text: exactly HH:MM:SS:FF or HH:MM:SS;FF with digits elsewhere.
    static bool textualTimecodeHasProperForm(std::string_view text);
    // Fields from "H:M:S[:F]" or "H:M:S;F"; with fewer than three ":" parts nothing is written.
    static void breakTextualTimecodeIntoComponents(std::string_view text, uint64_t& hours, uint64_t& minutes,
                                                   uint64_t& seconds, uint64_t& frames);
    static void textualTimecodeBrokenIntoComponents(std::string_view text, uint64_t& hours, uint64_t& minutes,
                                                    uint64_t& seconds, uint64_t& frames);
    static AVMBCDTimecode bcdTimecodeFromTextualTimecode(std::string_view text);
    static AVMBCDTimecode bcdTimecodeFromTextualTimecodeVideoFrameRate(std::string_view text,
                                                                       AVMVideoFrameRate rate);
    static CVSMPTETime smpteTimecodeStructureFromTextualTimecode(std::string_view text, bool& isDropFrame);

    // Word -> text; ";" before the frames for a drop-frame rate. The invalid word has no text ("").
    static std::string textualTimecodeFromBCDTimecode(AVMBCDTimecode word);
    static std::string textualTimecodeFromBCDTimecodeVideoFrameRate(AVMBCDTimecode word,
                                                                    AVMVideoFrameRate rate);
    static std::string textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(AVMBCDTimecode word,
                                                                                 AVMVideoFrameRate rate,
                                                                                 bool includeFrames);
    // Elapsed time HH:MM:SS.ss, rounded to hundredths; negative or NaN counts as 0.
    static std::string textualTimeRepresentationFromTimeStamp(double seconds);

    static void decodeBCDTimecode(AVMBCDTimecode word, uint64_t& hours, uint64_t& minutes, uint64_t& seconds,
                                  uint64_t& frames);
    static AVMBCDTimecode bcdTimecodeFromHours(uint64_t hours, uint64_t minutes, uint64_t seconds,
                                               uint64_t frames);

    // Frame number (from 00:00:00:00) <-> word at the rate's whole frames per second.
    static uint64_t timecodeFrameNumberForBCDTimecode(AVMBCDTimecode word, AVMVideoFrameRate rate);
    // kInvalidBCDTimecode for a rate without whole frames per second.
    static AVMBCDTimecode bcdTimecodeFromVideoFrameNumberVideoFrameRate(uint64_t frameNumber,
                                                                        AVMVideoFrameRate rate);
    // With halfStepFrameValue the frames label is halved: two frames share each label.
    static AVMBCDTimecode bcdTimecodeFromVideoFrameNumberVideoFrameRateHalfStepFrameValue(
            uint64_t frameNumber, AVMVideoFrameRate rate, bool halfStepFrameValue);

    // "44;33:22:11" from "11:22:33;44": the four two-digit groups reversed; nullopt unless
    // exactly eight characters remain without separators.
    static std::optional<std::string> reverseTimecodeString(std::string_view text);
    static std::string removeFramesFromTextualTimecode(std::string_view text);

    // Frames at the rate counted in units of the global 1/600 s clock (rounded up, so that the
    // same rate gives the frame back when rounding down).
    static uint64_t globalFrameOffsetForTimecodeFrames(uint64_t frames, AVMVideoFrameRate rate);
    static uint64_t globalFrameOffsetForBcdTimecode(AVMBCDTimecode word, AVMVideoFrameRate rate);
    // Frames of the global clock back to frames at the rate (rounded down).
    static uint64_t timecodeFramesForGlobalFrameOffset(uint64_t offset, AVMVideoFrameRate rate);

    static AVMBCDTimecode bcdTimecodeByAddingNumberOfFramesToBCDTimecode(uint64_t count, AVMBCDTimecode word,
                                                                         AVMVideoFrameRate rate);
    static AVMBCDTimecode
    bcdTimecodeByAddingNumberOfFramesToTimecodeWithVideoFrameRate(uint64_t count, AVMVideoFrameRate rate,
                                                                  uint64_t hours, uint64_t minutes,
                                                                  uint64_t seconds, uint64_t frames);
    static AVMBCDTimecode bcdTimecodeByAddingNumberOfHours(uint64_t hours, uint64_t minutes, uint64_t seconds,
                                                           uint64_t frames, AVMBCDTimecode word,
                                                           AVMVideoFrameRate rate);
};

} // namespace pellix
