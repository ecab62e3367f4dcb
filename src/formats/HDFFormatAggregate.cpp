// The aggregate's set-up and its ordered utility lists.
#include "formats/HDFFormatAggregate.h"

#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/digital/HDFDPXUtility.h"
#include "formats/digital/HDFMXFUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/makers/HDFMakerUtilities.h"
#include "formats/makers/canon/HDFCanonAVCHDUtility.h"
#include "formats/makers/canon/HDFCanonEOSCinemaUtility.h"
#include "formats/makers/canon/HDFCanonEOSConsumerUtility.h"
#include "formats/makers/canon/HDFCanonXFUtility.h"
#include "formats/makers/gopro/HDFGoProHeroUtility.h"
#include "formats/makers/jvc/HDFJVCProHDProResUtility.h"
#include "formats/makers/jvc/HDFJVCProHDXDCAMUtility.h"
#include "formats/makers/panasonic/HDFPanasonicAVCCAMUtility.h"
#include "formats/makers/panasonic/HDFPanasonicP2Utility.h"
#include "formats/makers/panasonic/HDFPanasonicVaricamUtility.h"
#include "formats/makers/sony/HDFSonyNXCAMUtility.h"
#include "formats/makers/sony/HDFSonyXAVCMXFUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMExUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMHDUtility.h"

#include <algorithm>

namespace pellix {
namespace {

HDFUtilityList concatenated(HDFUtilityList first, const HDFUtilityList& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

bool listHoldsClassOf(const HDFUtilityList& list, const HDFUtilityRef& utility)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const HDFUtilityRef& entry) { return entry->isEqualToUtility(utility.get()); });
}

} // namespace

HDFFormatAggregate::HDFFormatAggregate()
    : discoveryCacheQueue_(SerialQueue::make("Discovery Cache Queue")),
      formatSearchQueue_(SerialQueue::make("Format Queue"))
{
}

std::shared_ptr<HDFFormatAggregate> HDFFormatAggregate::sharedInstance()
{
    static const auto* instance =
            new std::shared_ptr<HDFFormatAggregate>(std::make_shared<HDFFormatAggregate>());
    return *instance;
}

HDFUtilityRef HDFFormatAggregate::utilityWithName(const std::string& name) const
{
    for (const auto& utility : orderedUtilitiesByFormatDiscoverySpeed()) {
        if (utility->name() == name)
            return utility;
    }
    return nullptr;
}

