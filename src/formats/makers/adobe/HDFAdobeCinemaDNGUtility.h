// CinemaDNG frame folders (".dng" frames). The first frame gives the size and the poster; the
// ".wav" files in the folder are the sound.
#pragma once

#include "formats/HDFExternalAudioUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFAdobeCinemaDNGUtility : public HDFMakerUtility<HDFAdobeCinemaDNGUtility, maker::kAdobeCinemaDNG,
                                                        HDFRawImageSequenceUtility, HDFExternalAudioUtility> {
public:
    using HDFRawImageSequenceUtility::orderedRawImageSequenceFilesAtURL;
    // The folder's ".dng" frames (any case), at most limit; two of them make a clip.
    std::optional<std::vector<HDFURL>> orderedRawImageSequenceFilesAtURL(const HDFURL& url,
                                                                         uint64_t limit) const override;
    // Only "DNG" frames make a CinemaDNG clip: a folder of other pictures is a plain sequence.
    std::vector<std::string> validImageFilesExtensions() const override { return {"DNG"}; }
    // The inherited entries and the first frame's developed size.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // A claimed folder whose first DNG frame reads.
    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    // A video track and at least one sound file.
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    // The clip folder's ".wav" files.
    std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const override;
    // The first frame decoded whole; else the platform utility's poster of it.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;

protected:
    bool isPlainImageSequenceUtility() const override { return false; }
};

} // namespace pellix
