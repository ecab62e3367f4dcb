/*
 * Treats a P2 clip as a video MXF with separate audio files and a clip XML beside it. Level, node
 * type and volume go to the shared Panasonic helpers with the kP2 setting. The metadata starts
 * from the MXF file, gains the list of audio files, and has its stored dimensions stretched to the
 * aspect ratio in the XML when both are known and the result is a usable picture size.
 */
#include "formats/makers/panasonic/HDFPanasonicP2Utility.h"

#include "base/Log.h"
#include "formats/HDFCardPaths.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFMXFUtility.h"
#include "formats/makers/panasonic/PanasonicCard.h"
#include "media/image/AVMBitmapImageRep.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace pellix {

namespace {

// Reads a leading integer after spaces or tabs and ignores what follows it, so " 16 " gives 16.
// from_chars takes a minus sign but no plus sign; text without a number, or a number too large for
// int64_t, gives nullopt.
std::optional<int64_t> integerText(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The "w:h" of the clip XML's first AspectRatio element.
std::optional<std::pair<int64_t, int64_t>> aspectRatio(const std::string& xml)
{
    const size_t open = xml.find("<AspectRatio>");
    const size_t close = xml.find("</AspectRatio>");
    // The order is tested too, since a closing tag before the opening one would make the length
    // below wrap around.
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    const size_t from = open + std::string_view("<AspectRatio>").size();
    const std::string text = xml.substr(from, close - from);
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto w = integerText(std::string_view(text).substr(0, colon));
    const auto h = integerText(std::string_view(text).substr(colon + 1));
    if (!w || !h)
        return std::nullopt;
    return std::pair{*w, *h};
}

// Both comparisons are false for NaN, so such a side is rejected like one that is too small or too
// large.
bool pictureSideInRange(double side)
{
    return side >= 1 && side <= double(AVMBitmapImageRep::kMaxSide);
}

} // namespace

void HDFPanasonicP2Utility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                   HDFNodeTypeHandler handler) const
{
    panasonic::determineLevel(panasonic::kP2, url, std::move(handler));
}

std::vector<HDFURL> HDFPanasonicP2Utility::audioURLsForP2VideoFileURL(const HDFURL& url) const
{
    std::vector<HDFURL> audio;
    const std::string folder =
            card::replaceFolderText(url.parent_path().string(), "/CONTENTS/VIDEO", "/CONTENTS/AUDIO");
    // Without a VIDEO folder to swap for AUDIO there is no place to look, and the list stays
    // empty.
    if (url.empty() || folder.empty())
        return audio;
    const std::string clip = card::stem(url);
    for (int channel = 0; channel < kAudioChannels; ++channel) {
        // Two-digit channel numbers follow the clip's name: 0001AB gives 0001AB00.MXF,
        // 0001AB01.MXF and so on. Missing channels are skipped, so a position in the result need
        // not equal the channel number.
        const HDFURL file = card::resolveFile(HDFURL(folder) / fmt::format("{}{:02d}.MXF", clip, channel));
        if (!file.empty())
            audio.push_back(file);
    }
    return audio;
}

void HDFPanasonicP2Utility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url,
                                                              HDFNodeTypeHandler handler) const
{
    panasonic::discoverNodeType(panasonic::kP2, url, std::move(handler));
}

Dictionary HDFPanasonicP2Utility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                                 const std::vector<std::string>& keys) const
{
    Dictionary metadata = HDFMXFUtility().metadataDictionaryForFileAtURL(url, keys);
    List audio;
    for (const auto& file : audioURLsForP2VideoFileURL(url))
        audio.emplace_back(file);
    // Set even when the list is empty, so the key is present for clips without audio files.
    metadata.set(kHDFMediaMetadataExternalAudioURLs, std::move(audio));
    const auto ratio = aspectRatio(card::readText(panasonic::clipXMLFile(panasonic::kP2, url)));
    const auto size = metadata.size(kHDFMediaMetadataDimensions);
    // Lacking either the ratio or the stored size, the MXF dimensions stay as they are.
    if (!ratio || !size)
        return metadata;
    const Size fitted = sizeFittedToAspectRatio(*size, ratio->first, ratio->second);
    // A ratio with a very large term can stretch one side far beyond what a picture may have.
    if (!pictureSideInRange(fitted.width) || !pictureSideInRange(fitted.height)) {
        logf("P2 clip {}: aspect ratio {}:{} gives no picture size; the stored size stands", url.string(),
             ratio->first, ratio->second);
        return metadata;
    }
    metadata.set(kHDFMediaMetadataDimensions, fitted);
    return metadata;
}

std::vector<HDFURL>
HDFPanasonicP2Utility::associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const
{
    return audioURLsForP2VideoFileURL(url);
}

std::vector<HDFURL> HDFPanasonicP2Utility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    return panasonic::volume(panasonic::kP2, url);
}

// Returns a whole multiple of w by h that covers the given size, so the shape is exact and neither
// side shrinks. For 1440x1080 at 16:9 the width needs 90 units and the height 120; 120 wins and
// gives 1920x1080.
Size HDFPanasonicP2Utility::sizeFittedToAspectRatio(Size size, int64_t w, int64_t h)
{
    // Keeps the divisions below from meeting zero or negative terms; written as !(x > 0), the size
    // tests catch NaN as well.
    if (w <= 0 || h <= 0 || !(size.width > 0) || !(size.height > 0))
        return size;
    // Start at the whole multiple of w below the width, grow until both sides are covered.
    const double start = std::floor(size.width / double(w));
    // Rounding up makes a partly filled unit count as a whole one: a height of 1081 at 9 needs 121
    // units, not 120.
    const double needed = std::max(std::ceil(size.width / double(w)), std::ceil(size.height / double(h)));
    const double m = std::max(start, needed);
    return Size{m * double(w), m * double(h)};
}

} // namespace pellix
