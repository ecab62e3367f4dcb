// The reader families of this system as the engine sees them: each gives the media-level file
// pipeline that opens its clips, so nothing above the readers depends on how a family decodes.
#pragma once

#include <memory>

namespace pellix {

class AVMAssetFileIOPipeline;

class ReaderCatalog {
public:
    ReaderCatalog() = delete;

    // Sets the decoding libraries up; safe any number of times, from any thread.
    static void registerCodecs();
    // The file pipeline of any audio or video file the multimedia reader opens.
    static std::shared_ptr<AVMAssetFileIOPipeline> multimediaFilePipeline();
    // The file pipeline of R3D clips (none load without RED's decoder library).
    static std::shared_ptr<AVMAssetFileIOPipeline> redFilePipeline();
};

} // namespace pellix
