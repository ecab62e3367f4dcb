/*
 * Prepares an ARRIRAW folder for playback. openVolume finds the volume, builds its composition and
 * packs the decoder settings into the volume's reader options. firstPictureSize later takes those
 * same settings to the track reader's queue and decodes one frame to learn the size, so it depends
 * on openVolume having filled the volume. The audio list is worked out separately from the folder.
 */
#include "readers/arri/ARRFrameFolderFamily.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMMutableComposition.h"
#include "readers/arri/ARRAssetVolumeIOPipeline.h"
#include "readers/arri/ARRDecodeQueue.h"
#include "readers/arri/ARRVideoAssetTrackReader.h"
#include "readers/arri/ARRVolume.h"
#include "readers/framefolder/RawVolumeTiming.h"

namespace pellix {

namespace {

// Proxy decoding follows the scale asked for: a third to a half decodes at half size, less at a
// quarter, more at full size.
void applyProxyRule(const Dictionary& decodingOptions, Dictionary& settings)
{
    // The three cases leave no gap: 0.5 and 0.34 choose factor 1, 0.33 and 0.25 choose factor 2,
    // while 0.75 or no scale at all turns proxy decoding off. The float nearest to 0.34 lies just
    // above the double 0.34, so a scale of 0.34 passes the first test.
    const Value* scale = decodingOptions.find(kAVMScaleFactorKey);
    const float s = scale ? float(decodingOptions.doubleValue(kAVMScaleFactorKey, 1.0)) : 1.0f;
    if (scale && s <= 0.5f && double(s) >= 0.34) {
        settings.set(kARRProxyModeKey, Value(true));
        settings.set(kARRProxyFactorKey, Value(uint64_t(1)));
    } else if (scale && s < 0.34f) {
        settings.set(kARRProxyModeKey, Value(true));
        settings.set(kARRProxyFactorKey, Value(uint64_t(2)));
    } else {
        // Both keys must be dealt with here, because the settings arrive with the proxy defaults
        // already on.
        settings.set(kARRProxyModeKey, Value(false));
        settings.remove(kARRProxyFactorKey);
    }
}

} // namespace

// Later layers win, so the order is the rule: defaults, GPU choice and volume first, then the
// reader options, which may replace any of them. The proxy rule comes last, so a proxyMode or
// proxyFactor among the reader options has no effect, whereas an isoFactor there does.
Dictionary ARRFrameFolderFamily::decoderSettings(const Dictionary& decodingOptions,
                                                 const Dictionary& readerOptions,
                                                 const std::shared_ptr<Object>& volume)
{
    Dictionary settings = ARRDecodeQueue::defaultProxySettings();
    if (decodingOptions.boolValue(kAVMUseGPUAccelerationKey)) {
        settings.set(kARRUseGPUDecoderKey, Value(true));
    }
    settings.set(kARRRawVolumeObjectKey, Value(volume));
    for (const auto& [key, value] : readerOptions) {
        settings.set(key, value);
    }
    applyProxyRule(decodingOptions, settings);
    return settings;
}

ErrorStatus ARRFrameFolderFamily::openVolume(const Request& request, Volume& volume) const
{
    const auto raw = ARRVolume::volumeForURL(request.folder);
    // The rate of the clip's metadata (from the parent, or the sidecar found at recognition)
    // times a clip whose frames give none.
    const auto rate = request.metadataFrameRateCode
                              ? RawVolumeTiming::framesPerSecondOfCode(*request.metadataFrameRateCode)
                              : std::nullopt;
    // A missing volume and one without frames both give a null composition, so the single test
    // below covers the two. Past that test raw is known to be non-null, which the lines after it
    // rely on.
    volume.composition = raw && !raw->rawFrameURLs().empty()
                                 ? ARRAssetVolumeIOPipeline::assetForMediaVolume(raw, rate)
                                 : nullptr;
    if (!volume.composition) {
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the ARRIRAW folder " + request.folder.string() + " cannot be played: it holds no frames"};
    }
    volume.filePipeline = std::make_shared<ARRAssetVolumeIOPipeline>();
    volume.url = raw->volumeURL();
    const Dictionary none;
    // The reader options may carry no settings at all; an empty dictionary then stands in, and the
    // result is the defaults plus the proxy rule.
    const Dictionary* given = request.readerOptions.settingsOrNull();
    volume.readerOptions = {decoderSettings(request.decodingOptions, given ? *given : none,
                                            std::static_pointer_cast<Object>(raw)),
                            request.readerOptions.colorCorrection};
    return {};
}

std::optional<Size> ARRFrameFolderFamily::firstPictureSize(const AVMAssetTrackIOPipeline& pipeline,
                                                           const Volume& volume) const
{
    // A pipeline whose reader is of another type gives a null cast, which ends in no size instead
    // of an error.
    const auto reader = std::dynamic_pointer_cast<ARRVideoAssetTrackReader>(pipeline.trackReader());
    const auto raw = reader ? reader->rawVolume() : nullptr;
    const auto queue = reader ? reader->decodeQueue() : nullptr;
    if (!raw || raw->rawFrameURLs().empty() || !queue) {
        return std::nullopt;
    }
    const auto& first = raw->rawFrameURLs().front();
    const Dictionary* settings = volume.readerOptions.settingsOrNull();
    // Two queues are at work. The reader's own queue is configured here and keeps that
    // configuration for playback, while imageForSequenceFileAtURL decodes on a temporary one. This
    // also gives a size when the reader has a GPU queue, whose configure call merely records the
    // sample and returns true.
    const auto image = queue->configureSettingsBasedOnRawFile(first, settings)
                               ? ARRDecodeQueue::imageForSequenceFileAtURL(first, settings)
                               : nullptr;
    if (!image) {
        logf("ARRIRAW: the first frame of {} cannot be decoded", volume.url.string());
        return std::nullopt;
    }
    // The size is that of the decoded image, so proxy decoding makes it smaller than the size in
    // the header.
    return image->dimensions();
}

ARRFrameFolderFamily::URLList ARRFrameFolderFamily::audioFileURLs(const std::filesystem::path& folder,
                                                                  const URLList& external) const
{
    URLList audio;
    const auto raw = ARRVolume::volumeForURL(folder);
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing; the volume's audio file is then
    // left out and the external files are still returned.
    if (raw && raw->audioFileURL() && std::filesystem::is_regular_file(*raw->audioFileURL(), error)) {
        audio.push_back(*raw->audioFileURL());
    }
    audio.insert(audio.end(), external.begin(), external.end());
    return audio;
}

} // namespace pellix
