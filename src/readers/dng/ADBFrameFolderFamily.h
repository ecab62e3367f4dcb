// The CinemaDNG frame folder as the engine plays it: its volume (at the metadata's "Frame Rate"
// when the load carries one), read by the CinemaDNG reader, played at the size of its first frame
// as developed. The sound comes from the external audio files only.
#pragma once

#include "media/io/AVMFrameFolderFamily.h"

namespace pellix {

class ADBFrameFolderFamily : public AVMFrameFolderFamily {
public:
    ErrorStatus openVolume(const Request& request, Volume& volume) const override;
    std::optional<Size> firstPictureSize(const AVMAssetTrackIOPipeline& pipeline,
                                         const Volume& volume) const override;
};

} // namespace pellix
