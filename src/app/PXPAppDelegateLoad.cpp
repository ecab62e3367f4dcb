// Load requests: the playback item and the choice of the composition player's configure call.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackItem.h"
#include "app/PXPPlaybackWindow.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "color/CCFColorTransformer.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "media/io/AVMOptionKeys.h"

#include <QMessageBox>

namespace pellix {

void PXPAppDelegate::loadVideoFileAtPathWithMetaData(const std::string& path, const Dictionary& metadata)
{
    // An empty path is refused before any option is read or any state changes, so the clip on
    // screen is not disturbed.
    if (path.empty()) {
        logf("load request without a path ignored");
        return;
    }
    // The request may name the clip as a plain path or as a file URI. A plain /clips/A001.mov is
    // kept as it stands; when the text parses as a file URI, the path taken from it replaces the
    // text.
    std::filesystem::path clip = path;
    if (auto fromURI = pathFromFileURI(path))
        clip = *fromURI;
    // An empty dictionary becomes a null pointer, so the steps below have a single way of seeing
    // that no metadata was sent. The pointer refers to the caller's dictionary and is good only
    // for this call.
    const Dictionary* sent = metadata.empty() ? nullptr : &metadata;
    const PXPLoadOptions options = PXPPlaybackItem::readLoadOptions(sent);
    if (options.lutPath) {
        CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
                *options.lutPath, [this](std::shared_ptr<CCFColorTransformer> transformer) {
                    if (transformer)
                        colorTransformer_ = std::move(transformer);
                });
    }
    continueLoad(clip, sent, options);
}

void PXPAppDelegate::continueLoad(const std::filesystem::path& clip, const Dictionary* metadata,
                                  const PXPLoadOptions& options)
{
    // The utilities are handed to the item builder ordered by discovery speed, so the quicker
    // formats come first in the list.
    const HDFUtilityList utilities =
            HDFFormatAggregate::sharedInstance()->orderedUtilitiesByFormatDiscoverySpeed();
    loadPlayersForPlaybackItems(
            PXPPlaybackItem::playbackItem(clip, metadata, options, utilities, colorTransformer_));
}

void PXPAppDelegate::loadMultipleFilePlaybackWithDictionary(const Dictionary& registry,
                                                            const std::string& key)
{
    // Registry and key are stored before the entry is looked up, because endOfClipReached needs
    // both to find the next key. They stay stored even when the entry turns out to name no clip.
    multipleFilePlaybackRegistry_ = registry;
    keyForCurrentMultiplePlaybackEntry_ = key;
    const Dictionary* entry = registry.dictionary(key);
    // A missing entry and an entry without a path both give an empty optional, and so share the
    // one log line below.
    const auto path = entry ? entry->string(kAVMPlaybackFilePathKey) : std::nullopt;
    if (!path) {
        logf("registry entry \"{}\" names no clip; nothing loaded", key);
        return;
    }
    // The entry doubles as the metadata, so the load options are read from the same dictionary as
    // the path. A path can only have come from an existing entry, which is why the pointer needs
    // no second check.
    loadVideoFileAtPathWithMetaData(*path, *entry);
}

void PXPAppDelegate::loadVideoFileAtURL(const std::string& url, const List&, const Dictionary&)
{
    // Recognition only: the one playback window serves every clip, so there is nothing to pick.
    std::filesystem::path clip = url;
    if (auto fromURI = pathFromFileURI(url))
        clip = *fromURI;
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    // The callback looks at none of its arguments, so the application comes to the front whatever
    // was recognised. The weak pointer lets the delegate go away while the search runs.
    HDFFormatAggregate::sharedInstance()->discoverCoreUtilityForItemAtURL(
            clip, 1, [weakSelf](HDFUtilityRef, const HDFURL&, HDFNodeType) {
                MainQueue::async([weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->forceAppToFront();
                });
            });
}

void PXPAppDelegate::loadVideoFileAtPath(const std::string& path)
{
    // The plain request carries no metadata: it loads the clip like a request with none.
    loadVideoFileAtPathWithMetaData(path, Dictionary());
}

void PXPAppDelegate::showCouldNotPlayAlert()
{
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    // Posting to the main queue lets a load report its failure from another thread, since Qt
    // widgets may only be created on the main one.
    MainQueue::async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Could not play"),
                                      QStringLiteral("Could not play the supplied file"), QMessageBox::Ok);
        // The box has no parent and is shown without blocking, so closing it is what frees it.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setObjectName(QStringLiteral("couldNotPlayAlert"));
        self->alert_ = alert;
        alert->show();
    });
}

} // namespace pellix
