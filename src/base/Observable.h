// An observable property: every set notifies the observers (also when the value is unchanged),
// on the setter's thread, without holding a lock.
#pragma once

#include "base/ObserverList.h"
#include "base/Subscription.h"

#include <functional>
#include <mutex>
#include <utility>

namespace pellix {

template <class T>
class Observable {
public:
    explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T v)
    {
        {
            std::lock_guard lock(mutex_);
            value_ = v;
        }
        observers_.forEach([&v](const auto& fn) { fn(v); });
    }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> fn)
    {
        return observers_.add(std::move(fn));
    }

private:
    mutable std::mutex mutex_;
    T value_;
    ObserverList<std::function<void(const T&)>> observers_;
};

} // namespace pellix
