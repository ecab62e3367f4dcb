#include "readers/ffmpeg/FFMFileProbe.h"

#include "readers/ffmpeg/FFMBase.h"

#include <string_view>

namespace pellix {

FFMFileProbe::FFMFileProbe(const std::filesystem::path& path, bool findStreamInfo)
{
    if (path.empty())
        return;
    FFMBase::initialize();
    std::string why; // a probe fails quietly: a recogniser asks about any kind of path
    FFMFormatContextPtr context = FFMOpenFile(path, why);
    if (!context)
        return;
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

bool FFMFileProbe::isQuickTimeFamily() const
{
    const char* name = context_ && context_->iformat ? context_->iformat->name : nullptr;
    return name && std::string_view(name).starts_with("mov,mp4");
}

uint32_t FFMFileProbe::sampleDescriptionCode(const AVStream* stream)
{
    if (!stream || !stream->codecpar)
        return 0;
    const uint32_t tag = stream->codecpar->codec_tag; // stored first character lowest
    return (tag & 0xFFU) << 24 | (tag & 0xFF00U) << 8 | (tag >> 8 & 0xFF00U) | tag >> 24;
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
