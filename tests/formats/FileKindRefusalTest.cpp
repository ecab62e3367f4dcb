// Every reader that opens a file it is given refuses a FIFO, a folder or a device at once: none
// of them ever waits in open() for a writer that never comes.
#include "base/Log.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/digital/HDFMXFUtility.h"
#include "media/image/AVMBitmapImageRep.h"
#include "readers/framefolder/RawDeveloper.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "util/fs/FileContents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {
namespace {

namespace fs = std::filesystem;

// Runs read on its own thread; true when it returned false within the bound. A read left waiting
// on the FIFO is set free by a writer that opens and closes it, so the test ends either way.
bool refusedPromptly(const std::function<bool()>& read, const fs::path& fifo)
{
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return !done.get();
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    done.wait();
    ADD_FAILURE() << "still waiting after 20 s";
    return false;
}

TEST(FileKindRefusal, ReadersRefuseWhatIsNotARegularFileWithoutWaiting)
{
    const fs::path folder = fs::temp_directory_path() / ("pellix-odd-files-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path fifo = folder / "A001C001.mxf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Reader {
        const char* name;
        std::function<bool(const fs::path&)> read; // true when something was read
    };
    const Reader readers[] = {
            {"FFmpeg asset",
             [](const fs::path& p) {
                 return FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo(p, true, 0) != nullptr;
             }},
            {"FFmpeg probe", [](const fs::path& p) { return FFMFileProbe(p, false).ok(); }},
            {"raw frame",
             [](const fs::path& p) {
                 std::string error;
                 return RawDeveloper::readFile(p, &error).has_value();
             }},
            {"image file",
             [](const fs::path& p) { return AVMBitmapImageRep::contentsOfFile(p).has_value(); }},
            {"card XML", [](const fs::path& p) { return FileContents::read(p, 1 << 20).has_value(); }},
            {"MXF lookup",
             [](const fs::path& p) {
                 return HDFMXFUtility::valueForHexKeySetInFile(Dictionary(), p.string(), true).has_value();
             }},
            {"format recognition",
             [](const fs::path& p) {
                 std::promise<bool> found;
                 HDFFormatAggregate::sharedInstance()->discoverCoreUtilityForItemAtURL(
                         p, 1,
                         [&found](HDFUtilityRef, const HDFURL&, HDFNodeType) { found.set_value(true); });
                 found.get_future().get();
                 return false; // only that it finishes: a folder may well be a clip
             }},
    };
    for (const fs::path& path : {fifo, folder, fs::path("/dev/zero")}) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + " of " + path.string());
            LogCapture log;
            EXPECT_TRUE(refusedPromptly([&] { return reader.read(path); }, fifo));
        }
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace pellix
