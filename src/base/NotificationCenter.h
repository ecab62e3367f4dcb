// The notification centre: named notifications posted synchronously on the poster's thread
// to the observers of that name (and of that object, or of any object).
#pragma once

#include "base/Dictionary.h"
#include "base/ObserverList.h"
#include "base/Subscription.h"

#include <functional>
#include <string>

namespace pellix {

struct Notification {
    std::string name;
    const void* object = nullptr;
    Dictionary userInfo;
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // object == nullptr observes the name from any object.
    [[nodiscard]] Subscription addObserver(std::string name, const void* object,
                                           std::function<void(const Notification&)> fn);
    void post(const std::string& name, const void* object, Dictionary userInfo = {});

private:
    struct Observer {
        std::string name;
        const void* object;
        std::function<void(const Notification&)> fn;
    };
    ObserverList<Observer> observers_;
};

} // namespace pellix
