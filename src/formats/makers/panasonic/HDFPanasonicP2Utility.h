// Panasonic P2 cards: MXF video essence in CONTENTS/VIDEO with one MXF file per audio channel.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/HDFExternalAudioUtility.h"

#include <memory>

namespace pellix {

class HDFPanasonicP2Utility : public HDFUtility, public HDFExternalAudioUtility {
public:
    HDFPanasonicP2Utility();

    static std::shared_ptr<HDFPanasonicP2Utility> sharedInstance();
};

} // namespace pellix
