/*
 * Describes folders of ARRIRAW frames from the header of their first frame. The metadata method
 * lists all frames, reads that header, converts the entries it knows into the clip's own keys,
 * lets the sidecar fill the gaps and passes the remaining header entries on as additional
 * metadata. That order matters: the sidecar step looks at what the header has already set, and the
 * known entries are removed only once they have been read. Posters take a separate, asynchronous
 * path through a proxy decode.
 */
#include "formats/makers/arri/HDFARRIRawUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFImageSequenceListing.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/timecode/AVMTimeCode.h"
#include "readers/arri/ARRCpuDecodeQueue.h"

namespace pellix {

namespace {

// Header entries that get clip keys of their own. A name added here must also join the removal
// list in metadataDictionaryForFileAtURL, or its value is reported a second time under the
// additional metadata.
constexpr const char* kHeaderWidth = "Width";
constexpr const char* kHeaderHeight = "Height";
constexpr const char* kHeaderTimeCode = "TimeCode";
constexpr const char* kHeaderTimeBase = "tcTimebase";
constexpr const char* kHeaderDropFrame = "DropFrameFlag";

// Whole rates (24, 25, 30, 48, 50, 60) are whole; others are NTSC style, as the reader times them.
uint64_t nominalSecondsForTimeBase(uint64_t thousandths)
{
    // 24000 leaves no remainder and gives 1000; 23976 leaves 976 and gives 1001.
    return thousandths % 1000 == 0 ? 1000 : 1001;
}

void setRateAndDuration(Dictionary& metadata, uint64_t thousandths, size_t frameCount)
{
    // A zero rate would make the duration below a division by zero, so neither entry is set and
    // the sidecar may still supply both.
    if (thousandths == 0) {
        return;
    }
    const AVMFramesPerSeconds fps = AVMFramesPerSecondsMakeWithRealAndNominal(
            thousandths, 1000, nominalSecondsForTimeBase(thousandths));
    metadata.set(kHDFMediaMetadataFrameRate,
                 uint64_t(AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(fps)));
    // The time base is in thousandths of a frame per second: 48 frames last 2.0 seconds at 24000
    // and about 2.002 seconds at 23976.
    metadata.set(kHDFMediaMetadataDuration, double(float(frameCount) / (float(thousandths) / 1000.0f)));
}

void setStartTimecode(Dictionary& metadata, uint64_t word, const Dictionary& header)
{
    // One byte per field, hours highest, each taken as a plain binary number: 0x0A1E0F05 is 10
    // hours, 30 minutes, 15 seconds and frame 5. The conversion to BCD comes afterwards.
    const uint64_t hours = (word >> 24) & 0xFF, minutes = (word >> 16) & 0xFF;
    const uint64_t seconds = (word >> 8) & 0xFF, frames = word & 0xFF;
    const AVMBCDTimecode bcd = AVMTimeCode::bcdTimecodeFromHours(hours, minutes, seconds, frames);
    metadata.set(kHDFMediaMetadataEncodedStartTimecode, uint64_t(bcd));
    metadata.set(kHDFMediaMetadataTextualStartTimecode, AVMTimeCode::textualTimecodeFromBCDTimecode(bcd));
    // Set only if the header has the entry, so a missing flag stays distinct from a flag of 0.
    if (header.contains(kHeaderDropFrame)) {
        metadata.set(kHDFMediaMetadataDropFrame, header.unsignedIntegerValue(kHeaderDropFrame));
    }
}

} // namespace

// Must run after the header's values are set: the contains() tests are what give the header
// priority over the sidecar.
void HDFARRIRawUtility::addSidecarRateAndStart(Dictionary& metadata, const HDFURL& folder,
                                               size_t frameCount) const
{
    const AVMVideoFrameRate rate = videoFrameRateForFileAtURL(folder);
    const AVMFramesPerSeconds fps = AVMFramesPerSecondsMakeWithFrameRate(rate);
    // Rate and duration are set together, so a duration from the sidecar never stands beside a
    // rate from the header. The validity test comes before the division by fps.frames.
    if (!metadata.contains(kHDFMediaMetadataFrameRate) && rate != 0 && AVMFramesPerSecondsIsValid(fps)) {
        metadata.set(kHDFMediaMetadataFrameRate, uint64_t(rate));
        // With 24000 frames in 1001 nominal seconds, 48 frames last 48 * 1001 / 24000 = 2.002
        // seconds.
        metadata.set(kHDFMediaMetadataDuration,
                     double(frameCount) * double(fps.nominalSeconds) / double(fps.frames));
    }
    if (!metadata.contains(kHDFMediaMetadataEncodedStartTimecode)) {
        const AVMBCDTimecode start = bcdStartTimecodeForVideoFileAtURL(folder);
        if (start != kInvalidBCDTimecode) {
            metadata.set(kHDFMediaMetadataEncodedStartTimecode, uint64_t(start));
            metadata.set(kHDFMediaMetadataTextualStartTimecode,
                         AVMTimeCode::textualTimecodeFromBCDTimecode(start));
        }
    }
}

std::optional<std::vector<HDFURL>> HDFARRIRawUtility::orderedRawImageSequenceFilesAtURL(const HDFURL& url,
                                                                                        uint64_t limit) const
{
    return HDFImageSequenceListing::framesWithExtension(url, rawImageFileExtension(), limit);
}

// The list of wanted keys is ignored; whatever the header and sidecar give is returned.
Dictionary HDFARRIRawUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                             const std::vector<std::string>&) const
{
    Dictionary metadata;
    // The whole folder is listed because the duration needs the frame count, while the header is
    // read from the first frame alone.
    const auto frames = HDFImageSequenceListing::framesWithExtension(url, rawImageFileExtension(),
                                                                     HDFImageSequenceListing::kNoLimit);
    if (frames.empty()) {
        return metadata;
    }
    Dictionary header = ARRDecodeQueue::metadataForRawVolumeWithSampleFileURL(frames.front());
    if (header.empty()) {
        return metadata;
    }
    // The clip is the folder, so the frame's parent is recorded rather than the frame itself.
    metadata.set(kHDFMediaMetadataFileURL, frames.front().parent_path());
    if (header.contains(kHeaderTimeBase)) {
        setRateAndDuration(metadata, header.unsignedIntegerValue(kHeaderTimeBase), frames.size());
    }
    // Both sides are required; a size with only one of them known is not reported.
    if (header.contains(kHeaderWidth) && header.contains(kHeaderHeight)) {
        metadata.set(kHDFMediaMetadataDimensions,
                     Size{double(header.intValue(kHeaderWidth)), double(header.intValue(kHeaderHeight))});
    }
    if (header.contains(kHeaderTimeCode)) {
        setStartTimecode(metadata, header.unsignedIntegerValue(kHeaderTimeCode), header);
    }
    addSidecarRateAndStart(metadata, frames.front().parent_path(), frames.size());
    // Comes after the last read of these entries, since setStartTimecode still needs the
    // drop-frame flag from the header.
    for (const char* used :
         {kHeaderWidth, kHeaderHeight, kHeaderTimeCode, kHeaderTimeBase, kHeaderDropFrame}) {
        header.remove(used);
    }
    if (!header.empty()) {
        // The header is moved from here, so nothing may read it afterwards.
        metadata.set(kHDFMediaMetadataAdditionalMetadata, std::move(header));
    }
    return metadata;
}

