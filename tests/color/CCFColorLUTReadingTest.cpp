// Reading LUT files costs memory in proportion to the table they hold, refuses what is not a
// regular text file without blocking, and can build off the caller's thread.
#include "base/Log.h"
#include "color/AllocationMeter.h"
#include "color/CCFColorLUTFile.h"
#include "color/CCFColorTransformer.h"
#include "color/LUTTestFiles.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace pellix {
namespace {

using test::AllocationMeter;
using test::writeLUTFile;

constexpr size_t kMB = 1 << 20;

// Repeats the lines until the text reaches bytes.
std::string repeated(const std::vector<std::string>& lines, size_t bytes)
{
    std::string text;
    // The text ends on a whole line, so it can run past bytes by up to one line less a byte. The
    // spare 64 bytes cover that for the short lines used here, and the string never has to grow.
    text.reserve(bytes + 64);
    for (size_t i = 0; text.size() < bytes; ++i)
        text += lines[i % lines.size()];
    return text;
}

struct Loaded {
    bool loaded;
    size_t rows;
    size_t peakBytes;
};

// Loads the file and reports how far memory rose above what was already held. The file object
// exists before the baseline is taken, so its own creation is not counted.
Loaded loadMeasured(const std::filesystem::path& path)
{
    const auto file = CCFColorLUTFile::colorLUTFileFromURL(path);
    LogCapture log;
    // The peak is restarted before the baseline is read, so an earlier case's larger peak cannot
    // leak into this one.
    AllocationMeter::resetPeak();
    const size_t before = AllocationMeter::held();
    // The handler is empty and the results are read straight afterwards, which relies on the load
    // being finished when this call returns.
    file->loadColorLUTFileEssenceWithLoadCompletionHandler({});
    return {file->fileIsLoaded(), file->orderedColorDictionaries().size(), AllocationMeter::peak() - before};
}

TEST(CCFColorLUTReading, TwentyMegabytesOfShortLinesCostUnderOneHundredMegabytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "memory is measured in the optimised build; sanitizers make 100 MB of parsing too slow";
#endif
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool loaded;
    };
    // Groups larger than any colour table are refused without being kept.
    const Case cases[] = {
            {"one number per line", {"0.5\n", "1\n"}, false},
            {"three numbers per line", {"1 2 3\n"}, false},
            // Seven groups of equal size: the one-number lines make a curve of 374,491 codes.
            {"one to seven numbers per line",
             {"1\n", "1 2\n", "1 2 3\n", "1 2 3 4\n", "1 2 3 4 5\n", "1 2 3 4 5 6\n", "1 2 3 4 5 6 7\n"},
             true},
            {"words and keywords", {"a\n", "LUT_3D_SIZE\n", "# 1 2 3\n", "\n"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 20 MB text is a temporary that is gone at the end of this statement, so it does not
        // sit in memory during the measurement.
        const auto path = writeLUTFile("short.cube", repeated(c.lines, 20 * kMB));
        const Loaded result = loadMeasured(path);
        EXPECT_EQ(result.loaded, c.loaded);
        EXPECT_LT(result.peakBytes, 100 * kMB);
        ::testing::Test::RecordProperty(c.name, std::to_string(result.peakBytes));
        std::filesystem::remove(path);
    }

    // A 2^18-row table hidden among 16 MB of words: the table is found, the words are not kept.
    std::string text = repeated({"word\n"}, 16 * kMB);
    // Red steps fastest and green every 256 rows: row 1000 is "232 3 7". There are 2^18 = 64^3
    // rows.
    for (int i = 0; i < (1 << 18); ++i)
        text += fmt::format("{} {} {}\n", i & 255, (i >> 8) & 255, 7);
    const auto path = writeLUTFile("hidden.cube", text);
    text.clear();
    // clear() keeps the capacity; this asks for more than 16 MB to be given back before the load
    // is measured.
    text.shrink_to_fit();
    const Loaded hidden = loadMeasured(path);
    EXPECT_TRUE(hidden.loaded);
    EXPECT_EQ(hidden.rows, size_t(1) << 18);
    // 40 MB over 2^18 rows leaves 160 bytes a row, for the table and all the reading around it.
    EXPECT_LT(hidden.peakBytes, 40 * kMB);
    ::testing::Test::RecordProperty("table among words", std::to_string(hidden.peakBytes));
    std::filesystem::remove(path);
}

TEST(CCFColorLUTReading, RefusesWhatIsNotALUTTextFileWithoutBlocking)
{
    // The dummy file is written only to learn which folder the helper uses.
    const auto folder = writeLUTFile("dummy.cube", "0 0 0\n").parent_path();
    const auto fifo = folder / "fifo.cube";
    // This FIFO has no writer, and a plain blocking open for reading would wait until one came.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never ends. The long line is 2 MB of digits between two good rows. The byte E9
    // followed by a newline is not valid UTF-8, and it comes after 2,000 newlines, so a look at
    // the first bytes alone would not find it.
    const std::filesystem::path cases[] = {
            folder / "missing.cube",
            fifo,
            folder,
            "/dev/zero",
            writeLUTFile("longline.cube", "0 0 0\n" + std::string(2 * kMB, '1') + "\n0 0 0\n"),
            writeLUTFile("latin1.cube", std::string(2000, '\n') + "0 0 0\n\xE9\n0 0 0\n"),
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        auto done = std::async(std::launch::async, [&] {
            LogCapture log;
            const auto file = CCFColorLUTFile::colorLUTFileFromURL(path);
            file->loadColorLUTFileEssenceWithLoadCompletionHandler({});
            return std::make_pair(file->fileIsLoaded(), log.lines().size());
        });
        // A FIFO would block for good; the bound only leaves room for a busy machine.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        // Each refusal leaves the file unloaded and writes exactly one log line.
        EXPECT_EQ(done.get(), std::make_pair(false, size_t(1)));
    }
}

TEST(CCFColorLUTReading, BuildsInTheBackgroundAndCallsBackOnce)
{
    const auto good = writeLUTFile("good.cube", test::cubeText(17, 0, test::identity));
    const auto bad = writeLUTFile("bad.cube", "TITLE \"nothing here\"\n");
    for (const auto& [path, expected] : {std::pair{good, true}, std::pair{bad, false}}) {
        LogCapture log;
        std::promise<std::pair<bool, std::thread::id>> result;
        auto future = result.get_future();
        // Atomic because the completion counts on another thread while this one reads.
        std::atomic<int> calls{0};
        CCFColorTransformer::buildColorTransformerFromColorLUTFileAtURLInBackground(
                path, [&](std::shared_ptr<CCFColorTransformer> transformer) {
                    // A second set_value would throw, so later calls are only counted and show up
                    // in the check below.
                    if (++calls == 1)
                        result.set_value({transformer != nullptr, std::this_thread::get_id()});
                });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto [built, thread] = future.get();
        EXPECT_EQ(built, expected);
        EXPECT_NE(thread, std::this_thread::get_id());
        // Gives a repeated completion time to arrive before the count is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(calls.load(), 1);
    }
}

} // namespace
} // namespace pellix
