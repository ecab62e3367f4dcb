// A value shared between threads together with the mutex that guards it: every read and write
// goes through the value's own lock, so no caller takes a lock by hand.
#pragma once

#include <mutex>
#include <utility>

namespace pellix {

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // A copy of the value.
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
    // The old value, replaced by the new one in one step.
    T exchange(T value)
    {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
        return value;
    }
    // Runs `f` with the value under the lock and returns what it returns. `f` must not call out
    // to code that could take this lock again.
    template <class F>
    auto with(F&& f)
    {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }
    template <class F>
    auto with(F&& f) const
    {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(value_));
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace pellix
