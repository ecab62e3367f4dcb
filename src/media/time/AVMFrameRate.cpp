/*
 * Works on frame rates packed into one integer, with whole frames per second in the low bits and
 * flags above them. A rate given as a double or a fraction is rounded to a whole rate, and its
 * fractional part survives as the NTSC flag or as 1001 in nominalSeconds. Going back, the whole
 * rate is multiplied by 1000 and the flag picks the divisor. The methods are static and share a
 * constant table of well-defined codes, which closestWellDefinedFrameRateForFrames searches for
 * the nearest match.
 */
#include "media/time/AVMFrameRate.h"

#include "media/time/AVMWideArithmetic.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace pellix {

namespace {

// The tolerance value that switches the deviation check off in
// closestWellDefinedFrameRateForFrames.
constexpr uint64_t kNoTolerance = 0x7FFFFFFFFFFFFFFFull;

uint64_t wholeRate(AVMVideoFrameRate code)
{
    return code & kAVMFrameRateWholeRateMask;
}

uint64_t thousandths(uint64_t whole)
{
    uint64_t product = 0;
    // The builtin returns true on overflow and leaves a wrapped product behind, so a huge rate
    // becomes the largest 64-bit value instead of a small wrong one.
    return __builtin_mul_overflow(whole, uint64_t{1000}, &product) ? wide::kMax64 : product;
}

// The best code of one kind (NTSC or not) and its signed deviation.
struct Candidate {
    AVMVideoFrameRate code = 0;
    long double deviation = 0;
    bool found = false;

    // Compares magnitudes but stores the signed deviation. The strict < keeps the earlier code on
    // a tie, which is why the table's order matters. Without found, the initial deviation of 0
    // would beat every code offered.
    void offer(AVMVideoFrameRate c, long double d)
    {
        if (!found || std::fabs(d) < std::fabs(deviation)) {
            code = c;
            deviation = d;
            found = true;
        }
    }
};

} // namespace

AVMFramesPerSeconds AVMFrameRate::fpsForVideoFrameRate(AVMVideoFrameRate code)
{
    return {wholeRate(code) * 1000, 1000, isNTSC(code) ? 1001u : 1000u};
}

CMTime AVMFrameRate::framesPerSecondsForFrameRate(AVMVideoFrameRate code)
{
    return CMTimeMake(static_cast<int64_t>(wholeRate(code) * 1000), isNTSC(code) ? 1001 : 1000);
}

// Ignores the NTSC flag: an NTSC 30 code gives 30000/1000 here but 30000/1001 from
// framesPerSecondsForFrameRate.
CMTime AVMFrameRate::nonNTSCFramesPerSecondsForFrameRate(AVMVideoFrameRate code)
{
    return CMTimeMake(static_cast<int64_t>(wholeRate(code) * 1000), 1000);
}

AVMFramesPerSeconds AVMFrameRate::fpsForFloatingPointFrameRate(double rate)
{
    const double rounded = std::round(rate);
    // The fraction is kept only as the choice of 1001, not as its amount: 29.97 and 29.5 both give
    // {30000, 1000, 1001}, since std::round takes halves away from zero.
    return {thousandths(wide::toUnsigned(rounded)), 1000, rate != rounded ? 1001u : 1000u};
}

AVMVideoFrameRate AVMFrameRate::videoFrameRateFromFloatingPointRate(double rate)
{
    // A fractional rate is passed on with a nominal 1001, which makes the callee set the NTSC
    // bits. For 29.97 the frames are about 29970: over 1000 they round to 30, and over 1001 they
    // give about 29940 thousandths, which is not a multiple of 1000.
    const bool whole = rate == std::round(rate);
    return progressiveVideoFrameRateFromFramesPerSeconds(
            {wide::toUnsigned(rate * 1000.0), 1000, whole ? 1000u : 1001u});
}

AVMVideoFrameRate AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(AVMFramesPerSeconds fps)
{
    if (fps.realSeconds == 0 || fps.nominalSeconds == 0)
        return 0;
    const uint64_t whole = wide::toUnsigned(
            std::round(static_cast<double>(fps.frames) / static_cast<double>(fps.realSeconds)));
    AVMVideoFrameRate bits = framesValueIsPal(whole)
                                     ? kAVMFrameRateProgressive | kAVMFrameRateSECAM | kAVMFrameRatePAL
                                     : kAVMFrameRateProgressive;
    // The whole rate comes from realSeconds and the NTSC test from nominalSeconds. {30000, 1000,
    // 1001} gives 30 and 29970 thousandths; the remainder 970 sets the NTSC bits. With a nominal
    // 1000 the remainder is 0 and they stay clear.
    const uint64_t nominalThousandths = wide::toUnsigned(static_cast<double>(fps.frames) /
                                                         static_cast<double>(fps.nominalSeconds) * 1000.0);
    if (nominalThousandths % 1000 != 0)
        bits |= kAVMFrameRateNTSC | kAVMFrameRateNTSCNonDrop;
    return whole | bits;
}

