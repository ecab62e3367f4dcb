// The name the audio-format service gives a stream description, as the playback engines' probes
// show it: the text before the first ",".
#pragma once

#include "media/audio/AVMAudioFormatServices.h"

#include <optional>
#include <string>

namespace pellix {

// Empty when the service fails or gives no name.
std::optional<std::string> hdfAudioFormatName(const AudioStreamBasicDescription& description);

} // namespace pellix
