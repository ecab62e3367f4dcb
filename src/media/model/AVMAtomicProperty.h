// A value read and written whole from any thread: the stand-in for an atomic property whose
// type is too large (or not trivially copyable) for std::atomic.
#pragma once

#include <mutex>
#include <utility>

namespace pellix {

template <class T>
class AVMAtomicProperty {
public:
    AVMAtomicProperty() = default;
    explicit AVMAtomicProperty(T value) : value_(std::move(value)) {}
    AVMAtomicProperty(const AVMAtomicProperty&) = delete;
    AVMAtomicProperty& operator=(const AVMAtomicProperty&) = delete;

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace pellix
