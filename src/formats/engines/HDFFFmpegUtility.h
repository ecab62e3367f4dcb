// Recognises and describes any file FFmpeg's demuxers open: playable video or audio-only (a
// text file FFmpeg shows as a picture of its characters is neither), the clip's metadata (picture, rates, codecs, duration, per-stream audio), per-stream decoding
// information, and posters decoded through the FFmpeg reader. Probes run on the caller's thread.
#pragma once

#include "base/SerialQueue.h"
#include "formats/HDFDecoderUtility.h"
#include "formats/engines/HDFPlaybackEngineUtility.h"

#include <memory>

namespace pellix {

class HDFFFmpegUtility : public HDFPlaybackEngineUtility, public HDFDecoderUtility {
public:
    HDFFFmpegUtility();

    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    std::optional<HDFTrackDecodingInformation>
    trackDecodingInformationForMediaVolumeAtURL(const HDFURL& url) const override;
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void determineIfFileAtURLHasAudio(const HDFURL& url, HDFBoolHandler handler) const override;
    // 9 for a file with a moving-picture stream, 2 for audio only, 0 otherwise; the handler is
    // called before returning.
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The first decoded frame of the first video stream, halved (Lanczos) until it is no wider
    // than the maximum width (a frame that cannot be scaled comes as decoded); the handler gets
    // null when there is none. Runs on the reader's queues.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;

    std::shared_ptr<SerialQueue> metadataQueue() const;
    void setMetadataQueue(std::shared_ptr<SerialQueue> queue);

    static std::shared_ptr<HDFFFmpegUtility> sharedInstance();

private:
    mutable std::mutex queueMutex_;
    std::shared_ptr<SerialQueue> metadataQueue_;
};

} // namespace pellix
