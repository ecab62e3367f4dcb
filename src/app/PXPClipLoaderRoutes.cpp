// The configure call of each route, and its completion brought back to the main thread.
#include "app/PXPClipLoader.h"

#include "app/PXPImageVolumeMaker.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "base/MainQueue.h"
#include "playback/composition/AVPCompositionPlayer.h"

namespace pellix {

namespace {

// The composition player reports its outcome and has logged the reason itself.
ErrorStatus statusOfConfiguration(const ErrorStatus& status, const PXPPlaybackItem&)
{
    return status;
}

} // namespace

// Installs the ready handler, then starts the one configure call that fits the item's route. Every
// route ends in the same completion, which hops to the main thread before it touches the loader.
void PXPClipLoader::configure(const std::shared_ptr<AVPCompositionPlayer>& player,
                              const PXPPlaybackItem& item, const Dictionary& options)
{
    std::weak_ptr<PXPClipLoader> weakSelf = weak_from_this();
    std::weak_ptr<AVPCompositionPlayer> weakPlayer = player;
    // Generic, so that it takes the player's report as well as the status made below for a missing
    // route. Because it posts to the main queue, even that immediate failure is reported in a
    // later turn and not from within configure.
    auto completion = [weakSelf, weakPlayer, item](const auto& outcome) {
        MainQueue::async([weakSelf, weakPlayer, item, status = statusOfConfiguration(outcome, item)] {
            auto self = weakSelf.lock();
            auto configured = weakPlayer.lock();
            // Only the player of the current load: a later load has replaced any other.
            if (!self || !configured || configured != self->compositionPlayer_)
                return;
            // Done only after the test above: a stale completion would otherwise release the clip
            // that a later load is holding.
            self->heldClip_.reset();
            if (status)
                ++self->configuredLoads_;
            self->outcome_(configured, item, status);
            // Comes after outcome_, so heap trims keep waiting while the outcome is being handled.
            self->heapReturnsHeld_.reset();
        });
    };
    // Set before any configure call, so an early ready signal finds its handler. The handler holds
    // the player weakly, as a player that stores a strong reference to itself would never be
    // freed.
    player->setVideoPlayerReadyHandler([weakSelf, weakPlayer, item] {
        MainQueue::async([weakSelf, weakPlayer, item] {
            auto self = weakSelf.lock();
            auto ready = weakPlayer.lock();
            if (!self || !ready || ready != self->compositionPlayer_)
                return;
            ++self->videoReadyLoads_;
            if (self->videoReady_)
                self->videoReady_(ready, item);
        });
    });
    const auto& video = item.videoURL;
    const AVPCompositionPlayer::URLList audio(item.audioURLs.begin(), item.audioURLs.end());
    const ReaderFamily* family = item.route();
    if (!family) {
        logf("no player reads the frame folder {}", video.string());
        // Unlike refuse(), this failure reaches outcome_ with a non-null player, the one just made
        // for the item.
        completion(ErrorStatus(ErrorStatus::Outcome::unsupportedMedia, "no player reads the frame folder"));
        return;
    }
    if (family->route.kind == ReaderFamilyRoute::Kind::imageVolume) {
        // The volume lists the folder and reads its first picture: off the main thread.
        GlobalQueue::shared().async([player, item, options, completion] {
            // The cast gives null when the item's utility is of another kind or absent; the null
            // volume is then still passed to the player's configure call. The lambda's own copy of
            // item keeps the utility alive while sequence is in use.
            const auto* sequence =
                    dynamic_cast<const HDFRawImageSequenceUtility*>(item.playbackUtility.get());
            auto volume = sequence ? PXPImageVolumeMaker::imageVolumeForClip(*sequence, item.videoURL,
                                                                             item.metadata)
                                   : nullptr;
            player->asynchronuslyConfigurePlayerForImageVolume(std::move(volume), item.colorTransformer,
                                                               options, completion);
        });
        return;
    }
    player->asynchronuslyConfigurePlayerForReaderFamily(family->id, video, audio, item.colorTransformer,
                                                        options, completion);
}

} // namespace pellix
