/*
 * Opens a CinemaDNG folder for playing and measures its first picture. openVolume lists the
 * frames, builds the composition and puts the volume object into the reader options, where
 * ADBVideoAssetTrackReader looks for it when it is configured. firstPictureSize later gets that
 * volume back from the reader, so it needs a pipeline whose reader has been configured.
 */
#include "readers/dng/ADBFrameFolderFamily.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMMutableComposition.h"
#include "readers/dng/ADBAssetVolumeIOPipeline.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBVideoAssetTrackReader.h"

namespace pellix {

ErrorStatus ADBFrameFolderFamily::openVolume(const Request& request, Volume& volume) const
{
    const auto dng = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(request.folder);
    if (!dng || dng->dngFrameURLs().empty()) {
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the CinemaDNG folder " + request.folder.string() + " cannot be played: it holds no frames"};
    }
    // Set before the composition is built from the volume, so that the rate is in place when
    // assetForMediaVolume receives it.
    if (request.metadataFrameRateCode) {
        dng->setVideoFrameRate(*request.metadataFrameRateCode);
    }
    volume.composition = ADBAssetVolumeIOPipeline::assetForMediaVolume(dng);
    if (!volume.composition) {
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the CinemaDNG folder " + request.folder.string() + " cannot be played: it holds no frames"};
    }
    volume.filePipeline = std::make_shared<ADBAssetVolumeIOPipeline>();
    volume.url = dng->dngFrameDirectoryURL();
    volume.readerOptions = request.readerOptions;
    // Handing over the object itself spares the reader a second listing of the folder and keeps
    // the rate set above.
    volume.readerOptions.editableSettings().set(kADBCinemaDNGVolumeObjectKey,
                                                Value(std::static_pointer_cast<Object>(dng)));
    return {};
}

std::optional<Size> ADBFrameFolderFamily::firstPictureSize(const AVMAssetTrackIOPipeline& pipeline,
                                                           const Volume& volume) const
{
    // A reader of another type gives null here and ends in the same logged failure as an empty
    // volume.
    const auto reader = std::dynamic_pointer_cast<ADBVideoAssetTrackReader>(pipeline.trackReader());
    const auto dng = reader ? reader->rawVolume() : nullptr;
    const auto first = dng && !dng->dngFrameURLs().empty()
                               ? reader->imageForDNGFileAtURL(dng->dngFrameURLs()[0])
                               : nullptr;
    if (!first) {
        logf("CinemaDNG: the first frame of {} cannot be developed", volume.url.string());
        return std::nullopt;
    }
    // This is the decoded size, not the native one: a 4096 wide frame that the decoder halves
    // reports about 2048.
    return first->dimensions();
}

} // namespace pellix
