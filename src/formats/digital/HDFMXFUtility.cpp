/*
 * Two jobs are done here: deciding whether a file is a playable MXF, and turning items of its
 * header into numbers. The probe looks for the partition key, then asks the Apple utility and, if
 * that finds nothing, the FFmpeg one. The public readers load the lookup windows and pass them to
 * private helpers, which fetch items as text and parse them. A rate must be known before a start
 * timecode, because the file stores a frame number. Failed parses travel as nullopt and end as 0,
 * {0, 0} or the invalid timecode, and the metadata dictionary then leaves those entries out.
 */
#include "formats/digital/HDFMXFUtility.h"

#include "base/RegularFile.h"
#include "base/Value.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/HDFSharedInstance.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "util/format/KRVConversionUtility.h"
#include "util/fs/FileDescriptor.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace pellix {
namespace {

constexpr uint8_t kPartitionKeyPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};

// The playable bit 0x1 also reported as 0x8: 1 -> 9; 2 stays 2.
HDFNodeType withPlayableBit(HDFNodeType level)
{
    return level | ((level << 3) & 8);
}

// Other bytes may come before the key, but all eleven of its own must lie within the bytes read.
// With a full read of 100 bytes the last offset that can match is 89. A file that cannot be opened
// or is empty counts as not MXF.
bool startsWithPartitionKey(const HDFURL& url)
{
    FileDescriptor file(RegularFile::openForReading(url));
    if (file.get() < 0)
        return false;
    uint8_t head[HDFMXFUtility::kHeaderProbeBytes];
    ssize_t got = -1;
    // A signal can interrupt the read before any byte arrives; that is no failure, so the read is
    // repeated.
    do {
        got = ::pread(file.get(), head, sizeof head, 0); // from the start, whatever the position
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    // The span ends at the bytes really read, because the rest of the buffer is uninitialised when
    // the file is shorter than the probe.
    return HDFMXFUtility::byteSequenceLocation(kPartitionKeyPrefix,
                                               std::span<const uint8_t>(head, size_t(got))) != kMXFNotFound;
}

// The whole text must be one unsigned decimal number. Empty text, a sign, a trailing space or a
// value beyond 64 bits gives nullopt, which keeps a failed parse apart from a real 0.
std::optional<uint64_t> unsignedFromText(const std::string& text)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A stored rational, 16 hex digits: numerator then denominator, four bytes each.
std::optional<std::pair<uint64_t, uint64_t>> rationalFromHex(const std::optional<std::string>& hex)
{
    // The length check comes first because both substr calls rely on 16 digits. "0000001900000001"
    // gives 25 and 1. A zero in either half is passed on, so callers must test for it before
    // dividing.
    if (!hex || hex->size() != 16)
        return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<uint64_t> {
        const auto binary = KRVConversionUtility::hexToBinary(digits);
        return binary ? KRVConversionUtility::binaryToNumber(*binary) : std::nullopt;
    };
    const auto numerator = number(std::string_view(*hex).substr(0, 8));
    const auto denominator = number(std::string_view(*hex).substr(8, 8));
    if (!numerator || !denominator)
        return std::nullopt;
    return std::pair{*numerator, *denominator};
}

} // namespace

HDFMXFUtility::HDFMXFUtility()
{
    setIdentity("MXF", "MXF", 0, 0, 8);
}

std::shared_ptr<HDFMXFUtility> HDFMXFUtility::sharedInstance()
{
    return hdfSharedInstance<HDFMXFUtility>();
}

std::string HDFMXFUtility::mxfHeaderBytes()
{
    return std::string(std::begin(kPartitionKeyPrefix), std::end(kPartitionKeyPrefix));
}

void HDFMXFUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                           HDFNodeTypeHandler handler) const
{
    discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
}

// The handler gets a level of 0 at once when the path is no file or lacks the key, so neither
// media probe runs for foreign files. Without a handler nothing is probed.
void HDFMXFUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    if (!itemAtURLExistsAndIsAFile(url) || !startsWithPartitionKey(url)) {
        handler(kHDFNodeTypeNone);
        return;
    }
    // The lambdas hold their own copies of the URL and handler, so they stay valid if a probe
    // answers after this call has returned.
    HDFAppleAVUtility::sharedInstance()->determineMediaPlaybackLevelOfItemAtURL(
            url, [url, handler](HDFNodeType level) {
                // Either bit settles the matter and FFmpeg is not asked. Only a level with neither
                // bit leads to the second probe, whose answer is final, even if it is 0.
                if (level & (0x1 | 0x2)) {
                    handler(withPlayableBit(level));
                    return;
                }
                HDFFFmpegUtility::sharedInstance()->determineMediaPlaybackLevelOfItemAtURL(
                        url, [handler](HDFNodeType ffmpegLevel) { handler(withPlayableBit(ffmpegLevel)); });
            });
}

