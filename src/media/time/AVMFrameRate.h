// Class operations on AVMVideoFrameRate codes: conversion to and from exact rates, bit tests
// and edits, half-step codes, and the catalogue of well-defined broadcast rates.
#pragma once

#include "base/Dictionary.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMVideoFrameRate.h"
#include "media/time/CMTime.h"

#include <cstdint>
#include <vector>

namespace pellix {

class AVMFrameRate {
public:
    AVMFrameRate() = delete;

    // {(code & 0xFFF) × 1000, 1000, 1001 when the NTSC bit is set, else 1000}; the drop-frame
    // bit is not consulted.
    static AVMFramesPerSeconds fpsForVideoFrameRate(AVMVideoFrameRate code);
    // CMTimeMake((code & 0xFFF) × 1000, 1001 for NTSC else 1000).
    static CMTime framesPerSecondsForFrameRate(AVMVideoFrameRate code);
    static CMTime nonNTSCFramesPerSecondsForFrameRate(AVMVideoFrameRate code);
    // r = rate rounded: {r × 1000, 1000, 1001 when the rate is not whole, else 1000}.
    // Negative or NaN rates count as 0.
    static AVMFramesPerSeconds fpsForFloatingPointFrameRate(double rate);
    static AVMVideoFrameRate videoFrameRateFromFloatingPointRate(double rate);
    // The progressive code of an exact rate (PAL/SECAM bits for 25, NTSC bits when the nominal
    // rate has a fraction in its thousandths). A zero realSeconds or nominalSeconds gives 0.
    static AVMVideoFrameRate progressiveVideoFrameRateFromFramesPerSeconds(AVMFramesPerSeconds fps);
    // Normalises a rate to thousandths ({24, 1, 1} -> {24000, 1000, 1000}); a zero realSeconds
    // returns the rate unchanged.
    static AVMFramesPerSeconds scaleFramesPerSecondsToThousandsOfSecondsPerFrame(AVMFramesPerSeconds fps);
    static AVMVideoFrameRate genericVideoFrameRateWithFramesPerSecond(uint64_t framesPerSecond,
                                                                      uint64_t frameRateOptions);
    // Whole-rate field halved, half-step bit set, every other bit kept.
    static AVMVideoFrameRate halfStepVideoFrameRateForFrame(AVMVideoFrameRate code);
    // Only the half-step bit set or cleared.
    static AVMVideoFrameRate modifiedHalfStepVideoFrameRateForFrame(AVMVideoFrameRate code, bool halfStep);

    static bool isNTSC(AVMVideoFrameRate code);
    static bool isDropframe(AVMVideoFrameRate code);
    static bool isPAL(AVMVideoFrameRate code);
    static bool isSecam(AVMVideoFrameRate code);
    static bool isProgressiveFrameRate(AVMVideoFrameRate code);
    static bool isInterlacedFrameRate(AVMVideoFrameRate code);
    static bool isHalfStep(AVMVideoFrameRate code);
    // A frames value (not a code): 25 or 25000.
    static bool framesValueIsPal(uint64_t frames);
    // Half-step bit set, or a progressive 48, 50 or 60 fps code (NTSC forms included).
    static bool isPlaybackHalfStepByDefault(AVMVideoFrameRate code);

    // In-place bit edits; a null pointer is ignored.
    static void turnOnBitIndicator(uint64_t bits, AVMVideoFrameRate* code);
    static void turnOffBitIndicator(uint64_t bits, AVMVideoFrameRate* code);

    // The 18 well-defined broadcast codes, in tie-break order.
    static const std::vector<AVMVideoFrameRate>& wellDefinedFrameRates();
    // The class keeps no registry.
    static const Dictionary* frameRateRegistry();
    // The well-defined code closest to frames ÷ perSeconds (1: both kinds; 1000: non-NTSC only;
    // 1001: NTSC only; others: see the source), or 0 when none qualifies. A tolerance of
    // 2^63 - 1 accepts any deviation; perSeconds 0 gives 0.
    static AVMVideoFrameRate closestWellDefinedFrameRateForFrames(uint64_t frames, uint64_t perSeconds,
                                                                  uint64_t deviationTolerance);
    // "Frames", "Real Seconds", "Nominal Seconds" (numbers) and the flags "Drop Frame", "NTSC",
    // "PAL", "SECAM", "Progressive", "Interlaced", "Half Step" of a code.
    static Dictionary detailsForVideoFrameRate(AVMVideoFrameRate code);
};

} // namespace pellix
