// What an operation that may fail reports to: a callable taking its ErrorStatus, or one taking a
// bool (true when it succeeded), so callers that only need the yes or no keep it. Empty when
// made from nothing; calling an empty one does nothing.
#pragma once

#include "base/ErrorStatus.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace pellix {

class StatusCompletion {
public:
    StatusCompletion() = default;
    StatusCompletion(std::nullptr_t) {}

    template <class F>
    requires(!std::same_as<std::decay_t<F>, StatusCompletion> &&
             std::invocable<std::decay_t<F>&, const ErrorStatus&>) StatusCompletion(F&& f)
        : call_(std::forward<F>(f))
    {
    }

    template <class F>
    requires(!std::same_as<std::decay_t<F>, StatusCompletion> &&
             !std::invocable<std::decay_t<F>&, const ErrorStatus&> && std::invocable<std::decay_t<F>&, bool>)
            StatusCompletion(F&& f)
    {
        std::function<void(bool)> yesOrNo(std::forward<F>(f));
        if (yesOrNo) {
            call_ = [yesOrNo = std::move(yesOrNo)](const ErrorStatus& status) { yesOrNo(status.ok()); };
        }
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    void operator()(const ErrorStatus& status) const
    {
        if (call_) {
            call_(status);
        }
    }

private:
    std::function<void(const ErrorStatus&)> call_;
};

} // namespace pellix
