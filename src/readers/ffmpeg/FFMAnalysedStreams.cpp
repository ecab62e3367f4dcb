#include "readers/ffmpeg/FFMAnalysedStreams.h"

#include "base/HeldFiles.h"

#include <string_view>

namespace pellix {

namespace {

constexpr std::string_view kHeldAnalysis = "analysed streams";

void freeParameters(AVCodecParameters* parameters)
{
    avcodec_parameters_free(&parameters);
}

} // namespace

void FFMAnalysedStreams::leaveFor(const std::filesystem::path& clip, const AVFormatContext& analysed)
{
    if (!HeldFiles::isHeld(clip)) {
        return;
    }
    auto found = std::make_shared<FFMAnalysedStreams>();
    for (unsigned i = 0; i < analysed.nb_streams; ++i) {
        const AVStream* stream = analysed.streams[i];
        Stream copy;
        copy.parameters = {avcodec_parameters_alloc(), freeParameters};
        if (!stream || !stream->codecpar || !copy.parameters ||
            avcodec_parameters_copy(copy.parameters.get(), stream->codecpar) < 0) {
            return;
        }
        copy.realFrameRate = stream->r_frame_rate;
        copy.averageFrameRate = stream->avg_frame_rate;
        found->streams_.push_back(std::move(copy));
    }
    found->bitRate_ = analysed.bit_rate;
    found->duration_ = analysed.duration;
    found->startTime_ = analysed.start_time;
    HeldFiles::leave(clip, kHeldAnalysis, std::move(found));
}

bool FFMAnalysedStreams::applyTo(const std::filesystem::path& clip, AVFormatContext& opened, unsigned index)
{
    auto found = std::static_pointer_cast<FFMAnalysedStreams>(HeldFiles::take(clip, kHeldAnalysis));
    if (!found) {
        return false;
    }
    AVStream* stream = index < opened.nb_streams ? opened.streams[index] : nullptr;
    const Stream* analysed = index < found->streams_.size() ? &found->streams_[index] : nullptr;
    // Another file under the same name since, or a different layout: the analysis is not this one's.
    const bool fits = stream && stream->codecpar && analysed && found->streams_.size() == opened.nb_streams &&
                      analysed->parameters->codec_id == stream->codecpar->codec_id &&
                      analysed->parameters->codec_type == stream->codecpar->codec_type;
    const bool applied = fits && avcodec_parameters_copy(stream->codecpar, analysed->parameters.get()) >= 0;
    if (applied) {
        stream->r_frame_rate = analysed->realFrameRate;
        stream->avg_frame_rate = analysed->averageFrameRate;
        // The file's rate, span and start too: a demuxer seeks by the byte rate where the file
        // has no index (an MXF cut short before its footer), and fails without it.
        opened.bit_rate = found->bitRate_;
        opened.duration = found->duration_;
        opened.start_time = found->startTime_;
    }
    HeldFiles::leave(clip, kHeldAnalysis, std::move(found)); // for the clip's other readers
    return applied;
}

} // namespace pellix
