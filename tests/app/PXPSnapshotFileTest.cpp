#include "app/PXPSnapshotFile.h"

#include <gtest/gtest.h>

#include <ctime>

namespace pellix {
namespace {

TEST(PXPSnapshotFile, NameHoldsTitleTimeDateAndClock)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 10;
    local.tm_hour = 16;
    local.tm_min = 32;
    local.tm_sec = 25;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(PXPSnapshotFile::fileName("A001C003.mov", "01:00:10:12", when),
              "Pellix  Snap Shot-A001C003-01-00-10-12-2026-12-10 at 04.32.25 PM.png");
    // Nothing of a title or time text leads out of the Desktop folder.
    EXPECT_EQ(PXPSnapshotFile::fileName("../x/clip.mxf", "00:00:01;02", when),
              "Pellix  Snap Shot-..-x-clip-00-00-01;02-2026-12-10 at 04.32.25 PM.png");
}

} // namespace
} // namespace pellix
