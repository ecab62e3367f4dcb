// RED clips: R3D files the RED decoder loads, their metadata read through the decode queue's clip
// questions, a poster from the first frame, and the clip's spans and the magazine's R3D files
// (clip folders ".RDC" inside a magazine folder ".RDM").
#pragma once

#include "formats/HDFDecoderUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFRedUtility : public HDFMakerUtility<HDFRedUtility, maker::kRed, HDFUtility, HDFDecoderUtility> {
public:
    // 1 for an existing file named "...R3D" (any case) that the decoder loads, else 0; at once.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The file-system entries, "Total Frames" and "Frame Count" (both the clip's length), "Frame Rate", "Duration", "Start Timecode",
    // "Encoded Start Timecode", "Dimensions", "Manufacturer" and "Additional Metadata" (its UUID).
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // The first frame at its decoded size; null when the clip cannot be decoded.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;
    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    std::optional<HDFTrackDecodingInformation>
    trackDecodingInformationForMediaVolumeAtURL(const HDFURL&) const override
    {
        return std::nullopt;
    }
    // Every R3D file of the magazine, clip folder by clip folder; empty for fewer than two.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // The magazine's files that share the clip's name before its span number; empty for fewer than two.
    std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
