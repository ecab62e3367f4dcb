// Which configure call of the composition player a clip gets, decided by the classes of its
// playback (decoder) and media (format) utilities and whether a colour transformer is in use.
#pragma once

#include "formats/HDFUtility.h"

namespace pellix {

enum class PXPConfigureRoute {
    ArriRawVolume,
    CinemaDNGVolume,
    ImageVolume,
    // A frame-folder format no configure call reads: the load fails.
    UnsupportedImageSequence,
    REDFile,
    PlatformReader,
    MultiMedia,
};

class PXPPlayerChoice {
public:
    // First match wins: ARRIRAW, CinemaDNG, plain or DPX image sequence, other image sequences,
    // a RED media utility, a transformer with the platform utility, else the multimedia path.
    static PXPConfigureRoute configureRoute(const HDFUtility* playbackUtility, const HDFUtility* mediaUtility,
                                            bool hasColorTransformer);
    // The playback utility a clip plays through: the one given, else a frame-folder (image
    // sequence) media utility, which reads its own frames; null when neither applies.
    static HDFUtilityRef playbackUtilityFor(HDFUtilityRef playbackUtility, const HDFUtilityRef& mediaUtility);
};

} // namespace pellix
