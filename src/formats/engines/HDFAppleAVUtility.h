// The probe of the platform media framework, which on this system is the project's own player
// over FFmpeg: it claims the QuickTime/ISO family of movie files (playable video, or audio the
// platform reads), describes them (picture, rates, audio tracks, the timecode track's start
// timecode), lists per-track decoding information and makes posters.
#pragma once

#include "formats/HDFDecoderUtility.h"
#include "formats/engines/HDFPlaybackEngineUtility.h"

#include <memory>

namespace pellix {

class FFMFileProbe;

class HDFAppleAVUtility : public HDFPlaybackEngineUtility, public HDFDecoderUtility {
public:
    HDFAppleAVUtility();

    // Only movies of the QuickTime/ISO family count as having tracks.
    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    // One dictionary per track in file order; empty when the file is not such a movie.
    std::optional<HDFTrackDecodingInformation>
    trackDecodingInformationForMediaVolumeAtURL(const HDFURL& url) const override;
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // 9 when the first video track has a sample description, else 0 (audio is then not
    // considered); 2 when there is no video but the first audio track decodes; 0 otherwise.
    HDFNodeType nodeTypeOfFileAtURL(const HDFURL& url) const override;
    // The same decision, handed to the handler before returning.
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The handler gets whether the first audio track decodes.
    void determineIfFileAtURLHasAudio(const HDFURL& url, HDFBoolHandler handler) const override;
    // The metadata's "Start Timecode" at its "Frame Rate"; kInvalidBCDTimecode unless both hold values.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // The first frame, decoded as the FFmpeg utility's poster is; an empty image when there is none.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;
    bool pathSeemsToBeQuickTimeCompliant(const std::string& path) const;

    static std::shared_ptr<HDFAppleAVUtility> utility();
    static std::shared_ptr<HDFAppleAVUtility> sharedInstance();
    // {"PixelFormatType": 32, "IOSurfaceProperties": {}}.
    static Dictionary defaultVideoReaderOutputSettings();

private:
    static HDFNodeType nodeTypeOfMovie(const FFMFileProbe& probe);
};

} // namespace pellix
