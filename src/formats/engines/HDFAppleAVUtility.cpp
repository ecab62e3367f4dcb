#include "formats/engines/HDFAppleAVUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/HDFSharedInstance.h"
#include "media/image/AVMImage.h"
#include "media/timecode/AVMTimeCode.h"

namespace pellix {

HDFAppleAVUtility::HDFAppleAVUtility()
{
    setIdentity("Apple", "Apple QuickTime", 5, 0, 1);
}

std::shared_ptr<HDFAppleAVUtility> HDFAppleAVUtility::utility()
{
    return std::make_shared<HDFAppleAVUtility>();
}

std::shared_ptr<HDFAppleAVUtility> HDFAppleAVUtility::sharedInstance()
{
    return hdfSharedInstance<HDFAppleAVUtility>();
}

Dictionary HDFAppleAVUtility::defaultVideoReaderOutputSettings()
{
    Dictionary settings;
    settings.set("PixelFormatType", uint64_t(32));
    settings.set("IOSurfaceProperties", Dictionary{});
    return settings;
}

void HDFAppleAVUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                               HDFNodeTypeHandler handler) const
{
    discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
}

HDFNodeType HDFAppleAVUtility::nodeTypeOfFileAtURL(const HDFURL&) const
{
    return kHDFNodeTypeNone;
}

void HDFAppleAVUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    if (handler)
        handler(nodeTypeOfFileAtURL(url));
}

AVMBCDTimecode HDFAppleAVUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    const Dictionary metadata = metadataDictionaryForFileAtURL(url);
    const auto text = metadata.string(kHDFMediaMetadataTextualStartTimecode);
    const Value* rate = metadata.find(kHDFMediaMetadataFrameRate);
    if (!text || !AVMTimeCode::textualTimecodeHasProperForm(*text) || !rate || rate->string())
        return kInvalidBCDTimecode;
    return AVMTimeCode::bcdTimecodeFromTextualTimecodeVideoFrameRate(
            *text, AVMVideoFrameRate(rate->unsignedIntegerValue()));
}

void HDFAppleAVUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL&, uint64_t, HDFPosterHandler handler) const
{
    if (handler)
        handler(std::make_shared<AVMImage>());
}

bool HDFAppleAVUtility::pathSeemsToBeQuickTimeCompliant(const std::string& path) const
{
    return fileAtURLHasVideoTrack(path);
}

} // namespace pellix
