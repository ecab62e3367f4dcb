// The lock of a state struct that an owner keeps behind one mutex ("fields protected by lock"),
// with reads and writes of single fields under it; work on several fields takes `mutex` itself.
#pragma once

#include "base/Mutex.h"

#include <utility>

namespace pellix {

template <class Derived>
struct LockedFields {
    mutable Mutex mutex;

    // A copy of one field, read under the lock.
    template <class T>
    T read(T Derived::*field) const EXCLUDES(mutex)
    {
        MutexLock lock(mutex);
        return static_cast<const Derived&>(*this).*field;
    }
    // One field replaced under the lock.
    template <class T, class V>
    void write(T Derived::*field, V&& value) EXCLUDES(mutex)
    {
        MutexLock lock(mutex);
        static_cast<Derived&>(*this).*field = std::forward<V>(value);
    }
};

} // namespace pellix
