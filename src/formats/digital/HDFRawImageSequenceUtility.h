// Still-image sequences kept as one folder of frames, decoded frame by frame. Recognition comes
// later; until then it claims no folder and finds no video track.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/HDFDecoderUtility.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pellix {

class HDFRawImageSequenceUtility : public HDFUtility, public HDFDecoderUtility {
public:
    HDFRawImageSequenceUtility();
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(const HDFURL& url, uint64_t maximumImageWidth,
                                                                          HDFPosterHandler handler) const override;
    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    std::optional<HDFTrackDecodingInformation> trackDecodingInformationForMediaVolumeAtURL(
        const HDFURL& url) const override;

    static std::shared_ptr<HDFRawImageSequenceUtility> sharedInstance();
};

} // namespace pellix
