// The aggregate's set-up and its ordered utility lists: the decoders ordered by the reader-family
// table, the card utilities by the one list here.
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

#include "readers/ReaderFamilies.h"

#include <algorithm>

namespace pellix {
namespace {

// Builds the ordered lists of utility singletons that the searches and track probes walk. Decoder
// lists start from the reader-family table: a filter picks probes, these are sorted by discovery
// rank, and their names are resolved to singletons through a fixed list. Card lists come from one
// constant table, taken whole or by group. The discovery-speed list joins both kinds, with the
// cards set between the lower-ranked probes and the rest. Lists are returned by value, so a caller
// may erase or reorder entries freely.
HDFUtilityList concatenated(HDFUtilityList first, const HDFUtilityList& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Compares with isEqualToUtility, not by pointer, so two objects of one class count as the same.
// Entries of the list are dereferenced unchecked and must not be null.
bool listHoldsClassOf(const HDFUtilityList& list, const HDFUtilityRef& utility)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const HDFUtilityRef& entry) { return entry->isEqualToUtility(utility.get()); });
}

// The utilities that recognise a reader family's clips, found by the names the family table gives.
HDFUtilityRef familyProbeNamed(const std::string& name)
{
    // A probe in the family table needs an entry here too: without one its name resolves to null
    // and inDiscoveryOrder leaves it out. The list is not deleted, so it stays usable while static
    // objects are destroyed at exit.
    static const auto* probes = new HDFUtilityList{HDFARRIRawUtility::sharedInstance(),
                                                   HDFAdobeCinemaDNGUtility::sharedInstance(),
                                                   HDFDPXUtility::sharedInstance(),
                                                   HDFRedUtility::sharedInstance(),
                                                   HDFRawImageSequenceUtility::sharedInstance(),
                                                   HDFAppleAVUtility::sharedInstance(),
                                                   HDFFFmpegUtility::sharedInstance()};
    for (const auto& utility : *probes) {
        if (utility->name() == name)
            return utility;
    }
    return nullptr;
}

// The card utilities (which decode nothing themselves) in discovery order, each with its group.
enum class CardGroup { other, avchd, mxf };
// cardsOf is called for avchd and mxf; a card marked other is reached through the whole table.
struct Card {
    HDFUtilityRef utility;
    CardGroup group;
};

const std::vector<Card>& cards()
{
    // This order passes unchanged into the discovery-speed list and, through cardsOf, into the
    // avchd and mxf lists, so moving one row can alter more than one list. HDFAVCHDUtility and
    // HDFMXFUtility stand last in their groups, and a search in list order asks them after the
    // group's other cards have declined.
    static const auto* list =
            new std::vector<Card>{{HDFCanonEOSConsumerUtility::sharedInstance(), CardGroup::other},
                                  {HDFGoProHeroUtility::sharedInstance(), CardGroup::other},
                                  {HDFJVCProHDProResUtility::sharedInstance(), CardGroup::other},
                                  {HDFSonyXDCAMExUtility::sharedInstance(), CardGroup::other},
                                  {HDFJVCProHDXDCAMUtility::sharedInstance(), CardGroup::other},
                                  {HDFSonyNXCAMUtility::sharedInstance(), CardGroup::avchd},
                                  {HDFPanasonicAVCCAMUtility::sharedInstance(), CardGroup::avchd},
                                  {HDFCanonAVCHDUtility::sharedInstance(), CardGroup::avchd},
                                  {HDFCanonXFUtility::sharedInstance(), CardGroup::mxf},
                                  {HDFCanonEOSCinemaUtility::sharedInstance(), CardGroup::mxf},
                                  {HDFPanasonicP2Utility::sharedInstance(), CardGroup::mxf},
                                  {HDFPanasonicVaricamUtility::sharedInstance(), CardGroup::mxf},
                                  {HDFSonyXDCAMHDUtility::sharedInstance(), CardGroup::mxf},
                                  {HDFSonyXAVCMXFUtility::sharedInstance(), CardGroup::mxf},
                                  {HDFAVCHDUtility::sharedInstance(), CardGroup::avchd},
                                  {HDFMXFUtility::sharedInstance(), CardGroup::mxf}};
    return *list;
}

HDFUtilityList cardsOf(CardGroup group)
{
    HDFUtilityList list;
    for (const Card& card : cards()) {
        if (card.group == group)
            list.push_back(card.utility);
    }
    return list;
}

// The utilities of these recognisers, in discovery order.
HDFUtilityList inDiscoveryOrder(std::vector<ReaderFamilyProbe> probes)
{
    // Being stable, the sort leaves probes of equal rank in family-table order: ranks 3, 1, 3
    // become 1, then the two 3s as they stood.
    std::stable_sort(probes.begin(), probes.end(),
                     [](const ReaderFamilyProbe& a, const ReaderFamilyProbe& b) {
                         return a.discoveryRank < b.discoveryRank;
                     });
    HDFUtilityList list;
    for (const ReaderFamilyProbe& probe : probes) {
        // Dropping unresolved names here keeps nulls out of the lists, whose users call through
        // the entries without a check.
        if (auto utility = familyProbeNamed(probe.utilityName))
            list.push_back(std::move(utility));
    }
    return list;
}

