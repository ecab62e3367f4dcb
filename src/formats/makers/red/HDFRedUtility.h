// RED R3D clips and their spans, read through the RED decoder. Recognition comes later; until
// then it claims no file and finds no track.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/HDFDecoderUtility.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pellix {

class HDFRedUtility : public HDFUtility, public HDFDecoderUtility {
public:
    HDFRedUtility();
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(const HDFURL& url, uint64_t maximumImageWidth,
                                                                          HDFPosterHandler handler) const override;
    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    std::optional<HDFTrackDecodingInformation> trackDecodingInformationForMediaVolumeAtURL(
        const HDFURL& url) const override;

    static std::shared_ptr<HDFRedUtility> sharedInstance();
};

} // namespace pellix
