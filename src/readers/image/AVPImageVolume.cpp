/*
 * Builds the record of a still-image sequence and completes its list of frame files. The factory
 * fills a new volume through its setters and learns the picture size from the first frame alone.
 * The gap filler works on names only: it compares each file with its neighbour in the list and
 * never looks at the disk, so the paths it adds may name files that do not exist.
 */
#include "readers/image/AVPImageVolume.h"

#include "media/image/AVMBitmapImageRep.h"
#include "media/image/AVMPictureFileSize.h"

#include <fmt/format.h>

#include <cctype>
#include <optional>

namespace pellix {
namespace {

// Numbers further apart than this are taken as two runs, not as lost pictures.
constexpr uint64_t kLargestFilledGap = 10000;

struct NumberedName {
    std::string prefix;
    std::string digits;
    std::string suffix;
    uint64_t number = 0;
};

// The name split around its last digit run; nothing without digits or with an absurd run.
std::optional<NumberedName> numberedName(const std::string& name)
{
    const auto last = name.find_last_of("0123456789");
    if (last == std::string::npos) {
        return std::nullopt;
    }
    auto first = last;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1]))) {
        --first;
    }
    // For example "shot2_0012.dpx" gives the prefix "shot2_", the digits "0012" and the suffix
    // ".dpx"; the 2 in "shot2" stays part of the prefix.
    NumberedName n{name.substr(0, first), name.substr(first, last + 1 - first), name.substr(last + 1), 0};
    // At most 18 digits keep the number below 10^18, so stoull cannot overflow 64 bits.
    if (n.digits.size() > 18) {
        return std::nullopt;
    }
    n.number = std::stoull(n.digits);
    return n;
}

} // namespace

std::shared_ptr<AVPImageVolume> AVPImageVolume::imageVolumeAtURL(const std::filesystem::path& volumeURL,
                                                                 URLList videoFrameURLs,
                                                                 URLList audioFileURLs,
                                                                 const std::filesystem::path& xmlFile,
                                                                 const std::string& volumeId)
{
    auto volume = std::make_shared<AVPImageVolume>();
    volume->setVolumeURL(volumeURL);
    volume->setAudioFileURLs(std::move(audioFileURLs));
    volume->setXmlFileURL(xmlFile);
    volume->setVolumeId(volumeId);
    if (!videoFrameURLs.empty()) {
        // From the header where it tells, so that a very large picture is not decoded for it.
        if (const auto header = AVMPictureFileSize::ofFile(videoFrameURLs.front())) {
            volume->setNativeSize(Size{double(header->width), double(header->height)});
        } else if (const auto first = AVMBitmapImageRep::imageRepWithContentsOfFile(videoFrameURLs.front())) {
            volume->setNativeSize(Size{double(first->width()), double(first->height())});
        }
    }
    // The list is moved away only here, after its first entry has been read for the size.
    volume->setRawFrameURLs(std::move(videoFrameURLs));
    return volume;
}

AVPImageVolume::URLList AVPImageVolume::frameURLsFillingNumberingGaps(const URLList& frameURLs)
{
    URLList filled;
    filled.reserve(frameURLs.size());
    for (size_t i = 0; i < frameURLs.size(); ++i) {
        if (i > 0) {
            const auto a = numberedName(frameURLs[i - 1].filename().string());
            const auto b = numberedName(frameURLs[i].filename().string());
            // The numbers are compared before they are subtracted, so the unsigned difference
            // cannot wrap; equal or falling numbers insert nothing.
            const bool sameRun = a && b && a->prefix == b->prefix && a->suffix == b->suffix &&
                                 frameURLs[i - 1].parent_path() == frameURLs[i].parent_path() &&
                                 b->number > a->number + 1 && b->number - a->number - 1 <= kLargestFilledGap;
            // Between f_0007.png and f_0010.png this adds f_0008.png and f_0009.png. With sameRun
            // false the body never runs.
            for (uint64_t n = sameRun ? a->number + 1 : 1; sameRun && n < b->number; ++n) {
                // Names of equal digit count keep their zero padding; from 9 to 12 the counts
                // differ, so 10 and 11 are written without padding.
                const size_t width = a->digits.size() == b->digits.size() ? a->digits.size() : 0;
                filled.push_back(frameURLs[i].parent_path() /
                                 fmt::format("{}{:0{}}{}", a->prefix, n, width, a->suffix));
            }
        }
        filled.push_back(frameURLs[i]);
    }
    return filled;
}

} // namespace pellix
