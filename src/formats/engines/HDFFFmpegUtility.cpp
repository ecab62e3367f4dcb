#include "formats/engines/HDFFFmpegUtility.h"

#include "formats/HDFSharedInstance.h"
#include "readers/ReaderFamily.h"
#include "readers/ffmpeg/FFMFileProbe.h"

namespace pellix {

HDFFFmpegUtility::HDFFFmpegUtility() : metadataQueue_(SerialQueue::make("metadata queue"))
{
    setIdentity(ReaderFamilyRecogniser::kFFmpeg, "Video", 2, 0, 0);
}

std::shared_ptr<HDFFFmpegUtility> HDFFFmpegUtility::sharedInstance()
{
    return hdfSharedInstance<HDFFFmpegUtility>();
}

bool HDFFFmpegUtility::fileAtURLHasVideoTrack(const HDFURL& url) const
{
    FFMFileProbe probe(url, false);
    return probe.ok() && probe.firstVideoStream();
}

bool HDFFFmpegUtility::fileAtURLHasAudioTrack(const HDFURL& url) const
{
    FFMFileProbe probe(url, false);
    return probe.ok() && probe.firstAudioStream();
}

void HDFFFmpegUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                              HDFNodeTypeHandler handler) const
{
    discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
}

void HDFFFmpegUtility::determineIfFileAtURLHasAudio(const HDFURL& url, HDFBoolHandler handler) const
{
    const bool hasAudio = fileAtURLHasAudioTrack(url);
    if (handler)
        handler(hasAudio);
}

void HDFFFmpegUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    HDFNodeType nodeType = kHDFNodeTypeNone;
    {
        FFMFileProbe probe(url, false);
        if (probe.ok() && probe.firstVideoStream())
            nodeType = kHDFNodeTypePlayableVideoFile;
        else if (probe.ok() && probe.firstAudioStream())
            nodeType = kHDFNodeTypeAudioFile;
    }
    if (handler)
        handler(nodeType);
}

std::shared_ptr<SerialQueue> HDFFFmpegUtility::metadataQueue() const
{
    std::lock_guard lock(queueMutex_);
    return metadataQueue_;
}

void HDFFFmpegUtility::setMetadataQueue(std::shared_ptr<SerialQueue> queue)
{
    std::lock_guard lock(queueMutex_);
    metadataQueue_ = std::move(queue);
}

} // namespace pellix
