/*
 * Checks name lookups against a real but private session bus. The outer test starts this same test
 * program again under dbus-run-session, with a filter that selects just the disabled inner test.
 */
#include "util/identity/SessionBusLookup.h"

#include "base/Process.h"
#include "util/identity/BusName.h"
#include "util/identity/Pellix2Application.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pellix {
namespace {

// Runs only inside a private session bus, started by the test below.
TEST(SessionBusLookup, DISABLED_InsidePrivateBus)
{
    // The bus daemon owns its own name, so this lookup has an answer even on a bus without other
    // services.
    EXPECT_EQ(SessionBusLookup::nameOwner("org.freedesktop.DBus"), "org.freedesktop.DBus");
    EXPECT_FALSE(SessionBusLookup::nameOwner(busNameFor(*Pellix2Application().servicesConnectionKey())));
    EXPECT_FALSE(Pellix2Application().distributedServicesCanBeReached());
}

TEST(SessionBusLookup, ReadsOwnersFromAPrivateSessionBus)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    const ProcessResult result =
            runProcess({"dbus-run-session", "--", self.string(), "--gtest_also_run_disabled_tests",
                        "--gtest_filter=SessionBusLookup.DISABLED_InsidePrivateBus"},
                       options);
    if (!result.started)
        GTEST_SKIP() << "no dbus-run-session";
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    // A filter that matches no test also exits with 0, so the summary must show that one test
    // really ran.
    EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos);
}

} // namespace
} // namespace pellix
