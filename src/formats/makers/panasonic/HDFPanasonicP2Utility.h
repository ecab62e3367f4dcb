// Panasonic P2 cards: MXF video essence in CONTENTS/VIDEO, one MXF file per audio channel in
// CONTENTS/AUDIO, clip XML, icons and proxies beside them.
#pragma once

#include "formats/HDFExternalAudioUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFPanasonicP2Utility : public HDFMakerUtility<HDFPanasonicP2Utility, maker::kPanasonicP2, HDFUtility,
                                                     HDFExternalAudioUtility> {
public:
    // Channels a clip's audio files are looked for: 00 to 15.
    static constexpr int kAudioChannels = 16;

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The clip's channel files in CONTENTS/AUDIO (name + two-digit channel + ".MXF"), in channel
    // order; empty for an empty URL or a clip without them.
    std::vector<HDFURL> audioURLsForP2VideoFileURL(const HDFURL& url) const;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The MXF dictionary with "External Audio URLs" and "Dimensions" fitted to the clip XML's aspect ratio.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const override;
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // The smallest multiple of the aspect ratio w:h that covers the size; the size itself when
    // the ratio or the size is not positive.
    static Size sizeFittedToAspectRatio(Size size, int64_t w, int64_t h);
};

} // namespace pellix
