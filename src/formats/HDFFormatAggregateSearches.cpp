// The aggregate's searches and its format cache.
#include "formats/HDFFormatAggregate.h"

#include "base/GlobalQueue.h"
#include "formats/HDFormat.h"

namespace pellix {
namespace {

// Asks utilities about an item one after another, moving on when an answer does not qualify, and
// keeps found node types in a cache by URL. The list and precedence searches accept a node type
// and record it; the first-match search accepts a playback level with video essence and leaves the
// cache alone. The cache dictionary is touched just on its own serial queue, so a lookup copies
// the entry there and continues elsewhere.
void removeClassOf(HDFUtilityList& list, const HDFUtilityRef& utility)
{
    std::erase_if(list, [&](const HDFUtilityRef& entry) {
        return !entry || entry->isEqualToUtility(utility.get());
    });
}

} // namespace

void HDFFormatAggregate::recordMatch(const std::weak_ptr<HDFFormatAggregate>& weakSelf, const HDFURL& url,
                                     const HDFUtilityRef& utility, HDFNodeType nodeType)
{
    // The list and precedence searches hold the aggregate weakly, so a match arriving after it is
    // gone is still delivered but not cached.
    if (const auto self = weakSelf.lock(); self && self->cacheDiscoveredFormatItems())
        self->addEntryToFormatCacheForURL(url, utility, nodeType);
}

void HDFFormatAggregate::listSearch(std::weak_ptr<HDFFormatAggregate> weakSelf, HDFURL url,
                                    HDFUtilityList list, uint64_t nodeTypes, HDFFormatCompletion completion)
{
    std::erase(list, nullptr);
    if (list.empty()) {
        completion(nullptr, url, kHDFNodeTypeNone);
        return;
    }
    const HDFUtilityRef utility = list.front();
    utility->discoverFormatNodeTypeOfItemAtURL(url, [weakSelf, url, list = std::move(list), nodeTypes,
                                                     completion, utility](HDFNodeType nodeType) mutable {
        // nodeTypes works as a switch here: its bits are not compared with the type found. At 0
        // the utilities are still asked in turn, and the search ends without a match.
        if (nodeType != kHDFNodeTypeNone && nodeTypes != 0) {
            recordMatch(weakSelf, url, utility, nodeType);
            completion(utility, url, nodeType);
            return;
        }
        // Removing the utility just asked, with others of its class, shrinks the list each round
        // and so ends the recursion. This step does not need the aggregate, so the search can
        // outlive it.
        removeClassOf(list, utility);
        listSearch(weakSelf, url, std::move(list), nodeTypes, completion);
    });
}

void HDFFormatAggregate::precedenceSearch(std::weak_ptr<HDFFormatAggregate> weakSelf, HDFURL url,
                                          HDFUtilityRef utility, HDFFormatCompletion completion)
{
    utility->discoverFormatNodeTypeOfItemAtURL(url, [weakSelf, url, utility,
                                                     completion](HDFNodeType nodeType) {
        if (nodeType != kHDFNodeTypeNone) {
            recordMatch(weakSelf, url, utility, nodeType);
            completion(utility, url, nodeType);
            return;
        }
        const auto self = weakSelf.lock();
        // The successor is looked up in the aggregate, so, unlike listSearch, this search ends
        // without a match once the aggregate is gone.
        HDFUtilityRef next = self ? self->subsequentUtilityInPrecendenceOrderingForUtility(utility) : nullptr;
        if (next)
            precedenceSearch(weakSelf, url, std::move(next), completion);
        else
            completion(nullptr, url, kHDFNodeTypeNone);
    });
}

void HDFFormatAggregate::orderedUtilitiesNodeTypeSearchForItemAtURLStartingWithUtility(
        const HDFURL& url, HDFUtilityRef utility, HDFFormatCompletion completion)
{
    if (!utility || !completion)
        return;
    precedenceSearch(weak_from_this(), url, std::move(utility), std::move(completion));
}

void HDFFormatAggregate::orderedUtilitiesNodeTypeSearchForItemAtURLInOrderedList(
        const HDFURL& url, HDFUtilityList list, uint64_t nodeTypes, HDFFormatCompletion completion)
{
    if (!completion)
        return;
    listSearch(weak_from_this(), url, std::move(list), nodeTypes, std::move(completion));
}

void HDFFormatAggregate::discoverCoreUtilityForItemAtURL(const HDFURL& url, uint64_t nodeTypes,
                                                         HDFFormatCompletion completion)
{
    HDFUtilityList core = playbackUtilities();
    for (const auto& utility : mediaDecoderUtilities()) {
        // Comparing pointers works because both lists hold the same singletons. With two playback
        // engines that are also among six family primaries, the result is 2 + 4 = 6 entries, none
        // asked twice.
        if (utility != core[0] && utility != core[1])
            core.push_back(utility);
    }
    // platform, FFmpeg, ARRIRAW, CinemaDNG, RED, raw image sequence
    orderedUtilitiesNodeTypeSearchForItemAtURLInOrderedList(url, std::move(core), nodeTypes,
                                                            std::move(completion));
}

void HDFFormatAggregate::discoverFirstMatchingFormatUtilityForItemAtURL(const HDFURL& url,
                                                                        HDFUtilityList utilities,
                                                                        HDFFormatCompletion completion)
{
    if (!completion)
        return;
    std::erase(utilities, nullptr);
    if (url.empty() || utilities.empty()) {
        completion(nullptr, url, kHDFNodeTypeNone);
        return;
    }
    const HDFUtilityRef utility = utilities.front();
    // The strong reference keeps the aggregate alive for the whole search, whose later steps need
    // formatSearchQueue_.
    auto self = shared_from_this();
    utility->determineMediaPlaybackLevelOfItemAtURL(url, [self, url, utilities = std::move(utilities),
                                                          utility, completion](HDFNodeType level) mutable {
        if (HDFormat::nodeTypeConstitutesVideoEssence(level)) {
            completion(utility, url, level);
            return;
        }
        removeClassOf(utilities, utility);
        // Queuing the next step lets this callback return first, so a long list does not deepen
        // the call stack.
        self->formatSearchQueue_->async([self, url, utilities = std::move(utilities), completion]() mutable {
            self->discoverFirstMatchingFormatUtilityForItemAtURL(url, std::move(utilities),
                                                                 std::move(completion));
        });
    });
}

void HDFFormatAggregate::discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
        const HDFURL& url, HDFUtilityList utilities, HDFFormatCompletion completion)
{
    discoverFirstMatchingFormatUtilityForItemAtURL(url, std::move(utilities), std::move(completion));
}

