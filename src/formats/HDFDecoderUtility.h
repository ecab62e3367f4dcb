// What a utility that decodes whole files or folders itself answers: posters, track tests and
// per-track decoding information.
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
        asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(url, uint64_t(INT64_MAX), std::move(handler));
    }
    virtual void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(const HDFURL& url,
                                                                                  uint64_t maximumImageWidth,
                                                                                  HDFPosterHandler handler) const = 0;
    virtual bool fileAtURLHasVideoTrack(const HDFURL& url) const = 0;
    virtual bool fileAtURLHasAudioTrack(const HDFURL& url) const = 0;
    // Empty when the item cannot be opened.
    virtual std::optional<HDFTrackDecodingInformation> trackDecodingInformationForMediaVolumeAtURL(
        const HDFURL& url) const = 0;
};

} // namespace pellix
