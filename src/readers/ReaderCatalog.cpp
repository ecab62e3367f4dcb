#include "readers/ReaderCatalog.h"

#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMBase.h"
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

std::shared_ptr<AVMAssetFileIOPipeline> ReaderCatalog::redFilePipeline()
{
    return std::make_shared<REDAssetIOPipeline>();
}

} // namespace pellix
