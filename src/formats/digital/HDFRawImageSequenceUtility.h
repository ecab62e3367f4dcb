// Still-image sequences kept as one folder of frames (JPEG, PNG, TIFF): a folder of more than 90
// entries of which at least nine tenths and at least 90 share one picture extension is one clip.
// An optional sidecar "<folder>.XML" inside the folder gives the rate and start timecode; the
// first frame gives the size and the poster. The DPX, ARRIRAW and CinemaDNG utilities derive
// from it and replace the listing.
#pragma once

#include "base/Size.h"
#include "formats/HDFDecoderUtility.h"
#include "formats/HDFStartTimecodeText.h"
#include "formats/HDFUtility.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class HDFRawImageSequenceUtility : public HDFUtility, public HDFDecoderUtility {
public:
    using GroupsByLetters = std::map<std::string, std::map<std::string, HDFURL>>;

    HDFRawImageSequenceUtility();

    static std::shared_ptr<HDFRawImageSequenceUtility> sharedInstance();

    // Picture sequences and every utility derived from them are frame folders.
    bool readsFrameFolders() const override { return true; }

    // --- the frames ---
    // The sequence detection: the frame paths of the qualifying group, in natural name order;
    // nothing when the folder holds no sequence. Subclasses list their own frames here (their
    // listings honour the limit and answer an empty list rather than nothing).
    virtual std::optional<std::vector<HDFURL>>
    orderedRawImageSequenceFilesAtURL(const HDFURL& url, uint64_t limitSequenceToNumberOfImageFrames) const;
    std::optional<std::vector<HDFURL>> orderedRawImageSequenceFilesAtURL(const HDFURL& url) const;
    // One path a frame in playing order; empty when there is no sequence.
    std::vector<HDFURL> orderedRawImageSequenceURLsAtURL(const HDFURL& url) const;
    // "JPEG", "JPG", "PNG", "TIF", "TIFF".
    virtual std::vector<std::string> validImageFilesExtensions() const;
    std::string rawImageFileExtension() const;
    // Names filed by their letters, then by their digits (nothing when the URL is not a folder).
    std::optional<GroupsByLetters>
    rawImageSequenceGroupsAtDirectoryURL(const HDFURL& url,
                                         const std::vector<std::string>& imageFilesExtensions) const;
    // Entries whose name holds "<folder>_" with one of the extensions.
    std::vector<HDFURL>
    orderedRawImageSequenceFileURLsAtURL(const HDFURL& url, const std::vector<std::string>& extensions) const;
    std::vector<std::string> orderedRawImageSequenceFilesAtURL(const HDFURL& url,
                                                               const std::string& extension,
                                                               uint64_t maximumFramesDesired) const;

    // --- probes ---
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    bool fileAtURLHasVideoTrack(const HDFURL& url) const override;
    bool fileAtURLHasAudioTrack(const HDFURL& url) const override;
    std::optional<HDFTrackDecodingInformation>
    trackDecodingInformationForMediaVolumeAtURL(const HDFURL& url) const override;

    // --- sidecar ---
    HDFURL metadataFileCorrespondingToVideoFile(const HDFURL& url) const override;
    std::optional<HDFURL> metadataFilePathForVideoFile(const HDFURL& folder) const;
    // From the sidecar's "<input_rate>" (else "<project_rate>"); 0 without one, and 0 with a log
    // line for a rate the code cannot hold (below 0.5 or from 4095.5 frames per second up).
    AVMVideoFrameRate videoFrameRateForFileAtURL(const HDFURL& url) const override;
    // From the sidecar's "<start_tc>" at the sidecar's rate; the invalid word without one or when
    // its text is no proper timecode.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;

    // --- metadata and poster ---
    // The base entries, the first frame's "Dimensions" (plain sequences only), and the sidecar's
    // "Frame Rate" and start timecode when it has them.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // The first frame, scaled down (Lanczos) to the maximum width when wider.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;

protected:
    HDFNodeType nodeTypeOfItemAtURL(const HDFURL& url) const;
    // Whether this object is a plain image-sequence utility, not one of the derived kinds.
    virtual bool isPlainImageSequenceUtility() const { return true; }
    std::shared_ptr<AVMImage> firstFrameImage(const HDFURL& url) const;
    // The first picture's size; nothing when it cannot be read.
    std::optional<Size> firstFrameSize(const HDFURL& url) const;
    // The start timecode of the sidecar's "<start_tc>" text, trimmed, at the rate; nothing
    // without a sidecar or element, or (with a log line) for text that is no timecode there.
    std::optional<HDFStartTimecodeText::StartTimecode> sidecarStartTimecode(const HDFURL& url,
                                                                            AVMVideoFrameRate rate) const;
};

} // namespace pellix
