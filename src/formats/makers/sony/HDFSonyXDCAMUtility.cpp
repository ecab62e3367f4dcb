/*
 * Finds the XML sidecar beside a clip and turns its LTC start value into a BCD timecode. The path
 * runs from folder search through parsing, tag lookup, reversal and a form check to splitting the
 * text into fields and taking out the drop-frame flag. A missing sidecar, damaged XML or unusable
 * LTC text ends in kInvalidBCDTimecode, whereas a missing rate only leaves the frames value as
 * read. The metadata dictionary is built from that single result, and no state is kept between
 * calls.
 */
#include "formats/makers/sony/HDFSonyXDCAMUtility.h"

#include "formats/HDFStartTimecodeText.h"

#include "formats/HDFSharedInstance.h"
#include "formats/makers/CardMetadata.h"
#include "formats/HDFCardPaths.h"
#include "base/Log.h"
#include "media/timecode/AVMTimeCode.h"
#include "util/xml/KRVXmlUtility.h"
#include "util/xml/XmlTree.h"

#include <cmath>

#include <cstdlib>

namespace pellix {

namespace {

// The LTC frames byte carries the drop-frame flag, which shows as 40 in its decimal digits: no
// label reaches 40 at a rate up to 30, so there frames of 40 or more carry the flag.
constexpr uint64_t kDropFrameFlag = 40;

// An unknown rate (0) and rates above 30 answer false: at 50 a frames value of 45 can be a real
// label.
bool carriesDropFrameFlag(uint64_t frames, float rate)
{
    return rate > 0.0f && rate <= 30.0f && frames >= kDropFrameFlag;
}

// 29.97 (NTSC 30) is the one LTC rate whose flag makes the count drop labels.
bool dropsLabels(float rate)
{
    return rate > 29.0f && rate < 30.0f;
}

} // namespace

HDFURL HDFSonyXDCAMUtility::metadataFileCorrespondingToVideoFile(const HDFURL& url) const
{
    const std::string clip = card::stem(url);
    for (const auto& entry : card::listing(url.parent_path())) {
        const std::string name = entry.filename().string();
        // Dot files are passed over because a hidden companion such as "._C0001M01.XML" would also
        // pass the name test below.
        if (name.empty() || name.front() == '.')
            continue;
        // The clip name may sit anywhere in the entry's name, so C0001 finds C0001M01.XML. If
        // several entries match, listing order decides.
        if (card::endsWith(card::upper(name), ".XML") && card::containsNoCase(name, clip) &&
            card::isFile(entry))
            return entry;
    }
    return {};
}

std::optional<std::string> HDFSonyXDCAMUtility::xmlValueInMetadataFile(const HDFURL& path,
                                                                       const std::string& tag,
                                                                       const std::string& descriptor,
                                                                       const std::string& valueLine) const
{
    return KRVXmlUtility::stripValueFromInfo(KRVXmlUtility::findXmlTagInfo(tag, path, descriptor), valueLine);
}

AVMBCDTimecode HDFSonyXDCAMUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    const HDFURL sidecar = metadataFileCorrespondingToVideoFile(url);
    if (sidecar.empty())
        return kInvalidBCDTimecode;
    // A sidecar cut short (a failed copy) may still yield half a value: no timecode from it.
    const XmlNode document = KRVXmlUtility::xmlDocumentForXmlFile(sidecar);
    if (!document || !document.tree()->wellFormed()) {
        // When no document could be loaded at all, the result is the same but nothing is logged.
        if (document)
            logf("The clip sidecar {} is damaged: no start timecode taken from it", sidecar.string());
        return kInvalidBCDTimecode;
    }
    // Both lookups search the one parsed document, so the sidecar is not loaded again for the
    // rate.
    const auto value = [&document](const char* tag, const char* descriptor, const char* valueLine) {
        return KRVXmlUtility::stripValueFromInfo(KRVXmlUtility::findTagLine(tag, document, descriptor),
                                                 valueLine);
    };
    const auto ltc = value("<LtcChange frameCount=", "status=\"increment\"", "value=\"");
    const auto text = ltc ? AVMTimeCode::reverseTimecodeString(*ltc) : std::nullopt;
    if (!text || !AVMTimeCode::textualTimecodeHasProperForm(*text))
        return kInvalidBCDTimecode;
    const auto fps = value("<LtcChangeTable", "tcFps=", "tcFps=");
    // A missing or unreadable tcFps gives rate 0, which turns off the flag handling below.
    const float rate = fps ? std::strtof(fps->c_str(), nullptr) : 0.0f;
    uint64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    AVMTimeCode::breakTextualTimecodeIntoComponents(*text, hours, minutes, seconds, frames);
    const bool flagged = carriesDropFrameFlag(frames, rate);
    // At 29.97 a frames value of 52 becomes 12 with drop-frame counting; at 25 it also becomes 12,
    // but without it.
    const TimecodeFields fields{hours, minutes, seconds, flagged ? frames - kDropFrameFlag : frames};
    // The rate is passed on as a whole number: 29.97 goes in as 30 and 23.976 as 24.
    return HDFStartTimecodeText::bcdStartTimecode(fields, flagged && dropsLabels(rate), *ltc,
                                                  AVMVideoFrameRate(std::lround(rate)), sidecar);
}

// The requested keys are ignored. An invalid timecode is handed to setStartTimecode as well, so
// that call decides whether entries are made.
Dictionary HDFSonyXDCAMUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                               const std::vector<std::string>&) const
{
    Dictionary metadata;
    card::setStartTimecode(metadata, bcdStartTimecodeForVideoFileAtURL(url));
    return metadata;
}

std::shared_ptr<HDFSonyXDCAMUtility> HDFSonyXDCAMUtility::sharedInstance()
{
    return hdfSharedInstance<HDFSonyXDCAMUtility>();
}

} // namespace pellix
