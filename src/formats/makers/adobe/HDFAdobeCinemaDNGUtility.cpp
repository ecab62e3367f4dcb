#include "formats/makers/adobe/HDFAdobeCinemaDNGUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/makers/HDFRawFrameFolder.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBDecodeQueue.h"

namespace pellix {

Dictionary
HDFAdobeCinemaDNGUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                         const std::vector<std::string>& keysToLoad) const
{
    Dictionary metadata = HDFRawImageSequenceUtility::metadataDictionaryForFileAtURL(url, keysToLoad);
    auto volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url, 1);
    if (volume && !volume->dngFrameURLs().empty()) {
        if (auto size = ADBDecodeQueue::decodeQueue()->frameSizeForDNGFrameAtURL(
                    volume->dngFrameURLs().front())) {
            metadata.set(kHDFMediaMetadataDimensions, *size);
        }
    }
    return metadata;
}

bool HDFAdobeCinemaDNGUtility::fileAtURLHasVideoTrack(const HDFURL& url) const
{
    const auto frames = HDFRawFrameFolder::framesWithExtension(url, "DNG", 1);
    return !frames.empty() && ADBDecodeQueue::frameURLCanBeRead(frames.front());
}

bool HDFAdobeCinemaDNGUtility::fileAtURLHasAudioTrack(const HDFURL& url) const
{
    return fileAtURLHasVideoTrack(url) && !associatedExternalAudioURLsForVideoFileAtURL(url).empty();
}

std::vector<HDFURL>
HDFAdobeCinemaDNGUtility::associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const
{
    return HDFRawFrameFolder::soundFiles(url, false);
}

void HDFAdobeCinemaDNGUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const
{
    auto volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url, 1);
    if (volume && !volume->dngFrameURLs().empty()) {
        if (auto image =
                    ADBDecodeQueue::decodeQueue()->imageForDNGFrameAtURL(volume->dngFrameURLs().front())) {
            handler(image);
            return;
        }
    }
    const auto frames = HDFRawFrameFolder::framesWithExtension(url, "DNG", 1);
    if (frames.empty()) {
        handler(nullptr);
        return;
    }
    HDFAppleAVUtility::sharedInstance()->asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            frames.front(), maximumImageWidth, std::move(handler));
}

} // namespace pellix
