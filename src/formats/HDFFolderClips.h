// The clips of a folder as the format aggregate recognises them, for callers that are given a
// whole camera card: every file beneath the folder asked in the order of discovery speed.
#pragma once

#include "formats/HDFUtility.h"

#include <vector>

namespace pellix {

class HDFFolderClips {
public:
    // Files looked at beneath one folder at most; the rest is left out with a log line.
    static constexpr size_t kMaxFiles = 2000;

    struct Clip {
        HDFURL url;
        HDFUtilityRef utility;
        HDFNodeType nodeType = 0;
        // A clip file that cannot be read (empty, or refused on opening): no utility took it, so
        // utility is null. A failed copy off a card shows up this way.
        bool unreadable = false;
    };

    // The clips beneath folder, in natural path order: the files a card or format utility
    // claims as video essence, leaving out proxies; when no such utility claims any file, the
    // files a playback utility plays. Besides them, with one log line each, every file that
    // cannot be read (empty or refused) where clips are kept: in a folder of the clips listed
    // with their extension, or with an extension of media that plays as a clip
    // (HDFMediaFileExtensions) outside the folders of the card's other media (proxies, audio
    // files); never with an extension known to name something else. A card's index and sidecar
    // files (its AVF_INFO and BDMV index folders, its XML sidecars) and subtitle and text files
    // are no clips, empty or not.
    // Symbolic links are not followed. A file given instead of a folder is its own only
    // candidate. A folder of frames is its own only clip. Blocks while the searches run; never
    // call it on the aggregate's own queues.
    static std::vector<Clip> clipsInFolder(const HDFURL& folder);
};

} // namespace pellix
