#include "media/audio/AVMAudioFormatServices.h"

namespace pellix {

int32_t AVMAudioFormatServices::getPropertyInfo(uint32_t property, const void*, size_t, size_t& size) const
{
    size = 0;
    return property == kAudioFormatProperty_EncodeFormatIDs ? 0 : kAudioFormatUnsupportedPropertyError;
}

int32_t AVMAudioFormatServices::getProperty(uint32_t property, const void*, size_t, size_t& size, void*) const
{
    size = 0;
    return property == kAudioFormatProperty_EncodeFormatIDs ? 0 : kAudioFormatUnsupportedPropertyError;
}

const AVMAudioFormatServices& AVMAudioFormatServices::system()
{
    static const AVMAudioFormatServices services;
    return services;
}

} // namespace pellix
