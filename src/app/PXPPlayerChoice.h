// Which reader family plays a clip, read from the family table by the names of the clip's playback
// (decoder) and media (format) utilities and whether a colour transformer is in use.
#pragma once

#include "formats/HDFUtility.h"
#include "readers/ReaderFamily.h"

namespace pellix {

class PXPPlayerChoice {
public:
    // A frame-folder utility plays through the folder family that knows it (none: the load fails,
    // null); a camera-file family that knows the media utility comes next; then the family of the
    // playback utility, unless its route needs a transformer the load lacks; else the multimedia
    // reader.
    static const ReaderFamily* readerFamily(const HDFUtility* playbackUtility, const HDFUtility* mediaUtility,
                                            bool hasColorTransformer);
    // The playback utility a clip plays through: the one given, else a frame-folder (image
    // sequence) media utility, which reads its own frames; null when neither applies.
    static HDFUtilityRef playbackUtilityFor(HDFUtilityRef playbackUtility, const HDFUtilityRef& mediaUtility);
    // The number the test probe reports for a load's route: the family's identity, 3 for a frame
    // folder no family reads.
    static int routeNumber(const ReaderFamily* family);
};

} // namespace pellix
