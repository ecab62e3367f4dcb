/*
 * Opens an ARRIRAW frame folder for playback and decides how its frames are decoded. prepareVolume
 * fills the Volume with the composition, the pipeline and the decoder settings;
 * videoPlayerForPipeline needs that filled Volume, because it decodes the first frame with the
 * same settings to learn the picture size. The settings are built in layers in which a later entry
 * replaces an earlier one, so their order matters. audioFileURLs looks the folder up by itself and
 * works without the other two.
 */
#include "playback/composition/AVPArriRawRoute.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/model/AVMMutableComposition.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "readers/arri/ARRAssetVolumeIOPipeline.h"
#include "readers/arri/ARRDecodeQueue.h"
#include "readers/arri/ARRVideoAssetTrackReader.h"
#include "readers/arri/ARRVolume.h"
#include "readers/dng/RawVolumeTiming.h"

namespace pellix {

namespace {

// Proxy decoding follows the scale asked for: a third to a half decodes at half size, less at a
// quarter, more at full size.
void applyProxyRule(const Dictionary& decodingOptions, Dictionary& settings)
{
    // Without a scale the last branch is taken, as for full size. A scale of 0.5 turns the proxy
    // on with factor 1, 0.25 with factor 2, and 0.75 turns it off; 0.34 itself still gives factor
    // 1.
    const Value* scale = decodingOptions.find(kAVMScaleFactorKey);
    const float s = scale ? float(decodingOptions.doubleValue(kAVMScaleFactorKey, 1.0)) : 1.0f;
    if (scale && s <= 0.5f && double(s) >= 0.34) {
        settings.set(kARRProxyModeKey, Value(true));
        settings.set(kARRProxyFactorKey, Value(uint64_t(1)));
    } else if (scale && s < 0.34f) {
        settings.set(kARRProxyModeKey, Value(true));
        settings.set(kARRProxyFactorKey, Value(uint64_t(2)));
    } else {
        settings.set(kARRProxyModeKey, Value(false));
        // A factor left by the defaults or the reader options goes too, so none stays beside a
        // mode that is off.
        settings.remove(kARRProxyFactorKey);
    }
}

} // namespace

Dictionary AVPArriRawRoute::decoderSettings(const Dictionary& decodingOptions,
                                            const Dictionary& readerOptions,
                                            const std::shared_ptr<Object>& volume)
{
    Dictionary settings = ARRDecodeQueue::defaultProxySettings();
    // Only a true flag is written; otherwise whatever the defaults and the reader options say
    // stands.
    if (decodingOptions.boolValue(kAVMUseGPUAccelerationKey)) {
        settings.set(kARRUseGPUDecoderKey, Value(true));
    }
    settings.set(kARRRawVolumeObjectKey, Value(volume));
    for (const auto& [key, value] : readerOptions) {
        settings.set(key, value);
    }
    // Runs after the reader options are copied in, so proxy entries among them do not outlast the
    // scale's choice.
    applyProxyRule(decodingOptions, settings);
    return settings;
}

std::optional<float> AVPArriRawRoute::metadataFramesPerSecond() const
{
    const auto code = metadataFrameRateCode(decodingOptions_);
    return code ? RawVolumeTiming::framesPerSecondOfCode(*code) : std::nullopt;
}

ErrorStatus AVPArriRawRoute::prepareVolume(const AVPCompositionBuild& build, Volume& volume) const
{
    const auto raw = ARRVolume::volumeForURL(build.url());
    // A folder that gives no volume and one without frames both leave the composition null, so the
    // check below covers them and raw is known to be non-null after it.
    volume.composition =
            raw && !raw->rawFrameURLs().empty()
                    ? ARRAssetVolumeIOPipeline::assetForMediaVolume(raw, metadataFramesPerSecond())
                    : nullptr;
    if (!volume.composition) {
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the ARRIRAW folder " + build.url().string() + " cannot be played: it holds no frames"};
    }
    volume.filePipeline = std::make_shared<ARRAssetVolumeIOPipeline>();
    volume.url = raw->volumeURL();
    volume.readerOptions =
            decoderSettings(decodingOptions_, readerOptionsWithDecodingOptions(build, decodingOptions_),
                            std::static_pointer_cast<Object>(raw));
    return {};
}

std::shared_ptr<AVPVideoFramePlayer>
AVPArriRawRoute::videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                        const Volume& volume) const
{
    const auto reader = std::dynamic_pointer_cast<ARRVideoAssetTrackReader>(pipeline->trackReader());
    const auto raw = reader ? reader->rawVolume() : nullptr;
    const auto queue = reader ? reader->decodeQueue() : nullptr;
    if (!raw || raw->rawFrameURLs().empty() || !queue) {
        return nullptr;
    }
    const auto& first = raw->rawFrameURLs().front();
    // The queue is configured from the first frame before that frame is decoded; if configuring
    // fails, no decode is tried.
    const auto image = queue->configureSettingsBasedOnRawFile(first, &volume.readerOptions)
                               ? ARRDecodeQueue::imageForSequenceFileAtURL(first, &volume.readerOptions)
                               : nullptr;
    if (!image) {
        logf("ARRIRAW: the first frame of {} cannot be decoded", volume.url.string());
        return nullptr;
    }
    return AVPVideoFramePlayer::videoPlayerWithARRAssetVolumeTrackPipeline(pipeline, image->dimensions());
}

AVPArriRawRoute::URLList AVPArriRawRoute::audioFileURLs(const std::filesystem::path& folder,
                                                        const URLList& external) const
{
    URLList audio;
    const auto raw = ARRVolume::volumeForURL(folder);
    std::error_code error;
    // With the error code, a file that cannot be queried counts as absent instead of throwing.
    if (raw && raw->audioFileURL() && std::filesystem::is_regular_file(*raw->audioFileURL(), error)) {
        audio.push_back(*raw->audioFileURL());
    }
    audio.insert(audio.end(), external.begin(), external.end());
    return audio;
}

} // namespace pellix
