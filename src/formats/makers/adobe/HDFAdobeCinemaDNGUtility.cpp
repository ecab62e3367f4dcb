/*
 * Handles folders of DNG frames by combining the inherited image-sequence behaviour with the DNG
 * decoder. The inherited utility decides whether a folder is a clip and supplies the basic
 * metadata; the decoder then confirms that the first frame reads and gives its size and picture.
 * Audio depends on the video test, and the poster falls back to the platform utility when the
 * decoder yields no image.
 */
#include "formats/makers/adobe/HDFAdobeCinemaDNGUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/digital/HDFImageSequenceListing.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBDecodeQueue.h"

namespace pellix {

std::optional<std::vector<HDFURL>>
HDFAdobeCinemaDNGUtility::orderedRawImageSequenceFilesAtURL(const HDFURL& url, uint64_t limit) const
{
    return HDFImageSequenceListing::framesWithExtension(url, rawImageFileExtension(), limit);
}

Dictionary
HDFAdobeCinemaDNGUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                         const std::vector<std::string>& keysToLoad) const
{
    Dictionary metadata = HDFRawImageSequenceUtility::metadataDictionaryForFileAtURL(url, keysToLoad);
    auto volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url, 1);
    if (volume && !volume->dngFrameURLs().empty()) {
        if (auto size = ADBDecodeQueue::decodeQueue()->frameSizeForDNGFrameAtURL(
                    volume->dngFrameURLs().front())) {
            // Written after the inherited entries, so the size the decoder reports is the one set
            // last.
            metadata.set(kHDFMediaMetadataDimensions, *size);
        }
    }
    return metadata;
}

bool HDFAdobeCinemaDNGUtility::fileAtURLHasVideoTrack(const HDFURL& url) const
{
    // The inherited test goes first, so the decoder is asked only about folders already accepted
    // as a clip.
    if (!HDFRawImageSequenceUtility::fileAtURLHasVideoTrack(url)) {
        return false;
    }
    const auto frames = orderedRawImageSequenceFilesAtURL(url, 1);
    return frames && !frames->empty() && ADBDecodeQueue::frameURLCanBeRead(frames->front());
}

bool HDFAdobeCinemaDNGUtility::fileAtURLHasAudioTrack(const HDFURL& url) const
{
    // Sound files alone do not count: a folder with ".wav" files but no readable frames has no
    // audio track.
    return fileAtURLHasVideoTrack(url) && !associatedExternalAudioURLsForVideoFileAtURL(url).empty();
}

std::vector<HDFURL>
HDFAdobeCinemaDNGUtility::associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const
{
    // False leaves out the "wav" folder beside the clip, which the ARRIRAW utility does include.
    return HDFImageSequenceListing::externalWavURLs(url, false);
}

void HDFAdobeCinemaDNGUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const
{
    auto volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url, 1);
    if (volume && !volume->dngFrameURLs().empty()) {
        // This image is handed over at the size the decoder gives; maximumImageWidth matters only
        // in the fallback below.
        if (auto image =
                    ADBDecodeQueue::decodeQueue()->imageForDNGFrameAtURL(volume->dngFrameURLs().front())) {
            handler(image);
            return;
        }
    }
    // Reached when the volume did not open, held no frames or its first frame did not decode. Each
    // path calls or passes on the handler once, with null when the folder has no frame.
    const auto frames = orderedRawImageSequenceFilesAtURL(url, 1);
    if (!frames || frames->empty()) {
        handler(nullptr);
        return;
    }
    HDFAppleAVUtility::sharedInstance()->asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            frames->front(), maximumImageWidth, std::move(handler));
}

} // namespace pellix
