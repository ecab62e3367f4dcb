/*
 * Overrides the identity answers with fixed values, which the inherited methods then use. Changing
 * distributedId moves the bus name looked up for the services application; changing the title or
 * id moves the temporary folder.
 */
#include "util/identity/Pellix2Application.h"

#include <fmt/format.h>

namespace pellix {

Pellix2Application& Pellix2Application::sharedInstance()
{
    // A separate object from the base classes' instances, so it holds its own conduit.
    static Pellix2Application instance;
    return instance;
}

std::string Pellix2Application::applicationTitle() const
{
    return "Pellix2";
}

std::string Pellix2Application::currentExecutableTitle() const
{
    return "Pellix2";
}

std::string Pellix2Application::applicationId() const
{
    return "1121";
}

std::string Pellix2Application::distributedId() const
{
    return "Pellix_2_Server";
}

std::string Pellix2Application::bundleId() const
{
    return "com.korvane.Pellix";
}

std::string Pellix2Application::defaultLocation() const
{
    return "/Applications/Pellix2.app";
}

std::string Pellix2Application::homepage() const
{
    return "https://www.korvane.com/pellix2";
}

std::string Pellix2Application::downloadFilePath() const
{
    return "https://www.korvane.com/downloads/Pellix2.dmg";
}

std::string Pellix2Application::preferencesDefaultPathKey() const
{
    // Built from the executable title, where the inherited version uses the application title.
    return fmt::format("KRVDefaultPathTo{}", currentExecutableTitle());
}

} // namespace pellix
