/*
 * Classifies files on Panasonic cards by weighing a probe of the content against the CONTENTS
 * folder in the path; CardLayout supplies the one folder that differs between the card types. Both
 * classifying functions ask the MXF probe first, turn to the movie probe just for files in PROXY,
 * and pass on the result from the probe's callback. The XML and volume lookups need no probe and
 * work from paths and folder listings.
 */
#include "formats/makers/panasonic/PanasonicCard.h"

#include "formats/digital/HDFMXFUtility.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/HDFCardPaths.h"

namespace pellix::panasonic {

namespace {

bool endsWithAny(const std::string& text, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (card::endsWith(text, suffix))
            return true;
    }
    return false;
}

// Bit 0x1 alone decides: a level of 0x3 becomes a proxy, a level of 0x2 becomes none.
HDFNodeType proxyLevel(HDFNodeType level)
{
    return (level & 0x1) ? kHDFNodeTypeProxyVideoFile : kHDFNodeTypeNone;
}

} // namespace

void determineLevel(const CardLayout& layout, const HDFURL& url, HDFNodeTypeHandler handler)
{
    if (!handler)
        return;
    if (!HDFUtility().itemAtURLExistsAndIsAFile(url))
        return handler(kHDFNodeTypeNone);
    const std::string folder = card::upper(url.parent_path().string());
    const std::string videoFolder = layout.videoFolder;
    HDFMXFUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(url, [url, folder, videoFolder,
                                                                             handler](HDFNodeType n) {
        if (n & 0x3) {
            // The video bit counts only inside the layout's video folder. With n = 0x3 there, the
            // result is the video essence type with 0x2 added; in /CONTENTS/AUDIO the audio
            // essence type replaces whatever was chosen here.
            HDFNodeType v = ((n & 0x1) && card::endsWith(folder, videoFolder)) ? kHDFNodeTypeCardVideoEssence
                                                                               : kHDFNodeTypeNone;
            if (n & 0x2)
                v = card::endsWith(folder, "/CONTENTS/AUDIO") ? kHDFNodeTypeCardAudioEssence : v | 0x2;
            return handler(v);
        }
        if (!card::endsWith(folder, "/CONTENTS/PROXY"))
            return handler(kHDFNodeTypeNone);
        card::askLevel(*HDFAppleAVUtility::sharedInstance(), url, handler, proxyLevel);
    });
}

void discoverNodeType(const CardLayout& layout, const HDFURL& url, HDFNodeTypeHandler handler)
{
    if (!handler)
        return;
    const std::string path = card::upper(url.string());
    const std::string name = card::upper(url.filename().string());
    // The file name must follow the folder directly, so a file in a subfolder of it does not
    // match. Both sides are upper case, which makes the test ignore case.
    const auto holds = [&](const std::string& folder) {
        return path.find(folder + "/" + name) != std::string::npos;
    };
    const std::string videoFolder = layout.videoFolder;
    HDFMXFUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(url, [=](HDFNodeType n) {
        // Once the MXF probe recognises a file, its folder alone decides; one outside the video
        // and audio folders ends as none and never reaches the extension tests below.
        if (n != kHDFNodeTypeNone) {
            return handler(holds(videoFolder)         ? kHDFNodeTypeCardVideoEssence
                           : holds("/CONTENTS/AUDIO") ? kHDFNodeTypeCardAudioEssence
                                                      : kHDFNodeTypeNone);
        }
        if (holds("/CONTENTS/CLIP") && card::endsWith(path, ".XML"))
            return handler(kHDFNodeTypeCardClipXML);
        if (holds("/CONTENTS/ICON"))
            return handler(endsWithAny(path, {".BMP", ".JPEG", ".JPG"}) ? kHDFNodeTypeCardIcon
                                                                        : kHDFNodeTypeNone);
        if (holds("/CONTENTS/PROXY") && endsWithAny(path, {".MOV", ".MP4"})) {
            return HDFAppleAVUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(
                    url, [handler](HDFNodeType level) { handler(proxyLevel(level)); });
        }
        handler(kHDFNodeTypeNone);
    });
}

HDFURL clipXMLFile(const CardLayout& layout, const HDFURL& url)
{
    // The XML shares the clip's stem: CONTENTS/AVCLIP/A.MXF leads to CONTENTS/CLIP/A.xml. An empty
    // folder text ends the lookup before a path is built from it.
    const std::string folder =
            card::replaceFolderText(url.parent_path().string(), layout.videoFolder, "/CONTENTS/CLIP");
    if (folder.empty())
        return {};
    return card::resolveFile(HDFURL(folder) / (card::stem(url) + ".xml"));
}

std::vector<HDFURL> volume(const CardLayout& layout, const HDFURL& url)
{
    const HDFURL folder = url.parent_path();
    // The extension and both folder levels must match, ignoring case, so an MXF file from
    // CONTENTS/AUDIO gets an empty list, not the video volume.
    if (!card::equalsNoCase(url.extension().string(), ".mxf") ||
        !card::equalsNoCase(folder.filename().string(), layout.videoFolderName) ||
        !card::equalsNoCase(folder.parent_path().filename().string(), "contents"))
        return {};
    return card::volume(folder, [](const HDFURL& entry) {
        return card::equalsNoCase(entry.extension().string(), ".mxf");
    });
}

} // namespace pellix::panasonic
