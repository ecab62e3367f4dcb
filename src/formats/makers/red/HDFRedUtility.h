// RED R3D clips and their spans, read through the RED decoder. Recognition comes later; until
// then it claims no file and finds no track.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/HDFDecoderUtility.h"

#include <memory>

namespace pellix {

class HDFRedUtility : public HDFUtility, public HDFDecoderUtility {
public:
    HDFRedUtility();

    static std::shared_ptr<HDFRedUtility> sharedInstance();
};

} // namespace pellix
