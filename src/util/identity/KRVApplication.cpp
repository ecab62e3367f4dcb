/*
 * Supplies the default identity of an application and derives its services link and temporary
 * folder from it. The derivations call the virtual answers, so a subclass that overrides a title
 * or distributedId also changes the folder name or bus key. servicesConnectionKey hashes
 * distributedId, busNameFor turns the hash into a bus name, and SessionBusLookup finds the owner.
 * establishServicesConnection stores that owner as the conduit, which conduitMutex_ guards.
 */
#include "util/identity/KRVApplication.h"

#include "base/Log.h"
#include "util/format/KRVConversionUtility.h"
#include "util/fs/DeepListing.h"
#include "util/fs/KRVFileSystemUtility.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"
#include "util/identity/BusName.h"
#include "util/identity/SessionBusLookup.h"

#include <fmt/format.h>
#include <md5.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace pellix {

namespace fs = std::filesystem;

namespace {

std::string homeFolder()
{
    // An unset or empty HOME falls through to the password database; when that has no entry
    // either, the result is empty.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}

} // namespace

KRVApplication& KRVApplication::sharedInstance()
{
    static KRVApplication instance;
    return instance;
}

std::string KRVApplication::applicationTitle() const
{
    return "Korvane Application";
}

std::string KRVApplication::currentExecutableTitle() const
{
    return applicationTitle();
}

std::string KRVApplication::applicationId() const
{
    return "0000";
}

std::string KRVApplication::distributedId() const
{
    std::string id = fmt::format("{}_{}", applicationTitle(), applicationId());
    // remove moves the kept characters forward and erase cuts off the rest, so the id holds no
    // spaces even when the title does.
    id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
    return id;
}

std::string KRVApplication::bundleId() const
{
    return {};
}

std::string KRVApplication::defaultLocation() const
{
    return fmt::format("/Applications/{}", applicationTitle());
}

std::string KRVApplication::homepage() const
{
    return "https://www.korvane.com";
}

std::string KRVApplication::downloadFilePath() const
{
    return {};
}

std::string KRVApplication::preferencesDefaultPathKey() const
{
    return fmt::format("KRVDefaultPathTo{}", applicationTitle());
}

std::optional<std::string> KRVApplication::servicesConnectionKey() const
{
    const std::string id = distributedId();
    // An empty id has no key, and servicesBusOwner then reports no owner without asking the bus.
    if (id.empty())
        return std::nullopt;
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8_t*>(id.data()), id.size());
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    return KRVConversionUtility::dataToString(digest);
}

std::optional<std::string> KRVApplication::servicesBusOwner() const
{
    std::optional<std::string> key = servicesConnectionKey();
    return key ? SessionBusLookup::nameOwner(busNameFor(*key)) : std::nullopt;
}

std::optional<std::string> KRVApplication::servicesConduit() const
{
    std::lock_guard lock(conduitMutex_);
    return servicesConduit_;
}

void KRVApplication::establishServicesConnection()
{
    // The lookup runs before the lock is taken, so threads reading the conduit do not wait for the
    // bus. A failed lookup stores nullopt and so drops an earlier conduit.
    std::optional<std::string> owner = servicesBusOwner();
    std::lock_guard lock(conduitMutex_);
    servicesConduit_ = std::move(owner);
}

bool KRVApplication::distributedServicesCanBeReached() const
{
    return servicesBusOwner().has_value();
}

bool KRVApplication::isConnectedToDistributedServices()
{
    std::optional<std::string> conduit = servicesConduit();
    if (!conduit)
        return false;
    // A services application that reconnects gets a new unique name, so a stored ":1.42" no longer
    // equals the present owner, and having no owner differs as well.
    if (servicesBusOwner() == conduit)
        return true;
    std::lock_guard lock(conduitMutex_);
    // The mutex was free during the lookup, so another thread may have stored a new conduit; only
    // the one that was tested is forgotten.
    if (servicesConduit_ == conduit)
        servicesConduit_.reset();
    return false;
}

std::string KRVApplication::tempDirectory() const
{
    const std::string name = fmt::format("{}{}-{}", applicationTitle(), applicationId(),
                                         PosixPathText::lastPathComponent(homeFolder()));
    std::error_code ec;
    const fs::path systemTemporary = fs::temp_directory_path(ec);
    // Without a usable system temporary folder the path falls back to "/tmp".
    return PosixPathText::join(ec ? "/tmp" : systemTemporary.string(), name);
}

std::string KRVApplication::uniqueTempSubDirectory() const
{
    const std::string candidate = fmt::format("{}/Sub{}", tempDirectory(), randomNumber() % 100000);
    // The draw may repeat one made earlier, so the candidate still goes through the uniqueness
    // step.
    return KRVFileSystemUtility().uniqueFileSystemPathForPath(candidate);
}

uint32_t KRVApplication::randomNumber() const
{
    // Each thread seeds and keeps its own generator, so draws need no lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

void KRVApplication::createTempDirectory() const
{
    const std::string folder = tempDirectory();
    // Whatever holds the name, even a dangling link, ends the call without an attempt to create.
    if (PathStatus::occupied(folder))
        return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        logf("Cannot create the temporary folder {}: {}", folder, ec.message());
}

void KRVApplication::clearTempDirectory() const
{
    const std::string folder = tempDirectory();
    if (!PathStatus::exists(folder))
        return;
    std::error_code ec;
    for (const std::string& name : DeepListing::names(folder, ec)) {
        std::error_code removal;
        // remove_all does not count a missing path as an error, so a name that went with its
        // parent folder is not logged. A failed removal is logged and the loop goes on.
        fs::remove_all(PosixPathText::join(folder, name), removal);
        if (removal)
            logf("Cannot remove {} from the temporary folder: {}", name, removal.message());
    }
}

void KRVApplication::configureTempDirectory() const
{
    // On a first run the clearing returns at once and the folder is then created; later the folder
    // is emptied and creation finds it in place.
    clearTempDirectory();
    createTempDirectory();
}

} // namespace pellix