void HDFFormatAggregate::discoverPlaybackUtilityForItemAtURL(const HDFURL& url,
                                                             HDFFormatCompletion completion)
{
    discoverFirstMatchingFormatUtilityForItemAtURL(url, playbackUtilities(), std::move(completion));
}

void HDFFormatAggregate::discoverFormatUtilityForItemAtURLRediscoverIfAlreadyAnalyzed(
        const HDFURL& url, bool rediscover, HDFFormatCompletion completion)
{
    if (!completion)
        return;
    auto self = shared_from_this();
    discoveryCacheQueue_->async([self, url, rediscover, completion] {
        const Dictionary* cached = self->formatDiscoveryCache_.dictionary(url.string());
        // The pointer leads into the cache, which later blocks on this queue may change, so the
        // entry is copied before the work moves on. Leaving the queue keeps a slow search or
        // completion from holding up cache reads and writes.
        std::optional<Dictionary> entry = cached ? std::optional<Dictionary>(*cached) : std::nullopt;
        GlobalQueue::shared().async([self, url, rediscover, completion, entry = std::move(entry)] {
            HDFUtilityRef utility = entry ? entry->object<HDFUtility>(kHDFCacheVolumeKey) : nullptr;
            // A new match replaces the old entry, but a rediscovery that finds nothing records
            // nothing and leaves the old one in place.
            if (!utility || rediscover) {
                self->orderedUtilitiesNodeTypeSearchForItemAtURLStartingWithUtility(
                        url, formatUtilitiesOrderedByPrecedence().front(), completion);
                return;
            }
            completion(utility, url, entry->unsignedIntegerValue(kHDFCacheNodeTypeKey));
        });
    });
}

void HDFFormatAggregate::addEntryToFormatCacheForURL(const HDFURL& url, const HDFUtilityRef& utility,
                                                     HDFNodeType nodeType)
{
    Dictionary entry;
    entry.set(kHDFCacheURLKey, url);
    entry.set(kHDFCacheVolumeKey, std::static_pointer_cast<Object>(utility));
    entry.set(kHDFCacheNodeTypeKey, uint64_t(nodeType));
    auto self = shared_from_this();
    // The write is queued, not done on return; formatDiscoveryCache takes its turn on the same
    // queue and so sees writes queued before it.
    discoveryCacheQueue_->async([self, key = url.string(), entry = std::move(entry)] {
        self->formatDiscoveryCache_.set(key, entry);
    });
}

void HDFFormatAggregate::clearFormatCache()
{
    auto self = shared_from_this();
    // Entries queued before this are dropped, while a search still running can add its match
    // afterwards.
    discoveryCacheQueue_->async([self] { self->formatDiscoveryCache_ = Dictionary(); });
}

Dictionary HDFFormatAggregate::formatDiscoveryCache() const
{
    Dictionary copy;
    // sync blocks the caller until the copy is made, so call this from outside the cache queue.
    discoveryCacheQueue_->sync([&] { copy = formatDiscoveryCache_; });
    return copy;
}

} // namespace pellix