// The maximum width is unused: the proxy settings alone decide the size of the picture.
void HDFARRIRawUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t, HDFPosterHandler handler) const
{
    const auto frames = HDFImageSequenceListing::framesWithExtension(url, rawImageFileExtension(), 1);
    if (frames.empty()) {
        handler(nullptr);
        return;
    }
    // The callback holds a reference to the queue, because the local one goes when this method
    // returns and decoding may still be running.
    auto queue = std::make_shared<ARRCpuDecodeQueue>();
    queue->asynchronuslyDecodeFrameURLs({frames.front()}, ARRDecodeQueue::defaultProxySettings(),
                                        [queue, handler](std::optional<ARRDecodeQueue::Registry> registry) {
                                            // A failed decode and an empty result both reach the
                                            // handler as null, so it is called in either case.
                                            if (!registry || registry->empty()) {
                                                handler(nullptr);
                                                return;
                                            }
                                            // Proxy decoding already makes a small picture; no further scaling here.
                                            handler(registry->begin()->second);
                                        });
}

std::vector<HDFURL> HDFARRIRawUtility::associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const
{
    // True adds the sibling folder: for "/card/CLIP" the files in "/card/wav" follow those in the
    // clip.
    return HDFImageSequenceListing::externalWavURLs(url, true);
}

} // namespace pellix
