// Opening a clip from the open panel: the item is recognised here (format utility, merged
// metadata, core utility, P2 audio files) and played with fixed options.
#include "app/PXPAppDelegate.h"

#include "app/PXPOpenPanel.h"
#include "app/PXPPlaybackItem.h"
#include "app/PXPPlaybackWindow.h"
#include "base/GlobalQueue.h"
#include "base/MainQueue.h"
#include "color/CCFColorTransformer.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/makers/HDFMakerUtilities.h"
#include "media/io/AVMOptionKeys.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace pellix {

namespace {

// Passed to the player under the seconds-to-buffer key for each clip opened from the panel; unlike
// a bus request, the panel offers no way to choose it.
constexpr int64_t kOpenPanelSecondsToBuffer = 3;
// One eighth, the same for every clip from the panel whatever its picture size.
constexpr double kOpenPanelScaleFactor = 0.125;

// Builds the same kind of keyed item that other load requests use, with the panel's fixed options
// filled in. A utility, transformer or metadata that is absent gets no key at all, so a reader can
// test for the key and never meets a null value stored under it.
Dictionary openPanelPlaybackItem(const std::filesystem::path& url, const std::vector<HDFURL>& audio,
                                 const Dictionary& metadata, const HDFUtilityRef& coreUtility,
                                 const HDFUtilityRef& formatUtility,
                                 const std::shared_ptr<CCFColorTransformer>& colorTransformer)
{
    Dictionary item;
    item.set(kPXPVideoURLKey, url);
    List audioURLs;
    for (const HDFURL& file : audio)
        audioURLs.emplace_back(file);
    // Set even when the list is empty, unlike the optional entries below: a clip without separate
    // sound files carries an empty list.
    item.set(kPXPAudioURLsKey, std::move(audioURLs));
    if (!metadata.empty())
        item.set(kPXPMetadataKey, metadata);
    if (coreUtility)
        item.set(kPXPPlaybackUtilityKey, coreUtility);
    if (formatUtility)
        item.set(kPXPMediaUtilityKey, formatUtility);
    item.set(kAVMTotalNumberOfSecondsToBufferKey, kOpenPanelSecondsToBuffer);
    item.set(kAVMScaleFactorKey, kOpenPanelScaleFactor);
    item.set(kAVMUseGPUAccelerationKey, false);
    item.set(kAVMConfigureForVideoPlaybackKey, true);
    if (colorTransformer)
        item.set(kAVMColorTransformerKey, colorTransformer);
    // Wrapped in a std::string so that the dictionary stores a string value and not the constant's
    // own type.
    item.set(kAVMPlaybackSizingKey, std::string(kAVMFitToScreenSizingValue));
    return item;
}

} // namespace

void PXPAppDelegate::browseForVideoFile()
{
    // The panel is attached to the playback window only while that window is visible; otherwise it
    // opens without a parent.
    PXPOpenPanel panel(window_->isVisible() ? window_ : nullptr);
    if (auto chosen = panel.runModal())
        openChosenVideoItem(*chosen);
}

void PXPAppDelegate::loadMetadataForVideoVolumeAtURL(const std::filesystem::path& url, Dictionary existing,
                                                     std::function<void(HDFUtilityRef, Dictionary)> handler)
{
    // Discovery runs on the global queue, so the caller returns at once and the handler is not
    // called on its behalf in this thread. A handler that touches the delegate has to go back to
    // the main thread itself, as openChosenVideoItem does.
    GlobalQueue::shared().async([url, existing = std::move(existing), handler = std::move(handler)] {
        auto aggregate = HDFFormatAggregate::sharedInstance();
        aggregate->discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
                url, aggregate->orderedUtilitiesByFormatDiscoverySpeed(),
                [existing, handler](HDFUtilityRef utility, const HDFURL& item, HDFNodeType) {
                    // Starting from a copy of the existing metadata means the handler gets it
                    // unchanged when no utility recognises the item or the utility finds nothing.
                    Dictionary metadata = existing;
                    if (utility) {
                        Dictionary found = utility->metadataDictionaryForFileAtURL(item);
                        // The existing dictionary stands first in the priority list, so it wins
                        // where both hold a key. With an existing title "A" and a found title "B"
                        // plus a duration of 10, the result is title "A" and duration 10.
                        if (!found.empty())
                            metadata = HDFUtility::sharedInstance()
                                               ->mergeMetadataDictionariesInListOrderedByPriority(
                                                       {existing, std::move(found)});
                    }
                    // Called for an unrecognised item too, with a null utility, so the chain in
                    // openChosenVideoItem goes on in that case as well.
                    handler(std::move(utility), std::move(metadata));
                });
    });
}

void PXPAppDelegate::openChosenVideoItem(const std::filesystem::path& url)
{
    // The searches run one after another, each started from the callback of the one before: format
    // utility with metadata, then core utility, then the P2 node type with its audio files.
    // Results travel by copy in the captures, so no delegate member is touched until the last
    // step.
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    loadMetadataForVideoVolumeAtURL(
            url, Dictionary(), [weakSelf, url](HDFUtilityRef format, Dictionary metadata) {
                HDFFormatAggregate::sharedInstance()->discoverCoreUtilityForItemAtURL(
                        url, 1,
                        [weakSelf, url, format, metadata](HDFUtilityRef core, const HDFURL&, HDFNodeType) {
                            auto p2 = HDFPanasonicP2Utility::sharedInstance();
                            p2->discoverFormatNodeTypeOfItemAtURL(url, [weakSelf, url, format, metadata, core,
                                                                        p2](HDFNodeType type) {
                                std::vector<HDFURL> audio;
                                // Tests only the lowest bit of the node type: a value of 3 passes,
                                // a value of 2 does not. When it is clear the audio list stays
                                // empty and the clip is still played.
                                if (type & 1)
                                    audio = p2->associatedExternalAudioURLsForVideoFileAtURL(url);
                                // The delegate's state belongs to the main thread: the item is built there.
                                MainQueue::async([weakSelf, url, format, metadata, core, audio] {
                                    // If the delegate has gone while the searches ran, the results
                                    // are dropped and nothing is loaded.
                                    auto self = weakSelf.lock();
                                    if (!self)
                                        return;
                                    // The colour transformer is read here and not when the item
                                    // was chosen, so one that arrived during the searches is
                                    // included.
                                    self->loadPlayersForPlaybackItems(openPanelPlaybackItem(
                                            url, audio, metadata, core, format, self->colorTransformer_));
                                });
                            });
                        });
            });
}

} // namespace pellix

namespace pellix {

void PXPAppDelegate::addFileMenu()
{
    QMenuBar* bar = window_->menuBar();
    auto* file = new QMenu(QStringLiteral("File"), bar);
    // The delegate is passed as the context object as well as captured: Qt drops the connection
    // when it is destroyed, so the action cannot call into a dead delegate. The same holds for the
    // other two actions.
    file->addAction(QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                    [this] { browseForVideoFile(); });
    file->addAction(QStringLiteral("Take Snapshot"), QKeySequence(Qt::CTRL | Qt::Key_T), this,
                    [this] { takeSnapshotOfCurrentFrame(); });
    file->addSeparator();
    file->addAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                    [this] { killCommunication(); });
    // The existing menus are listed before File is added, so File can be put ahead of the first
    // one. On an empty bar the null position makes Qt append it, which gives the same place.
    const QList<QAction*> menus = bar->actions();
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.first(), file);
}

} // namespace pellix