AVMFramesPerSeconds AVMFrameRate::scaleFramesPerSecondsToThousandsOfSecondsPerFrame(AVMFramesPerSeconds fps)
{
    if (fps.realSeconds == 0)
        return fps;
    // Small denominators are rebuilt from the rounded rate, and the incoming nominalSeconds is
    // replaced: {2997, 100, 100} is 29.97, so it becomes {30000, 1000, 1001}.
    if (fps.realSeconds == 1 || fps.realSeconds < 1000) {
        const double rate = static_cast<double>(fps.frames) / static_cast<double>(fps.realSeconds);
        const double rounded = std::round(rate);
        return {thousandths(wide::toUnsigned(rounded)), 1000, rate != rounded ? 1001u : 1000u};
    }
    if (fps.nominalSeconds <= 1001)
        return fps;
    // Divides out a common multiple so that nominalSeconds ends at 1000 or 1001: {60000, 2000,
    // 2002} has k = 2 and gives {30000, 1000, 1001}. A nominal value that is a multiple of neither
    // leaves k at 1 and the rate unchanged.
    uint64_t k = 1;
    if (fps.nominalSeconds % 1000 == 0)
        k = fps.nominalSeconds / 1000;
    else if (fps.nominalSeconds % 1001 == 0)
        k = fps.nominalSeconds / 1001;
    return {fps.frames / k, fps.realSeconds / k, fps.nominalSeconds / k};
}

AVMVideoFrameRate AVMFrameRate::genericVideoFrameRateWithFramesPerSecond(uint64_t framesPerSecond,
                                                                         uint64_t frameRateOptions)
{
    // Nothing is masked or shifted, so framesPerSecond must fit the whole-rate field and
    // frameRateOptions must stay clear of it.
    return framesPerSecond | frameRateOptions;
}

AVMVideoFrameRate AVMFrameRate::halfStepVideoFrameRateForFrame(AVMVideoFrameRate code)
{
    // The shift drops the odd frame, so 60 becomes 30 but 25 becomes 12. Applying this twice
    // halves the rate twice; modifiedHalfStepVideoFrameRateForFrame leaves the rate alone.
    return (code & ~kAVMFrameRateWholeRateMask) | (wholeRate(code) >> 1) | kAVMFrameRateHalfStep;
}

AVMVideoFrameRate AVMFrameRate::modifiedHalfStepVideoFrameRateForFrame(AVMVideoFrameRate code, bool halfStep)
{
    return halfStep ? (code | kAVMFrameRateHalfStep) : (code & ~kAVMFrameRateHalfStep);
}

bool AVMFrameRate::isNTSC(AVMVideoFrameRate code)
{
    return (code & kAVMFrameRateNTSC) != 0;
}
bool AVMFrameRate::isDropframe(AVMVideoFrameRate code)
{
    return (code & kAVMFrameRateDropFrame) != 0;
}
bool AVMFrameRate::isPAL(AVMVideoFrameRate code)
{
    // Either of the two PAL bits counts.
    return (code & (kAVMFrameRatePAL | kAVMFrameRatePALAlternate)) != 0;
}
bool AVMFrameRate::isSecam(AVMVideoFrameRate code)
{
    return (code & kAVMFrameRateSECAM) != 0;
}
bool AVMFrameRate::isProgressiveFrameRate(AVMVideoFrameRate code)
{
    return (code & kAVMFrameRateProgressive) != 0;
}
bool AVMFrameRate::isInterlacedFrameRate(AVMVideoFrameRate code)
{
    return (code & kAVMFrameRateInterlaced) != 0;
}
bool AVMFrameRate::isHalfStep(AVMVideoFrameRate code)
{
    return (code & kAVMFrameRateHalfStep) != 0;
}

bool AVMFrameRate::framesValueIsPal(uint64_t frames)
{
    // Accepts both scales in use here, whole frames and thousandths.
    return frames == 25 || frames == 25000;
}

bool AVMFrameRate::isPlaybackHalfStepByDefault(AVMVideoFrameRate code)
{
    if (isHalfStep(code))
        return true;
    if (!isProgressiveFrameRate(code))
        return false;
    // Only frames is compared below, and scaling returns this triple unchanged because realSeconds
    // is 1000 and nominal at most 1001. An NTSC 60 code therefore matches 60000 just as a plain
    // one does.
    const uint64_t nominal = (isDropframe(code) || isNTSC(code)) ? 1001 : 1000;
    const uint64_t frames =
            scaleFramesPerSecondsToThousandsOfSecondsPerFrame({wholeRate(code) * 1000, 1000, nominal}).frames;
    return frames == 48000 || frames == 50000 || frames == 60000;
}

