// The load road of the application: a load request (from the parent or the open panel) is
// checked, given its LUT and, when it lacks the clip metadata, the player's own recognition; it
// becomes one playback item, a new composition player and the configure call the item's route
// picks. Owns the composition player and the item of the current load. Main thread only.
#pragma once

#include "app/PXPPlaybackItem.h"
#include "base/Dictionary.h"
#include "base/ErrorStatus.h"
#include "base/HeldFiles.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

class AVPCompositionPlayer;

class PXPClipLoader : public std::enable_shared_from_this<PXPClipLoader> {
public:
    // Called on the main thread once per load that got as far as a decision: the player is null
    // when the load was refused before one was made.
    using Outcome = std::function<void(const std::shared_ptr<AVPCompositionPlayer>& player,
                                       const PXPPlaybackItem& item, const ErrorStatus& status)>;

    // Where LoadVideoFileAtURL requests go (the application's own media players): told when a
    // request has passed its checks, then handed its recognised item on the main thread.
    struct MediaPlayersHooks {
        std::function<void()> accepted;
        std::function<void(const PXPPlaybackItem& item)> load;
    };

    // Called on the main thread when the current load's video player is in place, ahead of its
    // outcome (its sound may still be being set up).
    using VideoReady = std::function<void(const std::shared_ptr<AVPCompositionPlayer>& player,
                                          const PXPPlaybackItem& item)>;

    explicit PXPClipLoader(Outcome outcome);
    void setVideoReady(VideoReady videoReady) { videoReady_ = std::move(videoReady); }
    void setMediaPlayersHooks(MediaPlayersHooks hooks) { mediaPlayers_ = std::move(hooks); }

    void loadVideoFileAtPathWithMetaData(const std::string& path, const Dictionary& metadata);
    // The registry entry's "playbackFile" with the entry as its metadata; false when it names none.
    bool loadRegistryEntry(const Dictionary& registry, const std::string& key);
    // Checks the clip and every audio file as any load does (a missing audio file is refused
    // here), recognises the clip and hands the item to the media players; a later request
    // supersedes one still being recognised.
    void loadVideoFileAtURL(const std::string& url, const List& audioFiles, const Dictionary& metadata);
    // Recognises the item (file or card folder) and plays it with the open panel's options.
    void openChosenVideoItem(const std::filesystem::path& url);
    // A new composition player for the item, configured by the item's route.
    void loadPlayersForPlaybackItems(const PXPPlaybackItem& item);

    const std::shared_ptr<AVPCompositionPlayer>& compositionPlayer() const { return compositionPlayer_; }
    const PXPPlaybackItem& currentItem() const { return item_; }
    // The option dictionary the current player was given (empty before the first load).
    const Dictionary& decodeOptions() const { return decodeOptions_; }
    // The test probe's number of the last load's route.
    std::optional<int> lastRoute() const { return lastRoute_; }
    // How many loads have configured a player so far.
    uint64_t configuredLoads() const { return configuredLoads_; }
    // How many loads have had their video player ready (and handed on) so far.
    uint64_t videoReadyLoads() const { return videoReadyLoads_; }

    // The clip path of a request: an absolute path or a file:// URI; null for anything else.
    static std::optional<std::filesystem::path> clipPathOfRequest(const std::string& path);
    // The first audio-file entry of a request that names a file by anything but an absolute path
    // or a file:// URI (a relative path, another scheme), as sent; null when every entry is fine.
    // Entries that are no text at all are not counted here: they name no file.
    static std::optional<std::string> unacceptedAudioPath(const List& audioFiles);
    // Whether the request's metadata lacks the clip's own facts (the player then recognises it).
    static bool lacksClipMetadata(const Dictionary& metadata);

private:
    struct Pending;
    void continueLoad(uint64_t load, const std::filesystem::path& clip, const Dictionary& metadata,
                      std::shared_ptr<Pending> pending);
    void refuse(const std::filesystem::path& clip, ErrorStatus status);
    // The clip stays open from the request until its player is configured: recognition, the
    // asset and every probe between share that one open.
    void holdClip(const std::filesystem::path& clip);
    void configure(const std::shared_ptr<AVPCompositionPlayer>& player, const PXPPlaybackItem& item,
                   const Dictionary& options);

    Outcome outcome_;
    VideoReady videoReady_;
    MediaPlayersHooks mediaPlayers_;
    uint64_t loadNumber_ = 0;
    uint64_t mediaLoadNumber_ = 0;
    uint64_t configuredLoads_ = 0;
    uint64_t videoReadyLoads_ = 0;
    std::shared_ptr<AVPCompositionPlayer> compositionPlayer_;
    HeldFiles::Hold heldClip_;
    // From a configuration's start until its outcome is shown, heap trims wait.
    std::shared_ptr<const void> heapReturnsHeld_;
    HeldFiles::Hold heldMediaClip_;
    PXPPlaybackItem item_;
    Dictionary decodeOptions_;
    std::optional<int> lastRoute_;
};

} // namespace pellix
