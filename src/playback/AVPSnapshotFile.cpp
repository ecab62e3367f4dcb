/*
 * Encodes a picture as PNG, names it after the current UTC time and writes it to the desktop
 * folder; a failed encoding ends the work before any file is made.
 */
#include "playback/AVPSnapshotFile.h"

#include "media/image/AVMImage.h"
#include "media/image/AVMImageBitmap.h"
#include "util/fs/DesktopFiles.h"

#include <chrono>
#include <ctime>
#include <string>

namespace pellix {

namespace {

// "2026-12-10 16:32:25 +0000": the date in UTC.
std::string dateDescription(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // gmtime_r fills this local struct, so threads share no static buffer.
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    // The offset is literal text, which is right only because the fields are in UTC.
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

} // namespace

bool AVPSnapshotFile::saveImage(const std::shared_ptr<AVMImage>& image)
{
    const auto png = AVMImageBitmap::pngDataWithImage(image);
    if (!png) {
        return false;
    }
    const std::string name = "Pellix Snap Shot-" + dateDescription(std::chrono::system_clock::now()) + ".png";
    return DesktopFiles::writeNewFile(DesktopFiles::desktopFolder(), name, *png).has_value();
}

} // namespace pellix
