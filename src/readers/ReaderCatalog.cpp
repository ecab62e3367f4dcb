#include "readers/ReaderCatalog.h"

#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMBase.h"

namespace pellix {

void ReaderCatalog::registerCodecs()
{
    FFMBase::initialize();
}

std::shared_ptr<AVMAssetFileIOPipeline> ReaderCatalog::multimediaFilePipeline()
{
    return std::make_shared<FFMAssetFileIOPipeline>();
}

} // namespace pellix
