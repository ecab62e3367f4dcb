// The lock of a state struct that an owner keeps behind one mutex ("fields protected by lock"),
// with reads and writes of single fields under it; work on several fields takes `mutex` itself.
#pragma once

#include <mutex>
#include <utility>

namespace pellix {

template <class Derived>
struct LockedFields {
    mutable std::mutex mutex;

    // A copy of one field, read under the lock.
    template <class T>
    T read(T Derived::*field) const
    {
        std::lock_guard lock(mutex);
        return static_cast<const Derived&>(*this).*field;
    }
    // One field replaced under the lock.
    template <class T, class V>
    void write(T Derived::*field, V&& value)
    {
        std::lock_guard lock(mutex);
        static_cast<Derived&>(*this).*field = std::forward<V>(value);
    }
};

} // namespace pellix
