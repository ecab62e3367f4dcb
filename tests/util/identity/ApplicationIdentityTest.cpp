/*
 * Pins the names, paths and keys that the application classes answer, and what they do with the
 * session bus and the temporary folder. A table asks the same questions of the base class, two
 * derived classes and a small subclass made here. Tests that depend on the environment change it
 * through a scoped object before asking the application anything, and the old values come back
 * when the test ends.
 */
#include "util/identity/BusName.h"
#include "util/identity/Pellix2Application.h"

#include "base/Log.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Overrides the title and nothing else, so the table shows which answers follow from it: "My App"
// gives "MyApp_0000", without the space, and "/Applications/My App", with it.
class MyApplication : public KRVApplication {
public:
    std::string applicationTitle() const override { return "My App"; }
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again, since an empty value is not the
        // same as none.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ApplicationIdentity, AnswersEachClassesNames)
{
    const KRVApplication base;
    const PellixApplication first;
    const Pellix2Application second;
    const MyApplication mine;
    const struct {
        // A reference, so the four applications are declared before the table and outlive it.
        const KRVApplication& app;
        const char *title, *executable, *id, *distributed, *location, *preferencesKey;
    } cases[] = {
            {base, "Korvane Application", "Korvane Application", "0000", "KorvaneApplication_0000",
             "/Applications/Korvane Application", "KRVDefaultPathToKorvane Application"},
            {first, "Pellix", "Pellix", "0000", "PellixServer", "/Applications/Pellix.app",
             "KRVDefaultPathToPellix"},
            {second, "Pellix2", "Pellix2", "1121", "Pellix_2_Server", "/Applications/Pellix2.app",
             "KRVDefaultPathToPellix2"},
            {mine, "My App", "My App", "0000", "MyApp_0000", "/Applications/My App",
             "KRVDefaultPathToMy App"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.app.applicationTitle(), c.title);
        EXPECT_EQ(c.app.currentExecutableTitle(), c.executable);
        EXPECT_EQ(c.app.applicationId(), c.id);
        EXPECT_EQ(c.app.distributedId(), c.distributed);
        EXPECT_EQ(c.app.defaultLocation(), c.location);
        EXPECT_EQ(c.app.preferencesDefaultPathKey(), c.preferencesKey);
    }
    EXPECT_EQ(base.bundleId(), "");
    EXPECT_EQ(first.downloadFilePath(), "");
    EXPECT_FALSE(second.bundleId().empty());
    EXPECT_NE(second.homepage(), first.homepage());
}

TEST(ApplicationIdentity, SharedInstancesArePerClass)
{
    EXPECT_EQ(&Pellix2Application::sharedInstance(), &Pellix2Application::sharedInstance());
    EXPECT_EQ(KRVApplication::sharedInstance().distributedId(), "KorvaneApplication_0000");
    EXPECT_EQ(PellixApplication::sharedInstance().distributedId(), "PellixServer");
    EXPECT_EQ(Pellix2Application::sharedInstance().distributedId(), "Pellix_2_Server");
}

TEST(ApplicationIdentity, ServicesKeyIsTheMd5OfTheDistributedId)
{
    EXPECT_EQ(Pellix2Application().servicesConnectionKey(), "468c688699c8ae1bbdae071e518fc6f0");
    EXPECT_EQ(KRVApplication().servicesConnectionKey(), "3d0d080e91effa81f2fc6ba586fa63fe");
}

TEST(ApplicationIdentity, UnreachableServicesLeaveNoConduit)
{
    TempDir dir;
    // The address names a socket in a new, empty folder, so nothing can be listening there.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    Pellix2Application app;
    LogCapture log;
    EXPECT_FALSE(app.distributedServicesCanBeReached());
    // Trying to connect after the failed check must be harmless and leave the conduit empty.
    app.establishServicesConnection();
    EXPECT_FALSE(app.servicesConduit());
    EXPECT_FALSE(app.isConnectedToDistributedServices());
}

TEST(ApplicationIdentity, BusNamesKeepOnlySafeCharacters)
{
    const std::string prefix(kRegisteredBusNamePrefix);
    // Each byte other than a letter, digit or underscore becomes "-" and two hex digits: "." is
    // 0x2e and gives "-2e", and the two UTF-8 bytes of "é" give "-c3-a9". A digit in first place
    // is escaped too, and an empty name becomes a lone "-".
    const struct {
        std::string name;
        std::string label;
    } cases[] = {
            {"Pellix_2_Server", "Pellix_2_Server"},
            {"", "-"},
            {"1abc", "-31abc"},
            {"a.b-c", "a-2eb-2dc"},
            {"\xc3\xa9", "-c3-a9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(busNameFor(c.name), prefix + c.label) << c.name;

    // D-Bus allows at most 255 bytes in a name, so a long one is replaced by "h" and 40 more
    // characters, 41 in all. The names of 300 and 301 characters must still differ.
    const std::string longName(300, 'x');
    const std::string hashed = busNameFor(longName);
    EXPECT_EQ(hashed.size(), prefix.size() + 41);
    EXPECT_EQ(hashed.substr(prefix.size(), 1), "h");
    EXPECT_NE(hashed, busNameFor(std::string(301, 'x')));
    EXPECT_LE(busNameFor(std::string(225, 'y')).size(), 255u);
}

class FixedDrawApplication : public Pellix2Application {
protected:
    // A constant draw makes the subfolder name predictable, 100007 giving "Sub7", and forces a
    // clash on the second request.
    uint32_t randomNumber() const override { return 100007; }
};

TEST(ApplicationIdentity, KeepsAPrivateTemporaryFolder)
{
    TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.path().string());
    ScopedEnv home("HOME", "/home/user");
    const FixedDrawApplication app;
    const std::string folder = app.tempDirectory();
    // The name joins the title "Pellix2", the id "1121" and, after a dash, the last part of HOME.
    EXPECT_EQ(folder, (dir / "Pellix21121-user").string());

    app.clearTempDirectory(); // nothing there yet: nothing happens
    EXPECT_FALSE(fs::exists(folder));
    app.configureTempDirectory();
    EXPECT_TRUE(fs::is_directory(folder));

    // The call only picks a free name and creates nothing. Once the test makes that folder, the
    // same draw has to give "Sub7-2".
    const std::string sub = app.uniqueTempSubDirectory();
    EXPECT_EQ(sub, folder + "/Sub7");
    EXPECT_FALSE(fs::exists(sub));
    fs::create_directories(fs::path(sub) / "deep");
    EXPECT_EQ(app.uniqueTempSubDirectory(), folder + "/Sub7-2");

    // Clearing removes nested content as well but keeps the folder itself.
    app.clearTempDirectory();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
} // namespace pellix
