/*
 * Checks the function that runs a program and returns its output, error text and exit status. The
 * programs are ordinary command line tools and short shell scripts, so the tests need a Unix-like
 * system. They cover exact argument passing, large transfers in both directions, the working
 * directory, programs that cannot be started, and a time limit that must hold even when child
 * processes linger.
 */
#include "base/Log.h"
#include "base/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace pellix;
using namespace std::chrono_literals;

TEST(Process, CapturesOutputAndExitStatus)
{
    struct Case {
        std::vector<std::string> argv;
        std::string out, err;
        int status;
    };
    // A program ended by a signal reports 128 plus the signal number; SIGTERM is 15, which gives
    // 143.
    const Case cases[] = {
            {{"sh", "-c", "printf out; printf err >&2; exit 3"}, "out", "err", 3},
            // Arguments reach the program as they are: no shell in between.
            {{"printf", "%s|%s", "a b;$(x)", "*"}, "a b;$(x)|*", "", 0},
            {{"sh", "-c", "kill -TERM $$"}, "", "", 128 + 15},
    };
    for (const auto& c : cases) {
        ProcessResult r = runProcess(c.argv);
        EXPECT_TRUE(r.started) << c.argv.back();
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.standardOutput, c.out);
        EXPECT_EQ(r.standardError, c.err);
        EXPECT_EQ(r.exitStatus, c.status);
    }
}

TEST(Process, LargeOutputOnBothPipesAndLargeInputDoNotDeadlock)
{
    // Fills standard error before writing standard output.
    ProcessResult r = runProcess({"sh", "-c", "head -c 2000000 /dev/zero >&2; head -c 3000000 /dev/zero"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.standardError.size(), 2'000'000u);
    EXPECT_EQ(r.standardOutput.size(), 3'000'000u);

    ProcessOptions options;
    // The input is far larger than a pipe usually holds, and cat writes while it reads, so feeding
    // all of it before reading any output would block both sides.
    options.standardInput.assign(2'500'000, 'x');
    options.standardInput += "end";
    r = runProcess({"cat"}, options);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.standardOutput, options.standardInput);

    // A program that never reads its input leaves no broken pipe behind.
    r = runProcess({"true"}, options);
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(Process, WorkingDirectoryAndEmptyInput)
{
    ProcessOptions options;
    options.workingDirectory = std::filesystem::temp_directory_path();
    // With no input given, cat must see the end of file at once, or it would wait forever.
    ProcessResult r = runProcess({"sh", "-c", "pwd; cat"}, options);
    EXPECT_EQ(r.exitStatus, 0);
    // The newline that pwd adds is cut off, and canonical resolves symbolic links that the
    // temporary path may contain.
    EXPECT_EQ(std::filesystem::path(r.standardOutput.substr(0, r.standardOutput.size() - 1)),
              std::filesystem::canonical(options.workingDirectory));
}

TEST(Process, MissingProgramIsNotStarted)
{
    LogCapture log;
    for (const auto& argv :
         {std::vector<std::string>{"pellix-no-such-program-7f3a"}, std::vector<std::string>{}}) {
        ProcessResult r = runProcess(argv);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(r.exitStatus, -1);
    }
    // One line for each failed start, the empty argument list included.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Process, TimeoutKillsTheProgramAndItsChildren)
{
    LogCapture log;
    ProcessOptions options;
    options.timeout = 200ms;
    // A child keeps the output pipes open; another closes them and keeps running.
    for (const char* script : {"sleep 30 & sleep 30", "exec >&- 2>&-; sleep 30"}) {
        const auto start = std::chrono::steady_clock::now();
        ProcessResult r = runProcess({"sh", "-c", script}, options);
        // The bound lies between the 200 ms limit and the 30 s sleeps, so waiting for a sleep to
        // finish fails the test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << script;
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.timedOut) << script;
        // SIGKILL is signal 9, so the status is 137.
        EXPECT_EQ(r.exitStatus, 128 + 9);
    }
    EXPECT_TRUE(log.contains("timed out"));

    ProcessResult quick = runProcess({"true"}, options);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.exitStatus, 0);
}
