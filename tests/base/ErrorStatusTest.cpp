/*
 * Checks that a default status counts as success, and that a failed one keeps its outcome and
 * details and joins them into one description.
 */
#include "base/ErrorStatus.h"

#include <gtest/gtest.h>

using namespace pellix;

TEST(ErrorStatus, DefaultIsSuccessAndFailuresCarryTheirReason)
{
    ErrorStatus fine;
    EXPECT_TRUE(fine.ok());
    EXPECT_TRUE(static_cast<bool>(fine));
    EXPECT_EQ(fine, ErrorStatus::success());
    EXPECT_EQ(fine.description(), "ok");

    ErrorStatus failed(ErrorStatus::Outcome::cannotOpen, "/tmp/missing.mxf: No such file");
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.outcome(), ErrorStatus::Outcome::cannotOpen);
    EXPECT_EQ(failed.details(), "/tmp/missing.mxf: No such file");
    EXPECT_EQ(failed.description(), "cannot open: /tmp/missing.mxf: No such file");
    // Equality covers the details too: the same outcome with and without a reason makes two
    // different statuses.
    EXPECT_NE(failed, ErrorStatus(ErrorStatus::Outcome::cannotOpen));
    EXPECT_EQ(ErrorStatus(ErrorStatus::Outcome::unsupportedMedia).description(), "unsupported media");
}
