// DPX frame folders: a folder N whose frames are named N_0000001.dpx and so on. Claimed as soon as
// it holds two frames; rate and start timecode come from the sidecar as for other sequences.
#pragma once

#include "formats/digital/HDFRawImageSequenceUtility.h"

#include <memory>

namespace pellix {

class HDFDPXUtility : public HDFRawImageSequenceUtility {
public:
    HDFDPXUtility();

    static std::shared_ptr<HDFDPXUtility> sharedInstance();

    using HDFRawImageSequenceUtility::orderedRawImageSequenceFilesAtURL;
    // The folder's DPX frames, at most limit of them; empty when there are none.
    std::optional<std::vector<HDFURL>> orderedRawImageSequenceFilesAtURL(const HDFURL& url,
                                                                         uint64_t limit) const override;
    // "DPX".
    std::vector<std::string> validImageFilesExtensions() const override;

protected:
    bool isPlainImageSequenceUtility() const override { return false; }
};

} // namespace pellix
