/*
 * Answers audio-format property queries with an empty encoder list until another service is
 * installed, which system() then hands out instead.
 */
#include "media/audio/AVMAudioFormatServices.h"

#include <atomic>

namespace pellix {

int32_t AVMAudioFormatServices::getPropertyInfo(uint32_t property, const void*, size_t, size_t& size) const
{
    size = 0;
    return property == kAudioFormatProperty_EncodeFormatIDs ? 0 : kAudioFormatUnsupportedPropertyError;
}

int32_t AVMAudioFormatServices::getProperty(uint32_t property, const void*, size_t, size_t& size, void*) const
{
    // The encoder list succeeds with size 0, an empty list; other properties fail, also with size
    // 0.
    size = 0;
    return property == kAudioFormatProperty_EncodeFormatIDs ? 0 : kAudioFormatUnsupportedPropertyError;
}

namespace {

std::atomic<const AVMAudioFormatServices*> gInstalled{nullptr};

} // namespace

const AVMAudioFormatServices& AVMAudioFormatServices::system()
{
    static const AVMAudioFormatServices builtIn;
    // Acquire pairs with the release store in installSystem, so a reader that sees the pointer
    // also sees the object as built before the store.
    const AVMAudioFormatServices* installed = gInstalled.load(std::memory_order_acquire);
    return installed ? *installed : builtIn;
}

void AVMAudioFormatServices::installSystem(const AVMAudioFormatServices& services)
{
    gInstalled.store(&services, std::memory_order_release);
}

} // namespace pellix