HDFUtilityList HDFFormatAggregate::utilitiesFalselyIdenifyingAsAVPlaybackCapable() const
{
    return {HDFAVCHDUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::utilitiesFalselyIdenifyingAsFFmpegPlaybackCapable() const
{
    return {HDFPanasonicP2Utility::sharedInstance(), HDFRedONEUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::utilitiesNeedingOldQuickTimeToPlayback() const
{
    return {HDFPanasonicP2Utility::sharedInstance(), HDFRedONEUtility::sharedInstance()};
}

HDFUtilityRef
HDFFormatAggregate::subsequentUtilityInPrecendenceOrderingForUtility(const HDFUtilityRef& utility) const
{
    if (!utility)
        return nullptr;
    const HDFUtilityList list = formatUtilitiesOrderedByPrecedence();
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i]->isEqualToUtility(utility.get()))
            return list[i + 1];
    }
    return nullptr;
}

HDFUtilityList HDFFormatAggregate::playbackUtilities() const
{
    return formatUtilitiesOrderedByPrecedence();
}

HDFUtilityList HDFFormatAggregate::formatUtilitiesOrderedByPrecedence()
{
    return {HDFAppleAVUtility::sharedInstance(), HDFFFmpegUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::videoFileDecoders() const
{
    return {HDFRedUtility::sharedInstance(), HDFAppleAVUtility::sharedInstance(),
            HDFFFmpegUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::imageSequenceDecoders() const
{
    return {HDFARRIRawUtility::sharedInstance(), HDFAdobeCinemaDNGUtility::sharedInstance(),
            HDFDPXUtility::sharedInstance(), HDFRawImageSequenceUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::directoryVolumeDecoders() const
{
    return imageSequenceDecoders();
}

HDFUtilityList HDFFormatAggregate::imageSequenceUtilities() const
{
    return imageSequenceDecoders();
}

HDFUtilityList HDFFormatAggregate::videoDecoderUtilities() const
{
    return concatenated(videoFileDecoders(), directoryVolumeDecoders());
}

HDFUtilityList HDFFormatAggregate::mediaDecoderUtilities() const
{
    return {HDFARRIRawUtility::sharedInstance(), HDFAdobeCinemaDNGUtility::sharedInstance(),
            HDFRedUtility::sharedInstance(),     HDFRawImageSequenceUtility::sharedInstance(),
            HDFAppleAVUtility::sharedInstance(), HDFFFmpegUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::avchdUtilities() const
{
    return {HDFSonyNXCAMUtility::sharedInstance(), HDFPanasonicAVCCAMUtility::sharedInstance(),
            HDFCanonAVCHDUtility::sharedInstance(), HDFAVCHDUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::mxfUtilities() const
{
    return {HDFCanonXFUtility::sharedInstance(),     HDFCanonEOSCinemaUtility::sharedInstance(),
            HDFPanasonicP2Utility::sharedInstance(), HDFPanasonicVaricamUtility::sharedInstance(),
            HDFSonyXDCAMHDUtility::sharedInstance(), HDFSonyXAVCMXFUtility::sharedInstance(),
            HDFMXFUtility::sharedInstance()};
}

HDFUtilityList HDFFormatAggregate::allUtilities() const
{
    HDFUtilityList list = concatenated(mxfUtilities(), playbackUtilities());
    list = concatenated(std::move(list), avchdUtilities());
    list.push_back(HDFRedUtility::sharedInstance());
    return concatenated(std::move(list), imageSequenceUtilities());
}

HDFUtilityList HDFFormatAggregate::orderedUtilitiesByFormatDiscoverySpeed() const
{
    HDFUtilityList list{HDFARRIRawUtility::sharedInstance(),
                        HDFAdobeCinemaDNGUtility::sharedInstance(),
                        HDFDPXUtility::sharedInstance(),
                        HDFRedUtility::sharedInstance(),
                        HDFRawImageSequenceUtility::sharedInstance(),
                        HDFCanonEOSConsumerUtility::sharedInstance(),
                        HDFGoProHeroUtility::sharedInstance(),
                        HDFJVCProHDProResUtility::sharedInstance(),
                        HDFSonyXDCAMExUtility::sharedInstance(),
                        HDFJVCProHDXDCAMUtility::sharedInstance(),
                        HDFSonyNXCAMUtility::sharedInstance(),
                        HDFPanasonicAVCCAMUtility::sharedInstance(),
                        HDFCanonAVCHDUtility::sharedInstance(),
                        HDFCanonXFUtility::sharedInstance(),
                        HDFCanonEOSCinemaUtility::sharedInstance(),
                        HDFPanasonicP2Utility::sharedInstance(),
                        HDFPanasonicVaricamUtility::sharedInstance(),
                        HDFSonyXDCAMHDUtility::sharedInstance(),
                        HDFSonyXAVCMXFUtility::sharedInstance(),
                        HDFAVCHDUtility::sharedInstance(),
                        HDFMXFUtility::sharedInstance()};
    return concatenated(std::move(list), playbackUtilities());
}

HDFUtilityList HDFFormatAggregate::orderedNonDecoderUtilitiesByFormatDiscoverySpeed() const
{
    const HDFUtilityList decoders = videoDecoderUtilities();
    HDFUtilityList list = orderedUtilitiesByFormatDiscoverySpeed();
    std::erase_if(list, [&](const HDFUtilityRef& utility) { return listHoldsClassOf(decoders, utility); });
    return list;
}

} // namespace pellix
