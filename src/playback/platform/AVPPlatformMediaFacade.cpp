#include "playback/platform/AVPPlatformMediaFacade.h"

#include "playback/platform/AVPNativePlatformMediaFacade.h"

#include <mutex>

namespace pellix {

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<AVPPlatformMediaFacade> facade = std::make_shared<AVPNativePlatformMediaFacade>();
};

Installed& installed()
{
    // Never destroyed: players on other threads may still ask for it while the process exits.
    static Installed& slot = *new Installed;
    return slot;
}

} // namespace

AVPPlatformMediaFacade::~AVPPlatformMediaFacade() = default;

std::shared_ptr<AVPPlatformMediaFacade> AVPPlatformMediaFacade::shared()
{
    std::lock_guard lock(installed().mutex);
    return installed().facade;
}

void AVPPlatformMediaFacade::install(std::shared_ptr<AVPPlatformMediaFacade> facade)
{
    if (!facade) {
        facade = std::make_shared<AVPNativePlatformMediaFacade>();
    }
    std::lock_guard lock(installed().mutex);
    installed().facade = std::move(facade);
}

} // namespace pellix