// For a base of 24 the twin is 24000 / 1001 = 23.976. A stored 24000/1001 matches; a stored 24/1
// is off by 0.024, more than the tolerance of about 0.012, and does not.
bool HDFMXFUtility::editRateIsNTSCTwin(const LookupWindows& file, double thousandths)
{
    auto rate = rationalFromHex(lookUp(file, kMXFMediaMetadataEditUnitsKey, false));
    // A zero in either half makes the index rate as useless as a missing one, so the track's rate
    // is tried under the same test.
    if (!rate || rate->first == 0 || rate->second == 0)
        rate = rationalFromHex(lookUp(file, kMXFMediaMetadataTrackEditRateKey, false));
    if (!rate || rate->first == 0 || rate->second == 0)
        return false;
    const double editRate = double(rate->first) / double(rate->second);
    const double twin = thousandths / 1001.0;
    // The tolerance is half of the one-in-a-thousand gap between a whole rate and its twin, so
    // widening it to the full gap would blur the two. A base of 0 gives a twin of 0, which nothing
    // can be below.
    return std::abs(editRate - twin) < twin * 0.0005;
}

AVMVideoFrameRate HDFMXFUtility::rateCodeFromBase(const std::string& base, bool dropFrame, bool ntsc)
{
    double rate = double(unsignedFromText(base).value_or(0));
    // A base may be in frames or in thousandths of frames per second: 25 becomes 25000, while
    // 25000 stays. Text that is no number counts as 0 and is still below 1000 after scaling.
    if (rate < 1000)
        rate *= 1000;
    if (rate < 1000)
        return 0; // a zero base cannot time anything
    // The divisor carries the NTSC slowdown: base 30 with drop-frame gives 30000/1001, without
    // either flag 30000/1000.
    const auto fps = AVMFramesPerSecondsMake(uint64_t(rate), dropFrame || ntsc ? 1001 : 1000);
    AVMVideoFrameRate code = AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(fps);
    // The ratio alone cannot tell drop-frame from non-drop at 29.97, so the indicator is added to
    // the finished code.
    if (dropFrame)
        AVMFrameRate::turnOnBitIndicator(0x2000, &code);
    return code;
}

AVMVideoFrameRate HDFMXFUtility::videoFrameRateForFileAtURL(const HDFURL& url) const
{
    return videoFrameRateIn(lookupWindowsOf(url.string()));
}

AVMVideoFrameRate HDFMXFUtility::videoFrameRateIn(const LookupWindows& file)
{
    const auto base = lookUp(file, kMXFMediaMetadataRoundedVideoFrameRateKey, true);
    if (!base)
        return 0;
    const auto dropFrame = lookUp(file, kHDFMediaMetadataDropFrame, true);
    // The timecode base is a whole number even for NTSC material: whether the clip runs at the
    // NTSC rate (23.976 or 29.97 non-drop) shows in its edit rate.
    double thousandths = double(unsignedFromText(*base).value_or(0));
    if (thousandths < 1000)
        thousandths *= 1000;
    // A missing drop-frame item counts as non-drop. The edit rate is still compared then, so a 24
    // base with a 24000/1001 edit rate gets the 1001 divisor.
    return rateCodeFromBase(*base, dropFrame && integerFromString(*dropFrame) != 0,
                            editRateIsNTSCTwin(file, thousandths));
}

AVMBCDTimecode HDFMXFUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    return bcdStartTimecodeForVideoFileAtURLExplicitFrameRate(url, 0);
}

AVMBCDTimecode HDFMXFUtility::bcdStartTimecodeForVideoFileAtURLExplicitFrameRate(const HDFURL& url,
                                                                                 AVMVideoFrameRate rate) const
{
    const LookupWindows file = lookupWindowsOf(url.string());
    // A caller's rate wins, and the file's own rate is then not looked up.
    return startTimecodeIn(file, rate != 0 ? rate : videoFrameRateIn(file));
}

