// The image volume a picture-sequence load plays: the frames the clip's utility lists (numbering
// gaps kept as frames that repeat the picture before them) at the rate of the clip's metadata.
#pragma once

#include "base/Dictionary.h"

#include <filesystem>
#include <memory>

namespace pellix {

class AVPImageVolume;
class HDFRawImageSequenceUtility;

class PXPImageVolumeMaker {
public:
    // Null (after one log line) when the utility lists no frames. The rate is the metadata's
    // "Frame Rate" (the parent's, else the sequence's sidecar as recognition found it), else the
    // utility's own answer; 0 leaves the engine's default. Reads the folder and the first frame:
    // never call it on the main thread.
    static std::shared_ptr<AVPImageVolume> imageVolumeForClip(const HDFRawImageSequenceUtility& utility,
                                                              const std::filesystem::path& folder,
                                                              const Dictionary& metadata);
};

} // namespace pellix
