/*
 * Serves clips on VariCam cards by handing the VariCam folder layout to the shared Panasonic card
 * functions for level, node type and volume. Metadata takes a longer path: the MXF reader fills
 * the dictionary first, then the clip's XML text is cut into entries line by line and nested under
 * one key. The text helpers here serve that line parser.
 */
#include "formats/makers/panasonic/HDFPanasonicVaricamUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFMXFUtility.h"
#include "formats/HDFCardPaths.h"
#include "formats/makers/panasonic/PanasonicCard.h"

namespace pellix {

namespace {

std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Empty parts are kept and the text after the last separator is added too, so the result has at
// least one part: "a>b>" gives "a", "b" and "".
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

} // namespace

void HDFPanasonicVaricamUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                        HDFNodeTypeHandler handler) const
{
    panasonic::determineLevel(panasonic::kVaricam, url, std::move(handler));
}

void HDFPanasonicVaricamUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url,
                                                                   HDFNodeTypeHandler handler) const
{
    panasonic::discoverNodeType(panasonic::kVaricam, url, std::move(handler));
}

// Works on text lines, not on an XML tree: "<Key>value</Key>" splits at '>' into "<Key",
// "value</Key" and "", which become Key and value.
Dictionary HDFPanasonicVaricamUtility::clipXMLEntries(const std::string& xml)
{
    Dictionary entries;
    for (const auto& line : split(xml, '\n')) {
        const auto parts = split(line, '>');
        // A line with a lone tag such as "<Clip>" gives just two parts and is skipped, so
        // container elements leave no entry.
        if (parts.size() < 3)
            continue;
        std::string key = trimmed(parts[0]);
        std::erase(key, '<');
        key = trimmed(key);
        const std::string& rest = parts[1];
        // Without a "</" in the part, find returns npos and substr keeps the whole part as the
        // value.
        const std::string value = trimmed(rest.substr(0, rest.find("</")));
        entries.set(key, value);
    }
    return entries;
}

Dictionary
HDFPanasonicVaricamUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                           const std::vector<std::string>& keys) const
{
    Dictionary metadata = HDFMXFUtility().metadataDictionaryForFileAtURL(url, keys);
    Dictionary extra = clipXMLEntries(card::readText(panasonic::clipXMLFile(panasonic::kVaricam, url)));
    // The key is set only when the XML gave entries, so otherwise the MXF dictionary is returned
    // as it was.
    if (!extra.empty())
        metadata.set(kHDFMediaMetadataAdditionalMetadata, std::move(extra));
    return metadata;
}

std::vector<HDFURL>
HDFPanasonicVaricamUtility::associatedExternalAudioURLsForVideoFileAtURL(const HDFURL&) const
{
    return {};
}

std::vector<HDFURL> HDFPanasonicVaricamUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    return panasonic::volume(panasonic::kVaricam, url);
}

} // namespace pellix
