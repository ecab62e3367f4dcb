// Names an application of the product line: titles, identifiers, registered names, install
// location, preferences key, a private temporary folder, and the link to the services application.
// Subclasses override the identity answers; the rest works from them.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace pellix {

class KRVApplication {
public:
    KRVApplication() = default;
    virtual ~KRVApplication() = default;
    KRVApplication(const KRVApplication&) = delete;
    KRVApplication& operator=(const KRVApplication&) = delete;

    // The one KRVApplication of the program (each subclass has its own).
    static KRVApplication& sharedInstance();

    virtual std::string applicationTitle() const;
    virtual std::string currentExecutableTitle() const;
    virtual std::string applicationId() const;
    virtual std::string distributedId() const;
    virtual std::string bundleId() const;
    virtual std::string defaultLocation() const;
    virtual std::string homepage() const;
    virtual std::string downloadFilePath() const;
    virtual std::string preferencesDefaultPathKey() const;

    // The MD5 of distributedId as 32 lower-case hex digits; the services application registers
    // on the session bus under busNameFor of it.
    std::optional<std::string> servicesConnectionKey() const;
    // The services application's connection on the bus, nullopt until a link is established.
    std::optional<std::string> servicesConduit() const;
    void establishServicesConnection();
    bool distributedServicesCanBeReached() const;
    // Whether the conduit's connection still owns the services name; forgets a lost conduit.
    bool isConnectedToDistributedServices();

    // <system temporary folder>/<title><id>-<user folder name>.
    std::string tempDirectory() const;
    // tempDirectory/Sub<random below 100000>, made unique; nothing is created.
    std::string uniqueTempSubDirectory() const;
    void createTempDirectory() const;
    // Removes everything inside tempDirectory; the folder stays.
    void clearTempDirectory() const;
    void configureTempDirectory() const;

protected:
    // The random draw behind uniqueTempSubDirectory.
    virtual uint32_t randomNumber() const;

private:
    std::optional<std::string> servicesBusOwner() const;

    mutable std::mutex conduitMutex_;
    std::optional<std::string> servicesConduit_;
};

} // namespace pellix
