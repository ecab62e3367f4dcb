#include "app/PXPPlayerLauncher.h"
#include "app/PXPRegistryOrder.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(PXPRegistryOrder, KeysPlayInNumericOrder)
{
    const Dictionary entry{{"playbackFile", std::string("/clip.mov")}};
    const Dictionary registry{
            {"10", entry}, {"2", entry}, {"1", entry}, {"clip 9", entry}, {"clip 10", entry}};
    EXPECT_EQ(PXPRegistryOrder::sortedKeys(registry),
              (std::vector<std::string>{"1", "2", "10", "clip 9", "clip 10"}));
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
    EXPECT_EQ(PXPPlayerLauncher::registrationName(reference + milliseconds(1500)), "Pellix Player1.500000");
    EXPECT_EQ(PXPPlayerLauncher::registrationName(reference + seconds(787145545)),
              "Pellix Player787145545.000000");
}

TEST(PXPPlayerLauncher, AProgramThatNeverPublishesIsEndedAndReportsNothing)
{
    // "sleep" would run on for a minute; after the lookups it must be gone.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PXPPlayerLauncher::envokePlayerApplicationWithRegisteredName("/bin/sleep", "60"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(PXPPlayerLauncher::performLaunchPlayerTaskWithArguments("/nonexistent/player", {"x"}),
              std::nullopt);
}

} // namespace
} // namespace pellix
