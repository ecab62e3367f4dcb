#include "readers/ReaderCatalog.h"

#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "readers/red/REDAssetIOPipeline.h"

namespace pellix {

void ReaderCatalog::registerCodecs()
{
    FFMBase::initialize();
}

std::shared_ptr<AVMAssetFileIOPipeline> ReaderCatalog::multimediaFilePipeline()
{
    return std::make_shared<FFMAssetFileIOPipeline>();
}

std::shared_ptr<AVMAssetFileIOPipeline> ReaderCatalog::platformFilePipeline()
{
    return multimediaFilePipeline();
}

ReaderCatalog::MovieVideoFormat ReaderCatalog::movieVideoFormatOfFile(const std::filesystem::path& url)
{
    const FFMFileProbe probe(url, false);
    const AVStream* video = probe.ok() && probe.isQuickTimeFamily() ? probe.firstVideoStream() : nullptr;
    if (!video)
        return {};
    return {true, FFMFileProbe::sampleDescriptionCode(video)};
}

std::shared_ptr<AVMAssetFileIOPipeline> ReaderCatalog::redFilePipeline()
{
    return std::make_shared<REDAssetIOPipeline>();
}

} // namespace pellix
