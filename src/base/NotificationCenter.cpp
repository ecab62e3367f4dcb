/*
 * Delivers a notification by walking one observer list and matching name and object for each
 * entry, so the cost of a post grows with all observers, whatever their name.
 */
#include "base/NotificationCenter.h"

namespace pellix {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: other threads may still post while the process exits.
    static NotificationCenter& center = *new NotificationCenter;
    return center;
}

Subscription NotificationCenter::addObserver(std::string name, const void* object,
                                             std::function<void(const Notification&)> fn)
{
    // An empty function is not added, so post() can call fn without a check.
    if (!fn)
        return {};
    return observers_.add(Observer{std::move(name), object, std::move(fn)});
}

void NotificationCenter::post(const std::string& name, const void* object, Dictionary userInfo)
{
    const Notification notification{name, object, std::move(userInfo)};
    observers_.forEach([&](const Observer& observer) {
        if (observer.name != name)
            return;
        // Objects are compared by address only. An observer of one object does not hear posts made
        // with a null object.
        if (observer.object && observer.object != object)
            return;
        observer.fn(notification);
    });
}

} // namespace pellix
