// The single entry point for recognising an item: the format utilities in fixed ordered lists,
// the asynchronous searches that ask them one after another, a cache of what the node-type
// searches found, and the registry of decodable files under a set of paths.
#pragma once

#include "base/Dictionary.h"
#include "base/SerialQueue.h"
#include "formats/HDFUtility.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellix {

// (utility or null, the item's URL, node type); no match is (null, URL, 0).
using HDFFormatCompletion =
        std::function<void(HDFUtilityRef utility, const HDFURL& url, HDFNodeType nodeType)>;
// Path -> the decoder utilities that find a video track there (empty for an unclaimed file).
using HDFDecodableFileRegistry = std::map<std::string, HDFUtilityList>;

inline constexpr const char* kHDFCacheURLKey = "cacheURLKey";
inline constexpr const char* kHDFCacheVolumeKey = "cacheVolumeKey";
inline constexpr const char* kHDFCacheNodeTypeKey = "cacheNodeTypeKey";

class HDFFormatAggregate : public std::enable_shared_from_this<HDFFormatAggregate> {
public:
    HDFFormatAggregate();

    static std::shared_ptr<HDFFormatAggregate> sharedInstance();

    // The entry of the discovery-speed list whose name is exactly the text; null when none.
    HDFUtilityRef utilityWithName(const std::string& name) const;
    HDFUtilityList utilitiesFalselyIdenifyingAsAVPlaybackCapable() const;
    HDFUtilityList utilitiesFalselyIdenifyingAsFFmpegPlaybackCapable() const;
    HDFUtilityList utilitiesNeedingOldQuickTimeToPlayback() const;
    // The entry after the utility's class in the precedence list; null when absent or last.
    HDFUtilityRef subsequentUtilityInPrecendenceOrderingForUtility(const HDFUtilityRef& utility) const;

    // --- searches; each completion is called exactly once, on the thread of the deciding step ---
    // Asks the utility, then the ones after it in precedence order, for a node type.
    void orderedUtilitiesNodeTypeSearchForItemAtURLStartingWithUtility(const HDFURL& url,
                                                                       HDFUtilityRef utility,
                                                                       HDFFormatCompletion completion);
    // Asks the list's utilities in order for a node type; with nodeTypes 0 none may win.
    void orderedUtilitiesNodeTypeSearchForItemAtURLInOrderedList(const HDFURL& url, HDFUtilityList list,
                                                                 uint64_t nodeTypes,
                                                                 HDFFormatCompletion completion);
    // The list search over platform, FFmpeg, ARRIRAW, CinemaDNG, RED, raw image sequence.
    void discoverCoreUtilityForItemAtURL(const HDFURL& url, uint64_t nodeTypes,
                                         HDFFormatCompletion completion);
    void discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(const HDFURL& url,
                                                                       HDFUtilityList utilities,
                                                                       HDFFormatCompletion completion);
    // The cache's answer, unless there is none or rediscovery is asked for: then the precedence
    // search from the first playback utility.
    void discoverFormatUtilityForItemAtURLRediscoverIfAlreadyAnalyzed(const HDFURL& url, bool rediscover,
                                                                      HDFFormatCompletion completion);
    // The first utility whose playback level carries a video-essence bit; later steps on
    // "Format Queue". The cache is neither read nor written.
    void discoverFirstMatchingFormatUtilityForItemAtURL(const HDFURL& url, HDFUtilityList utilities,
                                                        HDFFormatCompletion completion);
    void discoverPlaybackUtilityForItemAtURL(const HDFURL& url, HDFFormatCompletion completion);

    // --- lists (fresh each call, of the utilities' singletons) ---
    HDFUtilityList allUtilities() const;
    HDFUtilityList orderedUtilitiesByFormatDiscoverySpeed() const;
    HDFUtilityList orderedNonDecoderUtilitiesByFormatDiscoverySpeed() const;
    HDFUtilityList imageSequenceUtilities() const;
    HDFUtilityList avchdUtilities() const;
    HDFUtilityList mxfUtilities() const;
    HDFUtilityList videoFileDecoders() const;
    HDFUtilityList directoryVolumeDecoders() const;
    HDFUtilityList imageSequenceDecoders() const;
    HDFUtilityList videoDecoderUtilities() const;
    HDFUtilityList mediaDecoderUtilities() const;
    HDFUtilityList playbackUtilities() const;
    static HDFUtilityList formatUtilitiesOrderedByPrecedence();

    // --- synchronous track probes: the given decoders, in order, that find such a track ---
    HDFUtilityList videoFileDecodersIdentifyingAVideoTrackInFileAtURL(const HDFURL& url) const;
    HDFUtilityList videoDirectoryDecodersIdentifyingAVideoTrackInFileAtURL(const HDFURL& url) const;
    HDFUtilityList videoDecodersIdentifyingAVideoTrackInFileAtURL(const HDFURL& url) const;
    HDFUtilityList videoDecodersIdentifyingAVideoTrackInFileAtURLDecoderUtilitiesToCheck(
            const HDFURL& url, const HDFUtilityList& decoders) const;
    HDFUtilityList audioDecodersIdentifyingAnAudioTrackInFileAtURL(const HDFURL& url,
                                                                   const HDFUtilityList& decoders) const;

    // --- registry (synchronous) ---
    HDFDecodableFileRegistry
    decodableFileRegistryForFileSystemPaths(const std::vector<std::string>& paths) const;
    // Stops once the registry holds `threshold` entries; files whose extension contains an
    // ignored extension (case-insensitively, "." removed) are left out.
    HDFDecodableFileRegistry decodableFileRegistryForFileSystemPathsQuitThreshold(
            const std::vector<std::string>& paths, uint64_t threshold,
            const std::vector<std::string>& extensionsToIgnore) const;

    // --- cache: every read and write on "Discovery Cache Queue" ---
    void addEntryToFormatCacheForURL(const HDFURL& url, const HDFUtilityRef& utility, HDFNodeType nodeType);
    void clearFormatCache();
    // A copy of the cache, taken on its queue: URL text -> {"cacheURLKey", "cacheVolumeKey",
    // "cacheNodeTypeKey"}.
    Dictionary formatDiscoveryCache() const;
    const std::shared_ptr<SerialQueue>& discoveryCacheQueue() const { return discoveryCacheQueue_; }
    const std::shared_ptr<SerialQueue>& formatSearchQueue() const { return formatSearchQueue_; }
    bool cacheDiscoveredFormatItems() const { return cacheDiscoveredFormatItems_.load(); }
    void setCacheDiscoveredFormatItems(bool cache) { cacheDiscoveredFormatItems_.store(cache); }

private:
    static void listSearch(std::weak_ptr<HDFFormatAggregate> weakSelf, HDFURL url, HDFUtilityList list,
                           uint64_t nodeTypes, HDFFormatCompletion completion);
    static void precedenceSearch(std::weak_ptr<HDFFormatAggregate> weakSelf, HDFURL url,
                                 HDFUtilityRef utility, HDFFormatCompletion completion);
    static void recordMatch(const std::weak_ptr<HDFFormatAggregate>& weakSelf, const HDFURL& url,
                            const HDFUtilityRef& utility, HDFNodeType nodeType);

    Dictionary formatDiscoveryCache_; // touched only on discoveryCacheQueue_
    std::shared_ptr<SerialQueue> discoveryCacheQueue_;
    std::shared_ptr<SerialQueue> formatSearchQueue_;
    std::atomic<bool> cacheDiscoveredFormatItems_{true};
};

} // namespace pellix