void AVMFrameRate::turnOnBitIndicator(uint64_t bits, AVMVideoFrameRate* code)
{
    if (code != nullptr)
        *code |= bits;
}

void AVMFrameRate::turnOffBitIndicator(uint64_t bits, AVMVideoFrameRate* code)
{
    if (code != nullptr)
        *code &= ~bits;
}

const std::vector<AVMVideoFrameRate>& AVMFrameRate::wellDefinedFrameRates()
{
    // Built once, on the first call, and returned by reference. Of two codes of the same kind with
    // equal whole rates, such as two 25 fps entries, the search returns the one listed first.
    static const std::vector<AVMVideoFrameRate> rates{
            0x40018,  0x45018,  0x70019, 0x4001E, 0x4301E, 0x4501E, 0x140030, 0x140032, 0x14003C,
            0x14303C, 0x14503C, 0x40048, 0x40078, 0x4012C, 0xB0019, 0x8001E,  0x8301E,  0x8501E,
    };
    return rates;
}

const Dictionary* AVMFrameRate::frameRateRegistry()
{
    return nullptr;
}

Dictionary AVMFrameRate::detailsForVideoFrameRate(AVMVideoFrameRate code)
{
    // This conversion also counts the drop-frame bit, so a code with that bit alone shows 1001
    // nominal seconds while its "NTSC" flag is false.
    const AVMFramesPerSeconds fps = AVMFramesPerSecondsMakeWithFrameRate(code);
    return Dictionary{
            {"Frames", Value(fps.frames)},
            {"Real Seconds", Value(fps.realSeconds)},
            {"Nominal Seconds", Value(fps.nominalSeconds)},
            {"Drop Frame", Value(isDropframe(code))},
            {"NTSC", Value(isNTSC(code))},
            {"PAL", Value(isPAL(code))},
            {"SECAM", Value(isSecam(code))},
            {"Progressive", Value(isProgressiveFrameRate(code))},
            {"Interlaced", Value(isInterlacedFrameRate(code))},
            {"Half Step", Value(isHalfStep(code))},
    };
}

// Rates are compared in thousandths. A non-NTSC code deviates by whole×1000 − 1000×r and an
// NTSC code by whole×1000 − 1001×r, r = frames ÷ perSeconds: the three cases the system uses
// (perSeconds 1, 1000 for non-NTSC only, 1001 for NTSC only) and every other divisor alike.
AVMVideoFrameRate AVMFrameRate::closestWellDefinedFrameRateForFrames(uint64_t frames, uint64_t perSeconds,
                                                                     uint64_t deviationTolerance)
{
    if (perSeconds == 0)
        return 0;
    // A divisor of 1000 or 1001 already names the kind of rate, so the other kind is left out;
    // other divisors let both compete.
    const bool wantPlain = perSeconds != 1001;
    const bool wantNTSC = perSeconds != 1000;
    const long double framesL = static_cast<long double>(frames);
    const long double perL = static_cast<long double>(perSeconds);

    Candidate plain;
    Candidate ntsc;
    for (AVMVideoFrameRate code : wellDefinedFrameRates()) {
        const long double ticks = static_cast<long double>(wholeRate(code) * 1000);
        // For 2997 frames per 100 seconds, a plain 30 code deviates by 30000 − 29970 = 30 and an
        // NTSC 30 code by 30000 − 29999.97 = 0.03, so NTSC wins. For 30 per 1 the deviations are 0
        // and -30, and the plain code wins.
        if (isNTSC(code)) {
            if (wantNTSC)
                ntsc.offer(code, ticks - framesL * 1001.0L / perL);
        } else if (wantPlain) {
            plain.offer(code, ticks - framesL * 1000.0L / perL);
        }
    }

    const Candidate* chosen = nullptr;
    // With equal magnitudes the NTSC code is taken, whatever the table's order.
    if (plain.found && ntsc.found)
        chosen = std::fabs(ntsc.deviation) <= std::fabs(plain.deviation) ? &ntsc : &plain;
    else
        chosen = ntsc.found ? &ntsc : plain.found ? &plain : nullptr;
    if (chosen == nullptr)
        return 0;
    // The tolerance is in thousandths of a frame and includes its limit: 500 accepts a code up to
    // half a frame per second away.
    if (deviationTolerance == kNoTolerance ||
        std::fabs(chosen->deviation) <= static_cast<long double>(deviationTolerance))
        return chosen->code;
    return 0;
}

} // namespace pellix
