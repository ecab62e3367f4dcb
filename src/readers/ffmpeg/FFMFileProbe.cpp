#include "readers/ffmpeg/FFMFileProbe.h"

#include "readers/ffmpeg/FFMBase.h"

namespace pellix {

FFMFileProbe::FFMFileProbe(const std::filesystem::path& path, bool findStreamInfo)
{
    if (path.empty())
        return;
    FFMBase::initialize();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return; // FFmpeg frees the context of a failed open
    FFMFormatContextPtr context(raw);
    // Containers without a header (program streams) reveal their streams only in packets.
    const bool streamsInPacketsOnly = (context->ctx_flags & AVFMTCTX_NOHEADER) != 0;
    if ((findStreamInfo || streamsInPacketsOnly) && avformat_find_stream_info(context.get(), nullptr) < 0)
        return;
    context_ = std::move(context);
}

bool FFMFileProbe::isAttachedPicture(const AVStream* stream)
{
    return stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

AVStream* FFMFileProbe::firstVideoStream() const
{
    return FFMBase::firstVideoStreamInContext(context_.get());
}

AVStream* FFMFileProbe::firstAudioStream() const
{
    return FFMBase::firstAudioStreamInContext(context_.get());
}

std::optional<double> FFMFileProbe::durationInSecondsOfStream(const AVStream* stream) const
{
    if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0 &&
        FFMBase::timeBaseIsValid(stream->time_base))
        return FFMBase::streamDurationInSeconds(stream);
    if (context_ && context_->duration != AV_NOPTS_VALUE && context_->duration >= 0)
        return FFMBase::contextDurationInSeconds(context_.get());
    return std::nullopt;
}

} // namespace pellix
