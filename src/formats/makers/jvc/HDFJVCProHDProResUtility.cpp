/*
 * Joins a QuickTime clip with the XML file that describes it. The clip's path leads to the INFO
 * file, timeCodeElement pulls one element from it, and the start timecode and the drop-frame flag
 * are both read from that element. The metadata starts from the platform probe's dictionary, which
 * is then completed with these two values. Spans are picked by name from the volume listing, so a
 * clip outside CQAV/CLIP has none.
 */
#include "formats/makers/jvc/HDFJVCProHDProResUtility.h"

#include "formats/HDFStartTimecodeText.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/makers/CardMetadata.h"
#include "formats/HDFCardPaths.h"
#include "media/timecode/AVMTimeCode.h"
#include "util/xml/KRVXmlUtility.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace pellix {

namespace {

constexpr const char* kTimeCodeTag = "<TimeCode startTc=\"";
constexpr const char* kTimeCodeDescriptor = "startTc=\"";

// Strips letters from both ends first and white space from both ends second, once each. "TC
// 01020304 " becomes "01020304", but " TC01020304" keeps its "TC", because the leading space stops
// the letter pass.
std::string trimmedOfLettersThenSpace(std::string text)
{
    // The unsigned char parameter matters: isalpha and isspace are undefined for negative char
    // values.
    const auto letter = [](unsigned char c) { return std::isalpha(c) != 0; };
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    for (const auto& strip :
         {std::function<bool(unsigned char)>(letter), std::function<bool(unsigned char)>(space)}) {
        while (!text.empty() && strip(text.front()))
            text.erase(text.begin());
        while (!text.empty() && strip(text.back()))
            text.pop_back();
    }
    return text;
}

} // namespace

void HDFJVCProHDProResUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                      HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    const std::string path = card::upper(url.string());
    // With the file's name in the searched text, the clip must lie directly in CLIP:
    // CLIP/SUB/A.MOV does not contain CLIP/A.MOV.
    if (!itemAtURLExistsAndIsAFile(url) ||
        path.find("PRIVATE/JVC/CQAV/CLIP/" + card::upper(url.filename().string())) == std::string::npos)
        return handler(kHDFNodeTypeNone);
    card::askLevel(*HDFAppleAVUtility::sharedInstance(), url, std::move(handler), card::clipLevel);
}

HDFURL HDFJVCProHDProResUtility::metadataFileCorrespondingToVideoFile(const HDFURL& url) const
{
    const std::string folder =
            card::replaceFolderText(url.parent_path().string(), "/CQAV/CLIP", "/CQAV/INFO");
    // An empty folder ends the lookup here, before a path relative to the working directory could
    // be built from the bare stem.
    if (url.empty() || folder.empty())
        return {};
    // For CQAV/CLIP/A_001.MOV this looks for CQAV/INFO/A_001.XML.
    return card::resolveFile(HDFURL(folder) / (card::stem(url) + ".XML"));
}

std::optional<std::string> HDFJVCProHDProResUtility::timeCodeElement(const HDFURL& url) const
{
    const HDFURL info = metadataFileCorrespondingToVideoFile(url);
    if (info.empty())
        return std::nullopt;
    return KRVXmlUtility::findXmlTagInfo(kTimeCodeTag, info, std::string(kTimeCodeDescriptor));
}

AVMBCDTimecode HDFJVCProHDProResUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    const HDFURL info = metadataFileCorrespondingToVideoFile(url);
    const auto value = KRVXmlUtility::stripValueFromInfo(timeCodeElement(url), "startTc=");
    if (!value)
        return kInvalidBCDTimecode;
    const std::string digits = trimmedOfLettersThenSpace(*value);
    // Checked before the pairs are cut, as stoul throws on text that does not start with a number
    // and the last pair needs eight characters.
    if (digits.size() != 8 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return kInvalidBCDTimecode;
    // Two digits from the given offset: "01020304" yields 1, 2, 3 and 4.
    const auto pair = [&](size_t at) { return uint64_t(std::stoul(digits.substr(at, 2))); };
    // The element names no rate: the frames are left unchecked.
    return HDFStartTimecodeText::bcdStartTimecode({pair(0), pair(2), pair(4), pair(6)}, false, digits, 0,
                                                  info);
}

bool HDFJVCProHDProResUtility::videoFileIsDropFrame(const HDFURL& url) const
{
    const auto element = timeCodeElement(url);
    // A clip without an INFO file or without the element counts as not drop-frame.
    return element && card::containsNoCase(*element, "dropFrame=\"true\"");
}

Dictionary
HDFJVCProHDProResUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                         const std::vector<std::string>& keys) const
{
    const AVMBCDTimecode start = bcdStartTimecodeForVideoFileAtURL(url);
    Dictionary metadata = HDFAppleAVUtility().metadataDictionaryForFileAtURL(url, keys);
    card::setStartTimecode(metadata, start);
    const auto dropFrame = metadata.find(kHDFMediaMetadataDropFrame);
    // A drop-frame value found by the probe stands; the INFO file fills in only when the value is
    // missing or marked unknown.
    if (!dropFrame || dropFrame->string() == std::optional<std::string>(kHDFMetadataValueUnknown))
        metadata.set(kHDFMediaMetadataDropFrame, videoFileIsDropFrame(url));
    return metadata;
}

std::vector<HDFURL> HDFJVCProHDProResUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    const HDFURL folder = url.parent_path();
    // The two nearest folder names must be equal to CQAV and CLIP in any case, not merely contain
    // them.
    if (!card::equalsNoCase(folder.filename().string(), "clip") ||
        !card::equalsNoCase(folder.parent_path().filename().string(), "cqav"))
        return {};
    return card::volume(folder, [](const HDFURL& entry) {
        return card::equalsNoCase(entry.extension().string(), ".mov");
    });
}

std::vector<HDFURL> HDFJVCProHDProResUtility::orderedSpanURLsForVideoFile(const HDFURL& url) const
{
    const std::string clip = card::stem(url);
    const size_t underscore = clip.find('_');
    if (underscore == std::string::npos)
        return {};
    // Keeping the underscore stops longer names from matching: A_001.MOV gives "A_", which takes
    // A_002.MOV but not AB_001.MOV. The comparison is case-sensitive.
    const std::string prefix = clip.substr(0, underscore + 1);
    std::vector<HDFURL> spans;
    for (const auto& file : orderedVolumeURLsForVideoFile(url)) {
        if (file.filename().string().rfind(prefix, 0) == 0)
            spans.push_back(file);
    }
    return card::atLeastTwo(std::move(spans));
}

} // namespace pellix
