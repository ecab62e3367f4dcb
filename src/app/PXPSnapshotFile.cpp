/*
 * Joins a clip title, a time text and the local date and time into one file name, calling
 * localTime twice on the same instant so that date and time agree.
 */
#include "app/PXPSnapshotFile.h"

#include <algorithm>
#include <ctime>

namespace pellix {

namespace {

std::string localTime(std::chrono::system_clock::time_point now, const char* format)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    // strftime returns 0 when the text does not fit the buffer, which makes the string empty.
    const size_t length = std::strftime(text, sizeof(text), format, &local);
    return std::string(text, length);
}

} // namespace

std::string PXPSnapshotFile::fileName(const std::string& windowTitle, const std::string& timeText,
                                      std::chrono::system_clock::time_point now)
{
    // A title is a file name, but nothing in it may lead out of the folder.
    std::string title = std::filesystem::path(windowTitle).replace_extension().string();
    // The extension goes while "/" still separates folders: "a.b/c" becomes "a.b-c", where
    // replacing first would leave only "a".
    std::replace(title.begin(), title.end(), '/', '-');
    std::string time = timeText;
    std::replace(time.begin(), time.end(), ':', '-');
    std::replace(time.begin(), time.end(), '/', '-');
    return "Pellix  Snap Shot-" + title + "-" + time + "-" + localTime(now, "%Y-%m-%d") + " at " +
           localTime(now, "%I.%M.%S %p") + ".png";
}

} // namespace pellix
