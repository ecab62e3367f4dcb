#include "playback/composition/AVPVolumeVideoRoute.h"

#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <fmt/format.h>

namespace pellix {

void AVPVolumeVideoRoute::addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                                         VideoStepCompletion completion) const
{
    auto prepared = std::make_shared<Volume>();
    Volume& volume = *prepared;
    if (const ErrorStatus status = prepareVolume(*build, volume); !status.ok()) {
        completion(status);
        return;
    }
    build->appendAsset(volume.composition);
    const auto track = AVPCompositionPlayer::firstTrackOfMediaType(AVMMediaTypeVideo, volume.composition);
    if (!track || !volume.filePipeline) {
        completion({ErrorStatus::Outcome::unsupportedMedia,
                    "the frames of " + volume.url.string() + " cannot be played: no video track"});
        return;
    }
    // The route object lives as long as the configure call holds it, which outlasts the build.
    auto self = std::static_pointer_cast<const AVPVolumeVideoRoute>(shared_from_this());
    volume.filePipeline->asynchronuslyBuildTrackPipelines(
            {track}, volume.url, volume.readerOptions,
            [self, build, prepared, completion](AVMAssetIOPipeline::TrackPipelines pipelines) {
                completion(self->adoptVideoPipelines(*build, *prepared, pipelines));
            });
}

std::optional<uint32_t> AVPVolumeVideoRoute::metadataFrameRateCode(const Dictionary& decodingOptions)
{
    const Dictionary* metadata = decodingOptions.dictionary(kAVPMetadataOptionKey);
    const Value* rate = metadata ? metadata->find(kAVPMediaMetadataFrameRate) : nullptr;
    if (!rate || (rate->kind() == Value::Kind::String && rate->stringValue() == kAVPMetadataValueUnknown)) {
        return std::nullopt;
    }
    return uint32_t(rate->unsignedIntegerValue());
}

AVMReaderOptions AVPVolumeVideoRoute::readerOptionsWithDecodingOptions(const AVPCompositionBuild& build,
                                                                       const Dictionary& decodingOptions)
{
    AVMReaderOptions options = build.readerOptions();
    Dictionary& settings = options.editableSettings();
    for (const auto& [key, value] : decodingOptions) {
        settings.set(key, value);
    }
    return options;
}

ErrorStatus AVPVolumeVideoRoute::adoptVideoPipelines(
        AVPCompositionBuild& build, const Volume& volume,
        const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines) const
{
    const std::string folder = build.url().string();
    for (const auto& pipeline : pipelines) {
        const auto track = pipeline ? pipeline->assetTrack() : nullptr;
        const auto reader = pipeline ? pipeline->trackReader() : nullptr;
        if (!track || track->mediaType() != AVMMediaTypeVideo || !reader) {
            continue;
        }
        if (!reader->configured()) {
            return {ErrorStatus::Outcome::cannotOpen,
                    "the frames of " + folder + " cannot be played: they cannot be read"};
        }
        build.correctPicturesOf(*pipeline);
        // Checked before the first frame is decoded: decoding it would already take the memory.
        const uint64_t budget = pipeline->frameByteBudget();
        if (budget > 0 && reader->bytesToDecodeOneFrame() > budget) {
            return {ErrorStatus::Outcome::unsupportedMedia,
                    fmt::format("the frames of {} cannot be played: one picture needs {} MiB to decode, "
                                "more than the clip's budget of {} MiB",
                                folder, reader->bytesToDecodeOneFrame() >> 20, budget >> 20)};
        }
        const auto player = videoPlayerForPipeline(pipeline, volume);
        if (!player) {
            return {ErrorStatus::Outcome::unsupportedMedia,
                    "the frames of " + folder + " cannot be played: they cannot be decoded"};
        }
        if (!build.installVideoPlayer(player)) {
            return {ErrorStatus::Outcome::cancelled, "a later configuration replaced this one"};
        }
        reader->readNextDataSegment();
        return {};
    }
    return {ErrorStatus::Outcome::cannotOpen,
            "the frames of " + folder + " cannot be played: they cannot be read"};
}

} // namespace pellix
