// The outcome of an operation that can fail for a reason worth reporting: a kind of outcome and a
// human-readable detail. Cheap to copy; converts to true only when the operation succeeded.
#pragma once

#include <string>
#include <string_view>

namespace pellix {

class ErrorStatus {
public:
    enum class Outcome {
        ok,
        cancelled,        // superseded or abandoned before it finished
        invalidArgument,  // the request itself was unusable (missing URL, empty list...)
        cannotOpen,       // the file or device could not be opened or read
        unsupportedMedia, // opened, but nothing in it can be played
        internalError,    // a step that should not fail did
        busy,             // nothing was started: no capacity now, asking again later may succeed
    };

    ErrorStatus() = default;
    ErrorStatus(Outcome outcome, std::string details = {});

    static ErrorStatus success() { return {}; }

    Outcome outcome() const { return outcome_; }
    const std::string& details() const { return details_; }
    bool ok() const { return outcome_ == Outcome::ok; }
    explicit operator bool() const { return ok(); }

    // "ok", or the outcome's name followed by ": details" when there are details.
    std::string description() const;

    friend bool operator==(const ErrorStatus&, const ErrorStatus&) = default;

private:
    Outcome outcome_ = Outcome::ok;
    std::string details_;
};

// The stable lower-case name of an outcome ("ok", "cancelled", "invalid argument"...).
std::string_view outcomeName(ErrorStatus::Outcome outcome);

} // namespace pellix
