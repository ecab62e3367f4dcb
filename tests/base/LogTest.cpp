/*
 * Checks that a log capture collects formatted lines while it lives, and that of two nested
 * captures only the inner one receives them.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

using namespace pellix;

TEST(Log, CaptureCollectsLinesAndRestoresPreviousSink)
{
    LogCapture outer;
    {
        LogCapture inner;
        logf("Need to buffer {}", 3);
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"Need to buffer 3"});
    }
    logLine("DNG Exception");
    EXPECT_TRUE(outer.contains("DNG"));
    EXPECT_FALSE(outer.contains("buffer"));
}
