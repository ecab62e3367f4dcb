// ARRIRAW frame folders (".ari" frames). Metadata and the rate come from the first frame's header,
// the poster from a proxy decode of it, and the sound from the ".wav" files in the folder and in a
// "wav" folder beside it.
#pragma once

#include "formats/HDFExternalAudioUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFARRIRawUtility : public HDFMakerUtility<HDFARRIRawUtility, maker::kARRIRaw,
                                                 HDFRawImageSequenceUtility, HDFExternalAudioUtility> {
public:
    using HDFRawImageSequenceUtility::orderedRawImageSequenceFilesAtURL;
    // The folder's ".ari" frames (any case), at most limit; two of them make a clip.
    std::optional<std::vector<HDFURL>> orderedRawImageSequenceFilesAtURL(const HDFURL& url,
                                                                         uint64_t limit) const override;
    // Only "ARI" frames make an ARRIRAW clip: a folder of other pictures is a plain sequence.
    std::vector<std::string> validImageFilesExtensions() const override { return {"ARI"}; }
    // From the first frame's header: media file, rate, duration, dimensions, start timecode,
    // drop frame, and every other header entry under "Additional Metadata"; the rate (and
    // duration) and start timecode the header does not give come from the folder's sidecar.
    // Empty without frames or when the first frame is not ARRIRAW.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // The first frame decoded at the default proxy settings; null without one.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;
    // The clip folder's ".wav" files, then those of the folder "wav" beside it.
    std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const override;

protected:
    bool isPlainImageSequenceUtility() const override { return false; }

private:
    void addSidecarRateAndStart(Dictionary& metadata, const HDFURL& folder, size_t frameCount) const;
};

} // namespace pellix
