// The player's own recognition of a clip file or card folder through the format aggregate: the
// format utility and the clip metadata, the core (playback) utility and, for P2 clips, the
// separate audio files. Used by the open panel and by load requests that lack the clip metadata.
#pragma once

#include "app/PXPPlaybackItem.h"

#include <filesystem>
#include <functional>

namespace pellix {

class PXPClipRecognizer {
public:
    using MetadataHandler = std::function<void(HDFUtilityRef formatUtility, Dictionary metadata)>;
    using Handler = std::function<void(PXPClipRecognition)>;

    // On a global queue: the format utility of the item (or null) and its metadata merged under
    // `existing` (whose values win). The handler runs on a global-queue thread.
    static void loadMetadataForVideoVolumeAtURL(const std::filesystem::path& url, Dictionary existing,
                                                MetadataHandler handler);
    // The whole recognition; the handler runs once, on a global-queue thread.
    static void recognise(const std::filesystem::path& url, Dictionary existing, Handler handler);
};

} // namespace pellix
