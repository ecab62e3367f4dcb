// What a utility whose clips keep their audio in separate files answers: those files (none by default).
#pragma once

#include "formats/HDFUtility.h"

#include <vector>

namespace pellix {

class HDFExternalAudioUtility {
public:
    virtual ~HDFExternalAudioUtility() = default;

    virtual std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const;
};

} // namespace pellix
