/*
 * Overrides the title, distributedId and install location; the other answers, applicationId "0000"
 * among them, stay those of the base class.
 */
#include "util/identity/PellixApplication.h"

namespace pellix {

PellixApplication& PellixApplication::sharedInstance()
{
    static PellixApplication instance;
    return instance;
}

std::string PellixApplication::applicationTitle() const
{
    return "Pellix";
}

std::string PellixApplication::distributedId() const
{
    return "PellixServer";
}

std::string PellixApplication::defaultLocation() const
{
    return "/Applications/Pellix.app";
}

} // namespace pellix
