/*
 * Checks decoder settings before they are stored and hands out one process-wide decoding backend.
 * The backend lives in a slot built on first use, and shared and setShared touch it only while
 * holding the same mutex.
 */
#include "readers/arri/ARRRawSDK.h"

#include "readers/arri/ARRLibRawBackend.h"

#include <mutex>

namespace pellix {

namespace {

std::mutex& backendMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ARRRawBackend>& backendSlot()
{
    // Never destroyed: frame readers may still decode on their own threads while the process exits.
    static auto& backend = *new std::shared_ptr<ARRRawBackend>(std::make_shared<ARRLibRawBackend>());
    return backend;
}

} // namespace

bool ARRDecoderSettings::setFromFileHeader(const ARRFileHeader& header)
{
    // A header without a picture size is refused before anything is written, so the earlier width
    // and height stay.
    if (header.imageDataInfo.Width == 0 || header.imageDataInfo.Height == 0) {
        return false;
    }
    width = header.imageDataInfo.Width;
    height = header.imageDataInfo.Height;
    return true;
}

bool ARRDecoderSettings::setProxyFactor(int factor)
{
    if (factor != 1 && factor != 2) {
        return false;
    }
    proxyFactor = factor;
    return true;
}

bool ARRDecoderSettings::setISO(int value)
{
    // Both ends are allowed: 50 and 3200 are stored, while 49 returns false and keeps the previous
    // value.
    if (value < 50 || value > 3200) {
        return false;
    }
    iso = value;
    return true;
}

std::shared_ptr<ARRRawBackend> ARRRawBackend::shared()
{
    std::lock_guard lock(backendMutex());
    // The returned copy shares ownership, so a caller can finish with its backend after setShared
    // has replaced it.
    return backendSlot();
}

void ARRRawBackend::setShared(std::shared_ptr<ARRRawBackend> backend)
{
    std::lock_guard lock(backendMutex());
    backendSlot() = backend ? std::move(backend) : std::make_shared<ARRLibRawBackend>();
}

} // namespace pellix
