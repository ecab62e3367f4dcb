// What a utility that decodes whole files or folders itself answers: posters, track tests and
// per-track decoding information. The defaults are those of an item the decoder cannot read.
#pragma once

#include "base/Dictionary.h"
#include "formats/HDFUtility.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMImage;

using HDFPosterHandler = std::function<void(std::shared_ptr<AVMImage>)>;
using HDFTrackDecodingInformation = std::vector<Dictionary>;

class HDFDecoderUtility {
public:
    virtual ~HDFDecoderUtility() = default;

    // The poster at full width.
    void asynchronuslyCreatePosterImageForVideoFileAtURL(const HDFURL& url, HDFPosterHandler handler) const
    {
        asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(url, uint64_t(INT64_MAX),
                                                                         std::move(handler));
    }
    // The handler gets null.
    virtual void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const;
    virtual bool fileAtURLHasVideoTrack(const HDFURL& url) const;
    virtual bool fileAtURLHasAudioTrack(const HDFURL& url) const;
    // Empty when the item cannot be opened.
    virtual std::optional<HDFTrackDecodingInformation>
    trackDecodingInformationForMediaVolumeAtURL(const HDFURL& url) const;
};

} // namespace pellix
