/*
 * Finds out which format utility knows a clip, which utility is to play it, its metadata and its
 * external audio files, and hands these over as one result. The steps are chained by callbacks:
 * format search with metadata, core search, P2 node type, then audio files. Nothing here returns
 * to the caller's thread, so a handler that needs the main thread has to go there itself.
 */
#include "app/PXPClipRecognizer.h"

#include "app/PXPPlayerChoice.h"

#include "base/GlobalQueue.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/makers/panasonic/HDFPanasonicP2Utility.h"

namespace pellix {

namespace {

// A P2 card's audio files; else those a frame-folder utility finds beside the frames.
std::vector<HDFURL> externalAudio(const HDFURL& url, const HDFPanasonicP2Utility& p2, HDFNodeType p2Type,
                                  const HDFUtilityRef& format)
{
    std::vector<HDFURL> files;
    // Tests bit 0 only: a type of 1 or 3 asks the P2 utility, 0 or 2 does not. A P2 clip without
    // audio files still falls through to the frame-folder search.
    if (p2Type & 1)
        files = p2.associatedExternalAudioURLsForVideoFileAtURL(url);
    const auto* sounds = dynamic_cast<const HDFExternalAudioUtility*>(format.get());
    if (files.empty() && sounds)
        files = sounds->associatedExternalAudioURLsForVideoFileAtURL(url);
    return files;
}

} // namespace

void PXPClipRecognizer::loadMetadataForVideoVolumeAtURL(const std::filesystem::path& url, Dictionary existing,
                                                        MetadataHandler handler)
{
    GlobalQueue::shared().async([url, existing = std::move(existing), handler = std::move(handler)] {
        auto aggregate = HDFFormatAggregate::sharedInstance();
        aggregate->discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
                url, aggregate->orderedUtilitiesByFormatDiscoverySpeed(),
                [existing, handler](HDFUtilityRef utility, const HDFURL& item, HDFNodeType) {
                    // Starts from what the caller already had, so an unrecognised clip, or one
                    // whose utility finds nothing, passes on the existing metadata unchanged.
                    Dictionary metadata = existing;
                    if (utility) {
                        Dictionary found = utility->metadataDictionaryForFileAtURL(item);
                        if (!found.empty())
                            metadata = HDFUtility::sharedInstance()
                                               ->mergeMetadataDictionariesInListOrderedByPriority(
                                                       {existing, std::move(found)});
                    }
                    // Also called with a null utility when no format was found; recognise then
                    // still goes on to the core search.
                    handler(std::move(utility), std::move(metadata));
                });
    });
}

void PXPClipRecognizer::recognise(const std::filesystem::path& url, Dictionary existing, Handler handler)
{
    loadMetadataForVideoVolumeAtURL(
            url, std::move(existing), [url, handler](HDFUtilityRef format, Dictionary metadata) {
                // Captures by value because the searches may answer after recognise has returned
                // and its locals are gone.
                auto withCore = [url, handler, format, metadata](HDFUtilityRef core) {
                    auto p2 = HDFPanasonicP2Utility::sharedInstance();
                    p2->discoverFormatNodeTypeOfItemAtURL(url, [url, handler, format, metadata, core,
                                                                p2](HDFNodeType type) {
                        // The core search leaves out some frame-folder kinds (DPX); such a folder plays
                        // through the sequence utility that recognised it.
                        PXPClipRecognition found{
                                format, PXPPlayerChoice::playbackUtilityFor(core, format), metadata, {}};
                        for (const HDFURL& file : externalAudio(url, *p2, type, format))
                            found.audioFiles.emplace_back(file);
                        // Format, playback utility and audio list may each be empty in the result;
                        // the handler is called all the same.
                        handler(std::move(found));
                    });
                };
                // The core search asks the first core utility first: when the format search already found
                // that one, its answer stands and the clip is not probed again.
                const auto aggregate = HDFFormatAggregate::sharedInstance();
                const HDFUtilityList core = aggregate->playbackUtilities();
                // The null and empty tests guard the calls to front() and isEqualToUtility. An
                // empty core list or an unrecognised format goes to the full core search below.
                if (format && !core.empty() && core.front() && format->isEqualToUtility(core.front().get()))
                    return withCore(format);
                aggregate->discoverCoreUtilityForItemAtURL(
                        url, 1, [withCore](HDFUtilityRef found, const HDFURL&, HDFNodeType) {
                            // A search without a match passes null on; playbackUtilityFor then has
                            // the format utility as its other input.
                            withCore(std::move(found));
                        });
            });
}

} // namespace pellix
