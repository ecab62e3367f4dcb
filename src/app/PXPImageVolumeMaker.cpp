#include "app/PXPImageVolumeMaker.h"

#include "base/Log.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "readers/ReaderCatalog.h"

namespace pellix {

namespace {

// The metadata's frame-rate code; 0 when missing or "Unknown".
AVMVideoFrameRate metadataFrameRate(const Dictionary& metadata)
{
    const Value* rate = metadata.find(kHDFMediaMetadataFrameRate);
    if (!rate || (rate->kind() == Value::Kind::String && rate->stringValue() == kHDFMetadataValueUnknown)) {
        return 0;
    }
    return AVMVideoFrameRate(rate->unsignedIntegerValue());
}

} // namespace

std::shared_ptr<AVPImageVolume>
PXPImageVolumeMaker::imageVolumeForClip(const HDFRawImageSequenceUtility& utility,
                                        const std::filesystem::path& folder, const Dictionary& metadata)
{
    const auto frames = utility.orderedRawImageSequenceFilesAtURL(folder).value_or(std::vector<HDFURL>{});
    if (frames.empty()) {
        logf("no pictures in the sequence folder {}", folder.string());
        return nullptr;
    }
    AVMVideoFrameRate rate = metadataFrameRate(metadata);
    if (rate == 0) {
        rate = utility.videoFrameRateForFileAtURL(folder);
    }
    return ReaderCatalog::imageVolumeForPictures(folder, frames, rate);
}

} // namespace pellix
