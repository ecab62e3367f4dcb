/*
 * Asks the audio-format service twice, first for the size of the name and then for its text; a
 * failing call, or a size of 0 or from 4096 up, gives no name.
 */
#include "formats/engines/HDFAudioFormatName.h"

#include <algorithm>

namespace pellix {

std::optional<std::string> hdfAudioFormatName(const AudioStreamBasicDescription& description)
{
    const auto& service = AVMAudioFormatServices::system();
    size_t size = 0;
    if (service.getPropertyInfo(kAudioFormatProperty_FormatName, &description, sizeof description, size) !=
                0 ||
        size == 0 || size >= 4096)
        return std::nullopt;
    std::string name(size, '\0');
    if (service.getProperty(kAudioFormatProperty_FormatName, &description, sizeof description, size,
                            name.data()) != 0)
        return std::nullopt;
    // Cuts at the first NUL, or keeps the whole size when there is none, as npos is larger.
    // "Linear PCM, 16 bit" then becomes "Linear PCM".
    name.resize(std::min(size, name.find('\0')));
    name = name.substr(0, name.find(','));
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace pellix
