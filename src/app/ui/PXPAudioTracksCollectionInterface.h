// One row of the audio-tracks window's track list: the track's number and label, whether any
// of its channels is audible, and its channel rows in channel order.
#pragma once

#include "app/ui/PXPAudioChannelInterface.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pellix {

struct PXPAudioTracksCollectionInterface {
    // The largest signed value: no track.
    uint64_t trackNumber = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    std::string name = "Track";
    bool enabled = true;
    std::vector<std::shared_ptr<PXPAudioChannelInterface>> audioChannelInterfaces;
};

} // namespace pellix
