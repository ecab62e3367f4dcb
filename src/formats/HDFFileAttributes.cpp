/*
 * Reads an item's size and dates with one statx call and formats dates as UTC text. Failure gives
 * an empty optional or string.
 */
#include "formats/HDFFileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace pellix {
namespace {

Date dateFromTimestamp(int64_t seconds, uint32_t nanoseconds)
{
    // The sum is formed in nanoseconds and then cut to the resolution of Date.
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(seconds) +
                                                           std::chrono::nanoseconds(nanoseconds)));
}

} // namespace

std::optional<HDFItemAttributes> HDFFileAttributes::attributesOfItemAtPath(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    HDFItemAttributes attributes;
    attributes.size = info.stx_size;
    attributes.modificationDate = dateFromTimestamp(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // The call can succeed without a birth time, so the returned mask, not the requested one,
    // tells whether stx_btime was filled.
    attributes.creationDate = (info.stx_mask & STATX_BTIME)
                                      ? dateFromTimestamp(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                                      : attributes.modificationDate;
    return attributes;
}

std::string HDFFileAttributes::dateDescription(Date date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc))
        return {};
    char text[40];
    // The offset is literal text, correct because gmtime_r yields UTC. A four-digit year takes 25
    // characters.
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

} // namespace pellix
