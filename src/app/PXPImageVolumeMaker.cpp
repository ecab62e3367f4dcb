#include "app/PXPImageVolumeMaker.h"

#include "base/Log.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "playback/image/AVPImageVolume.h"

namespace pellix {

std::shared_ptr<AVPImageVolume>
PXPImageVolumeMaker::imageVolumeForClip(const HDFRawImageSequenceUtility& utility,
                                        const std::filesystem::path& folder, const Dictionary& metadata)
{
    const auto frames = utility.orderedRawImageSequenceFilesAtURL(folder).value_or(std::vector<HDFURL>{});
    if (frames.empty()) {
        logf("no pictures in the sequence folder {}", folder.string());
        return nullptr;
    }
    auto volume =
            AVPImageVolume::imageVolumeAtURL(folder, AVPImageVolume::frameURLsFillingNumberingGaps(frames));
    const Value* rate = metadata.find(kHDFMediaMetadataFrameRate);
    const bool known = rate && !(rate->kind() == Value::Kind::String && rate->stringValue() == "Unknown");
    AVMVideoFrameRate code = known ? AVMVideoFrameRate(rate->unsignedIntegerValue()) : 0;
    if (code == 0) {
        code = utility.videoFrameRateForFileAtURL(folder);
    }
    volume->setVideoFrameRate(code);
    return volume;
}

} // namespace pellix
