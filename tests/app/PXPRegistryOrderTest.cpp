/*
 * Covers the order in which registered clips follow one another, and the launching of a player
 * program. The launcher starts a program and looks on the session bus for a service under the
 * registered name. It returns that bus name, or nothing if the program ends or never publishes.
 * The launch tests run real programs and really wait, so their time limits are built from the
 * launcher's own constants.
 */
#include "app/PXPPlayerLauncher.h"
#include "app/PXPRegistryOrder.h"

#include "util/identity/BusName.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pellix {
namespace {

TEST(PXPRegistryOrder, KeysPlayInNumericOrder)
{
    const Dictionary entry{{"playbackFile", std::string("/clip.mov")}};
    // Plain text order would put "10" before "2" and "clip 10" before "clip 9"; digits inside a
    // key are compared by value.
    const Dictionary registry{
            {"10", entry}, {"2", entry}, {"1", entry}, {"clip 9", entry}, {"clip 10", entry}};
    EXPECT_EQ(PXPRegistryOrder::sortedKeys(registry),
              (std::vector<std::string>{"1", "2", "10", "clip 9", "clip 10"}));
    // The last key has no successor, and "3", which is not in the registry, gives nothing rather
    // than the nearest key.
    const struct {
        const char* current;
        std::optional<std::string> next;
    } cases[] = {{"1", "2"}, {"2", "10"}, {"10", "clip 9"}, {"clip 10", std::nullopt}, {"3", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(PXPRegistryOrder::keyAfter(registry, c.current), c.next) << c.current;
    EXPECT_EQ(PXPRegistryOrder::keyAfter(Dictionary(), "1"), std::nullopt);
}

TEST(PXPPlayerLauncher, RegistrationNameCountsSecondsSinceTheReferenceDate)
{
    using namespace std::chrono;
    const system_clock::time_point reference{seconds(978307200)};
    // 1500 ms after the reference is 1.5 s, printed with six decimals and no space after the name.
    EXPECT_EQ(PXPPlayerLauncher::registrationName(reference + milliseconds(1500)), "Pellix Player1.500000");
    EXPECT_EQ(PXPPlayerLauncher::registrationName(reference + seconds(787145545)),
              "Pellix Player787145545.000000");
}

TEST(PXPPlayerLauncher, AProgramThatNeverPublishesIsEndedAndReportsNothing)
{
    // "sleep" would run on for a minute; after the wait it must be gone. One that ends at once
    // is not waited for.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PXPPlayerLauncher::envokePlayerApplicationWithRegisteredName("/bin/sleep", "60"), std::nullopt);
    // The launcher may wait up to its limit while the program runs; five more seconds are allowed
    // for ending it.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              PXPPlayerLauncher::kSlowStartLimit + std::chrono::seconds(5));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(PXPPlayerLauncher::envokePlayerApplicationWithRegisteredName("/bin/false", "x"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              PXPPlayerLauncher::kLookups * PXPPlayerLauncher::kLookupInterval);
    EXPECT_EQ(PXPPlayerLauncher::performLaunchPlayerTaskWithArguments("/nonexistent/player", {"x"}),
              std::nullopt);
}

} // namespace
} // namespace pellix

namespace pellix {
namespace {

// A start slower than the usual lookups (a busy machine) is waited for while it runs.
TEST(PXPPlayerLauncher, ASlowStartIsWaitedForWhileItRuns)
{
    QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("slow start"));
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus here";
    const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("pellix-slow-start-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto script = folder / "player";
    // The shell writes its own process id, then exec replaces it with sleep under the same id, so
    // the file names the very process the launcher started.
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << (folder / "pid").string() << "'\nexec sleep 60\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string name = "slow start " + std::to_string(::getpid());
    // The launch blocks until the name appears, so it runs on another thread while this one plays
    // the player's part on the bus.
    auto launched = std::async(std::launch::async, [&] {
        return PXPPlayerLauncher::envokePlayerApplicationWithRegisteredName(script.string(), name);
    });
    // The stand-in publishes itself well after the usual lookups.
    std::this_thread::sleep_for(PXPPlayerLauncher::kLookups * PXPPlayerLauncher::kLookupInterval +
                                std::chrono::seconds(1));
    ASSERT_TRUE(bus.registerService(QString::fromStdString(busNameFor(name))));
    EXPECT_EQ(launched.get(), busNameFor(name));
    pid_t pid = 0;
    std::ifstream(folder / "pid") >> pid;
    ASSERT_GT(pid, 0);
    // Signalling fails once a process is gone and reaped, so success shows that the launcher left
    // the slow program alone. The kill and the wait after it also clean the process up.
    EXPECT_EQ(::kill(pid, SIGKILL), 0) << "the started program was ended";
    ::waitpid(pid, nullptr, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("slow start"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace pellix
