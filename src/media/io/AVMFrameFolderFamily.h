// What a reader family that reads frame folders gives the engine for one folder: the folder's
// composition with the file pipeline and reader options that read it, the size its first picture
// decodes to, and the folder's own sound. The engine plays what it gets without knowing the family.
#pragma once

#include "base/Dictionary.h"
#include "base/ErrorStatus.h"
#include "base/Size.h"
#include "media/io/AVMReaderOptions.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMAsset;
class AVMAssetFileIOPipeline;
class AVMAssetTrackIOPipeline;

class AVMFrameFolderFamily {
public:
    using URLList = std::vector<std::filesystem::path>;

    // One folder to open: the decoding options of the load, the reader options the engine
    // already made (decoding options over external options and GPU flag, with the colour
    // correction), and the metadata's frame-rate code when it has one.
    struct Request {
        std::filesystem::path folder;
        Dictionary decodingOptions;
        AVMReaderOptions readerOptions;
        std::optional<uint32_t> metadataFrameRateCode;
    };

    struct Volume {
        std::shared_ptr<AVMAsset> composition;
        std::shared_ptr<AVMAssetFileIOPipeline> filePipeline;
        // Where the track pipelines are built.
        std::filesystem::path url;
        AVMReaderOptions readerOptions;
    };

    virtual ~AVMFrameFolderFamily() = default;

    // The folder's volume; an error naming the folder when it has nothing to play.
    virtual ErrorStatus openVolume(const Request& request, Volume& volume) const = 0;
    // The size of the first picture as the configured pipeline decodes it; nothing (after one log
    // line) when it cannot be decoded.
    virtual std::optional<Size> firstPictureSize(const AVMAssetTrackIOPipeline& pipeline,
                                                 const Volume& volume) const = 0;
    // The files of the audio step: by default the external audio files only.
    virtual URLList audioFileURLs(const std::filesystem::path&, const URLList& external) const
    {
        return external;
    }
};

} // namespace pellix
