/*
 * Builds the readable text of a status from the outcome's fixed name and any details, so
 * cannotOpen with "a.mov" reads "cannot open: a.mov".
 */
#include "base/ErrorStatus.h"

#include <utility>

namespace pellix {

ErrorStatus::ErrorStatus(Outcome outcome, std::string details)
    : outcome_(outcome), details_(std::move(details))
{
}

std::string ErrorStatus::description() const
{
    std::string text(outcomeName(outcome_));
    if (!details_.empty()) {
        text += ": ";
        text += details_;
    }
    return text;
}

std::string_view outcomeName(ErrorStatus::Outcome outcome)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new one. The return after the switch serves values outside the enum.
    switch (outcome) {
    case ErrorStatus::Outcome::ok:
        return "ok";
    case ErrorStatus::Outcome::cancelled:
        return "cancelled";
    case ErrorStatus::Outcome::invalidArgument:
        return "invalid argument";
    case ErrorStatus::Outcome::cannotOpen:
        return "cannot open";
    case ErrorStatus::Outcome::unsupportedMedia:
        return "unsupported media";
    case ErrorStatus::Outcome::internalError:
        return "internal error";
    case ErrorStatus::Outcome::busy:
        return "busy";
    }
    return "unknown";
}

} // namespace pellix
