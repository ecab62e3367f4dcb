// What a configure call reports to: a callable taking the ErrorStatus of the configuration, or
// one taking a bool (true when it succeeded), so callers that only need the yes or no keep it.
#pragma once

#include "base/ErrorStatus.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace pellix {

class AVPConfigureCompletion {
public:
    AVPConfigureCompletion() = default;
    AVPConfigureCompletion(std::nullptr_t) {}

    template <class F>
    requires(!std::same_as<std::decay_t<F>, AVPConfigureCompletion> &&
             std::invocable<std::decay_t<F>&, const ErrorStatus&>) AVPConfigureCompletion(F&& f)
        : call_(std::forward<F>(f))
    {
    }

    template <class F>
    requires(!std::same_as<std::decay_t<F>, AVPConfigureCompletion> &&
             !std::invocable<std::decay_t<F>&, const ErrorStatus&> && std::invocable<std::decay_t<F>&, bool>)
            AVPConfigureCompletion(F&& f)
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
