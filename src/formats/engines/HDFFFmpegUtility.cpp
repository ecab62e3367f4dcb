/*
 * Sorts a file into playable video, audio or neither by opening it with an FFMFileProbe, and tells
 * whether it has a video or an audio track. Video is tested first, and text art does not count as
 * video, so such a file can still pass as audio. Each question opens its own probe and closes it
 * before a handler is called, which happens before the method returns. The object also keeps a
 * serial queue that can be exchanged under a mutex.
 */
#include "formats/engines/HDFFFmpegUtility.h"

#include "formats/HDFSharedInstance.h"
#include "readers/ReaderFamily.h"
#include "readers/ffmpeg/FFMFileProbe.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pellix {

namespace {

// FFmpeg shows text files (".nfo", ".asc", ".ans" and other text art) as pictures of their
// characters: no clip's video.
bool showsText(const AVStream* stream)
{
    // A stream without parameters counts as having no codec, and so not as text.
    switch (stream->codecpar ? stream->codecpar->codec_id : AV_CODEC_ID_NONE) {
    case AV_CODEC_ID_ANSI:
    case AV_CODEC_ID_BINTEXT:
    case AV_CODEC_ID_XBIN:
    case AV_CODEC_ID_IDF:
        return true;
    default:
        return false;
    }
}

bool hasVideo(const FFMFileProbe& probe)
{
    // Only the first video stream is judged: if it shows text, later ones are not tried.
    const AVStream* stream = probe.ok() ? probe.firstVideoStream() : nullptr;
    return stream && !showsText(stream);
}

} // namespace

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
    return hasVideo(FFMFileProbe(url, false));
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
        // One probe answers both questions, and the block closes it before the handler runs.
        FFMFileProbe probe(url, false);
        if (hasVideo(probe))
            nodeType = kHDFNodeTypePlayableVideoFile;
        else if (probe.ok() && probe.firstAudioStream())
            nodeType = kHDFNodeTypeAudioFile;
    }
    if (handler)
        handler(nodeType);
}

std::shared_ptr<SerialQueue> HDFFFmpegUtility::metadataQueue() const
{
    // The caller gets its own shared pointer, so the queue stays alive for it even if
    // setMetadataQueue replaces it meanwhile.
    std::lock_guard lock(queueMutex_);
    return metadataQueue_;
}

void HDFFFmpegUtility::setMetadataQueue(std::shared_ptr<SerialQueue> queue)
{
    std::lock_guard lock(queueMutex_);
    // Only the pointer changes: work already given to the earlier queue is not moved to the new
    // one.
    metadataQueue_ = std::move(queue);
}

} // namespace pellix
