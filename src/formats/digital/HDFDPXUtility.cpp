/*
 * Adapts the shared image-sequence behaviour to DPX folders by handing the frame search to
 * HDFImageSequenceListing, which matches file names against the folder's own name.
 */
#include "formats/digital/HDFDPXUtility.h"

#include "formats/HDFSharedInstance.h"
#include "formats/digital/HDFImageSequenceListing.h"
#include "readers/ReaderFamily.h"

namespace pellix {

HDFDPXUtility::HDFDPXUtility()
{
    setIdentity(ReaderFamilyRecogniser::kDPX, "DPX", 0, 0, 32);
}

std::shared_ptr<HDFDPXUtility> HDFDPXUtility::sharedInstance()
{
    return hdfSharedInstance<HDFDPXUtility>();
}

// A folder without frames gives an optional that holds an empty vector, not nullopt.
std::optional<std::vector<HDFURL>> HDFDPXUtility::orderedRawImageSequenceFilesAtURL(const HDFURL& url,
                                                                                    uint64_t limit) const
{
    return HDFImageSequenceListing::dpxFrames(url, limit);
}

std::vector<std::string> HDFDPXUtility::validImageFilesExtensions() const
{
    return {"DPX"};
}

} // namespace pellix