// The stored start is a frame number, not a clock text. Frame 90000 at 25 frames per second is one
// hour, 01:00:00:00; at another rate the same number means another time.
AVMBCDTimecode HDFMXFUtility::startTimecodeIn(const LookupWindows& file, AVMVideoFrameRate code)
{
    const auto startText = lookUp(file, kHDFMediaMetadataTextualStartTimecode, true);
    const auto startFrame = startText ? unsignedFromText(*startText) : std::nullopt;
    if (!startFrame)
        return kInvalidBCDTimecode;
    // The low twelve bits hold the whole rate. A code with nothing but flags set has no rate to
    // count frames at.
    if ((code & 0xFFF) == 0)
        return kInvalidBCDTimecode;
    return AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(*startFrame, code);
}

int64_t HDFMXFUtility::durationInEditUnitsForVideoFile(const HDFURL& url) const
{
    return durationInEditUnitsIn(lookupWindowsOf(url.string()));
}

int64_t HDFMXFUtility::durationInEditUnitsIn(const LookupWindows& file)
{
    const auto text = lookUp(file, kHDFMediaMetadataDuration, true);
    const auto duration = text ? unsignedFromText(*text) : std::nullopt;
    // All bits set (-1) means "unknown" in MXF; anything beyond the signed range is not a count.
    return duration && *duration <= uint64_t(INT64_MAX) ? int64_t(*duration) : 0;
}

AVMRatio HDFMXFUtility::editUnitForVideoFile(const HDFURL& url) const
{
    return editUnitIn(lookupWindowsOf(url.string()));
}

AVMRatio HDFMXFUtility::editUnitIn(const LookupWindows& file)
{
    const auto rate = rationalFromHex(lookUp(file, kMXFMediaMetadataEditUnitsKey, false));
    if (!rate)
        return AVMTimeRatioMake(0, 0);
    // The halves are swapped on purpose, to turn units per second into seconds per unit:
    // 24000/1001 becomes {1001, 24000}. A stored numerator of 0 ends up as the denominator, which
    // callers must check.
    return AVMTimeRatioMake(rate->second, rate->first);
}

Dictionary HDFMXFUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                         const std::vector<std::string>& keysToLoad) const
{
    Dictionary metadata = HDFUtility::metadataDictionaryForFileAtURL(url, keysToLoad);
    // Every lookup below searches the same two windows of the file, read once here.
    const LookupWindows file = lookupWindowsOf(url.string());
    // The rate is worked out first and handed on, so that the start timecode is converted at the
    // very rate stored in the dictionary.
    const AVMVideoFrameRate rate = videoFrameRateIn(file);
    const AVMBCDTimecode start = startTimecodeIn(file, rate);
    if (rate != 0) {
        metadata.set(kHDFMediaMetadataFrameRate, uint64_t(rate));
        // An invalid start is left out rather than stored, so that the merge below can take the
        // FFmpeg utility's value.
        if (start != kInvalidBCDTimecode)
            metadata.set(kHDFMediaMetadataTextualStartTimecode,
                         AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(start, rate));
    }
    if (const auto totalFrames = lookUp(file, kHDFMediaMetadataTextualStartTimecode, true))
        metadata.set(kHDFMediaMetadataTotalFrames, *totalFrames);
    // The flag is set only when the file has the item, so a stored false means the file says
    // non-drop, not that it is silent.
    if (const auto dropFrame = lookUp(file, kHDFMediaMetadataDropFrame, true))
        metadata.set(kHDFMediaMetadataDropFrame, integerFromString(*dropFrame) != 0);
    const Dictionary ffmpeg = HDFFFmpegUtility().metadataDictionaryForFileAtURL(url, keysToLoad);
    const AVMRatio editUnit = editUnitIn(file);
    const int64_t editUnits = durationInEditUnitsIn(file);
    // Seconds are the unit times the count: {1, 25} and 250 units give 10.0. The test keeps out
    // the division by zero for an absent rate, and a count of 0, which stands for unknown.
    if (editUnit.denominator != 0 && editUnits > 0)
        metadata.set(kHDFMediaMetadataDuration,
                     double(editUnit.numerator) / double(editUnit.denominator) * double(editUnits));
    // The list order is the priority: the header's values come first and FFmpeg's only fill gaps.
    // Swapping the two would let the probe override the file's own timecode and rate.
    return mergeMetadataDictionariesInListOrderedByPriority({metadata, ffmpeg});
}

} // namespace pellix
