// What a utility whose clips keep their audio in separate files answers: those files.
#pragma once

#include "formats/HDFUtility.h"

#include <vector>

namespace pellix {

class HDFExternalAudioUtility {
public:
    virtual ~HDFExternalAudioUtility() = default;

    virtual std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const = 0;
};

} // namespace pellix
