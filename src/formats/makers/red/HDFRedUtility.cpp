/*
 * Answers questions about R3D clips by putting them to the decode queue and turning the results
 * into node types, dictionary entries and file lists. Discovery and the track checks rest on the
 * level check. Length, timecode and size enter the metadata only when the queue's values are
 * usable. Volume lists come from walking the magazine's clip folders, and span lists are the
 * volume list filtered by name.
 */
#include "formats/makers/red/HDFRedUtility.h"

#include "formats/HDFCardPaths.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/HDFPosterImage.h"
#include "formats/HDFStartTimecodeText.h"
#include "formats/HDFormat.h"
#include "media/time/AVMFrameRate.h"
#include "readers/red/REDDecodeQueue.h"

#include <limits>

namespace pellix {

namespace {

// The frame count that the metadata code treats as unknown: the largest signed 64-bit value, held
// unsigned to match the type the queue's count is stored in.
constexpr uint64_t kNoFrameCount = uint64_t(std::numeric_limits<int64_t>::max());

bool isR3DFile(const HDFURL& url)
{
    return card::equalsNoCase(url.extension().string(), ".r3d");
}

} // namespace

void HDFRedUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                           HDFNodeTypeHandler handler) const
{
    if (!handler) {
        return;
    }
    // The order matters: the decoder is asked last, so it is not given an empty URL, a missing
    // file or a file with another ending.
    const bool loadable = !url.empty() && itemAtURLExistsAndIsAFile(url) &&
                          card::endsWith(card::upper(url.filename().string()), "R3D") &&
                          REDDecodeQueue::canLoadClipFileAtURL(url);
    handler(loadable ? kHDFNodeTypeRedFile : kHDFNodeTypeNone);
}

void HDFRedUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    // The qualified name bypasses virtual dispatch, so a subclass that overrides the level check
    // must override this method too if discovery is to follow it.
    HDFRedUtility::determineMediaPlaybackLevelOfItemAtURL(url, std::move(handler));
}

bool HDFRedUtility::fileAtURLHasVideoTrack(const HDFURL& url) const
{
    HDFNodeType level = kHDFNodeTypeNone;
    // This call is virtual, unlike the one in discovery. The handler writes to a local by
    // reference, so the level check has to answer before it returns, as this class's own does.
    determineMediaPlaybackLevelOfItemAtURL(url, [&level](HDFNodeType type) { level = type; });
    return HDFormat::nodeTypeConstitutesVideoEssence(level);
}

bool HDFRedUtility::fileAtURLHasAudioTrack(const HDFURL& url) const
{
    return fileAtURLHasVideoTrack(url) && REDDecodeQueue::clipFileAtURLHasAudio(url);
}

Dictionary HDFRedUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                         const std::vector<std::string>&) const
{
    Dictionary metadata = fileSystemMetadataForFileAtURL(url);
    const uint64_t frames = REDDecodeQueue::videoFramesInR3DFileAtURL(url);
    const double rate = REDDecodeQueue::videoFrameRateForR3DFile(url);
    if (frames != kNoFrameCount) {
        // Parents read the clip's length under "Total Frames"; "Frame Count" says the same.
        metadata.set(kHDFMediaMetadataTotalFrames, Value(std::to_string(frames)));
        metadata.set(kHDFMediaMetadataFrameCount, Value(std::to_string(frames)));
        // A zero rate means unknown: the frame counts stay, but rate and duration are left out,
        // which also avoids dividing by zero.
        if (rate != 0) {
            metadata.set(kHDFMediaMetadataFrameRate,
                         Value(uint64_t(AVMFrameRate::videoFrameRateFromFloatingPointRate(rate))));
            // 240 frames at a rate of 24 give 10.0. The quotient is rounded to single precision
            // before it is stored as a double.
            metadata.set(kHDFMediaMetadataDuration, Value(double(float(double(frames) / rate))));
        }
    }
    if (const auto timecode = REDDecodeQueue::textualTimecodeForR3DFileAtURL(url)) {
        // An unknown rate does not stop the timecode; it is still converted, with rate code 0.
        const AVMVideoFrameRate code =
                rate != 0 ? AVMFrameRate::videoFrameRateFromFloatingPointRate(rate) : 0;
        const AVMBCDTimecode start = HDFStartTimecodeText::bcdStartTimecode(*timecode, code, url);
        // The text and its encoded form are stored together or not at all, so text that cannot be
        // converted is not reported either.
        if (start != kInvalidBCDTimecode) {
            metadata.set(kHDFMediaMetadataTextualStartTimecode, Value(*timecode));
            metadata.set(kHDFMediaMetadataEncodedStartTimecode, Value(uint64_t(start)));
        }
    }
    const Size size = REDDecodeQueue::nativeDimensionsForR3DFile(url);
    if (size.width != 0 && size.height != 0) {
        metadata.set(kHDFMediaMetadataDimensions, Value(size));
    }
    metadata.set(kHDFMediaMetadataManufacturer, Value(std::string("RED")));
    Dictionary additional;
    if (const auto uuid = REDDecodeQueue::uuidForR3DFileAtURL(url)) {
        additional.set("UUID", Value(*uuid));
    }
    // Set even without a UUID, in which case the nested dictionary is empty.
    metadata.set(kHDFMediaMetadataAdditionalMetadata, Value(std::move(additional)));
    return metadata;
}

void HDFRedUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const
{
    if (!handler) {
        return;
    }
    const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(url);
    if (!queue) {
        return handler(nullptr);
    }
    // Only index 0 is requested, so the first entry of the result is that frame; an empty result
    // gives a null image.
    queue->asynchronuslyDecodeFramesAtIndexes({0}, [handler,
                                                    maximumImageWidth](REDDecodeQueue::DecodedFrames frames) {
        handler(frames.empty() ? nullptr : HDFScaledPosterImage(frames.begin()->second, maximumImageWidth));
    });
}

std::vector<HDFURL> HDFRedUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    if (!isR3DFile(url)) {
        return {};
    }
    // The magazine is two levels above the file: A001.RDM/A001_C002.RDC/clip.R3D leads to
    // A001.RDM.
    const HDFURL magazine = url.parent_path().parent_path();
    if (!card::containsNoCase(magazine.filename().string(), ".RDM")) {
        return {};
    }
    std::vector<HDFURL> files;
    for (const HDFURL& clipFolder : card::listing(magazine)) {
        if (!card::containsNoCase(clipFolder.filename().string(), ".RDC")) {
            continue;
        }
        // Files keep the order in which the two listings return them; nothing is sorted here.
        for (const HDFURL& file : card::listing(clipFolder)) {
            if (isR3DFile(file)) {
                files.push_back(file);
            }
        }
    }
    return files.size() < 2 ? std::vector<HDFURL>{} : files;
}

std::vector<HDFURL> HDFRedUtility::orderedSpanURLsForVideoFile(const HDFURL& url) const
{
    if (!isR3DFile(url)) {
        return {};
    }
    // The clip's name is every part of the file name but the span number ("A001_C002_0101AB_").
    std::string prefix;
    const std::string name = url.filename().string();
    size_t start = 0;
    while (start <= name.size()) {
        // At the last part find returns npos, which min caps at the name's length; start then
        // moves past the end and stops the loop. For "A001_C002_0101AB_001.R3D" the first three
        // parts are kept and "001.R3D" is dropped.
        const size_t end = std::min(name.find('_', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (!card::containsNoCase(part, ".R3d")) {
            prefix += part + "_";
        }
        start = end + 1;
    }
    std::vector<HDFURL> spans;
    // A name without an underscore, such as "A.R3D", leaves the prefix empty. An empty prefix
    // would match the whole magazine, so no files are searched then.
    for (const HDFURL& file : prefix.empty() ? std::vector<HDFURL>{} : orderedVolumeURLsForVideoFile(url)) {
        if (card::upper(file.filename().string()).rfind(card::upper(prefix), 0) == 0) {
            spans.push_back(file);
        }
    }
    return spans.size() < 2 ? std::vector<HDFURL>{} : spans;
}

} // namespace pellix