// The recognisers of the families that pass the filter; with primaryOnly, each family's own
// recogniser alone.
template <class Filter>
HDFUtilityList familyProbes(Filter filter, bool primaryOnly = false)
{
    std::vector<ReaderFamilyProbe> chosen;
    for (const ReaderFamily& family : ReaderFamilies::all()) {
        if (!filter(family))
            continue;
        // min gives 0 for a family without probes, which keeps the iterator sum below in range. A
        // family with three probes yields 1 with primaryOnly and 3 without; the one kept is the
        // first in the table, whatever its rank.
        const size_t count = primaryOnly ? std::min<size_t>(1, family.probes.size()) : family.probes.size();
        chosen.insert(chosen.end(), family.probes.begin(), family.probes.begin() + long(count));
    }
    return inDiscoveryOrder(std::move(chosen));
}

// The recognisers asked before the card utilities, or those asked after them.
HDFUtilityList familyProbesAskedBeforeCards(bool before)
{
    std::vector<ReaderFamilyProbe> chosen;
    for (const ReaderFamily& family : ReaderFamilies::all()) {
        for (const ReaderFamilyProbe& probe : family.probes) {
            // A probe ranked exactly kCardDiscoveryRank compares false and so goes after the
            // cards. Calls with true and false split the probes without overlap or loss.
            if ((probe.discoveryRank < kCardDiscoveryRank) == before)
                chosen.push_back(probe);
        }
    }
    return inDiscoveryOrder(std::move(chosen));
}

} // namespace

HDFFormatAggregate::HDFFormatAggregate()
    : discoveryCacheQueue_(SerialQueue::make("Discovery Cache Queue")),
      formatSearchQueue_(SerialQueue::make("Format Queue"))
{
}

std::shared_ptr<HDFFormatAggregate> HDFFormatAggregate::sharedInstance()
{
    // The searches and cache writes call shared_from_this, which throws unless a shared_ptr owns
    // the object, hence make_shared. The holder is not freed, so queued work can still use the
    // aggregate during exit.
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
    // Writing i + 1 < size keeps an empty list from wrapping the unsigned bound, as size - 1
    // would. The last entry is not compared, so with A, B the answer for A is B and for B null,
    // which precedenceSearch takes as its end.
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
    // Precedence is discovery rank among the playback engines. The core search reads the first two
    // entries and the cache lookup starts from the front one, so the family table must supply at
    // least two engine probes that resolve.
    return familyProbes([](const ReaderFamily& family) { return family.isPlaybackEngine; });
}

HDFUtilityList HDFFormatAggregate::videoFileDecoders() const
{
    return familyProbes([](const ReaderFamily& family) { return !family.readsFolders; });
}

HDFUtilityList HDFFormatAggregate::imageSequenceDecoders() const
{
    return familyProbes([](const ReaderFamily& family) { return family.readsFolders; });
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
    // Rank order holds within each half but not across the join: a file decoder precedes a folder
    // decoder even when its rank is higher.
    return concatenated(videoFileDecoders(), directoryVolumeDecoders());
}

HDFUtilityList HDFFormatAggregate::mediaDecoderUtilities() const
{
    return familyProbes([](const ReaderFamily&) { return true; }, true);
}

HDFUtilityList HDFFormatAggregate::avchdUtilities() const
{
    return cardsOf(CardGroup::avchd);
}

HDFUtilityList HDFFormatAggregate::mxfUtilities() const
{
    return cardsOf(CardGroup::mxf);
}

HDFUtilityList HDFFormatAggregate::allUtilities() const
{
    HDFUtilityList list = concatenated(mxfUtilities(), playbackUtilities());
    list = concatenated(std::move(list), avchdUtilities());
    // Engines are filtered out because playbackUtilities has already added them, and folder
    // readers because they are appended last.
    list = concatenated(std::move(list), familyProbes([](const ReaderFamily& family) {
                            return !family.readsFolders && !family.isPlaybackEngine;
                        }));
    return concatenated(std::move(list), imageSequenceUtilities());
}

HDFUtilityList HDFFormatAggregate::orderedUtilitiesByFormatDiscoverySpeed() const
{
    // Were kCardDiscoveryRank 10, probes ranked 5 and 8 would come first, then the cards, then
    // probes ranked 10 and 20.
    HDFUtilityList list = familyProbesAskedBeforeCards(true);
    for (const Card& card : cards())
        list.push_back(card.utility);
    return concatenated(std::move(list), familyProbesAskedBeforeCards(false));
}

HDFUtilityList HDFFormatAggregate::orderedNonDecoderUtilitiesByFormatDiscoverySpeed() const
{
    // Family probes are either file or folder decoders, so this list covers both kinds and the
    // erase below leaves the card utilities in table order.
    const HDFUtilityList decoders = videoDecoderUtilities();
    HDFUtilityList list = orderedUtilitiesByFormatDiscoverySpeed();
    std::erase_if(list, [&](const HDFUtilityRef& utility) { return listHoldsClassOf(decoders, utility); });
    return list;
}

} // namespace pellix
