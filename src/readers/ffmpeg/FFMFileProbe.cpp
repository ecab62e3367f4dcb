/*
 * Answers a format probe's questions from the context its demuxer member holds. The queries read
 * that context without changing it, and those that use it directly check it for null, so a failed
 * open yields false or an empty value.
 */
#include "readers/ffmpeg/FFMFileProbe.h"

#include "readers/ffmpeg/FFMBase.h"

#include <string_view>

namespace pellix {

// A probe fails quietly: a recogniser asks about any kind of path.
FFMFileProbe::FFMFileProbe(const std::filesystem::path& path, bool findStreamInfo)
    : demuxer_(path, findStreamInfo)
{
}

bool FFMFileProbe::isAttachedPicture(const AVStream* stream)
{
    return stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

bool FFMFileProbe::isQuickTimeFamily() const
{
    // FFmpeg names this demuxer by a comma-separated list, hence the prefix test.
    const char* name = context() && context()->iformat ? context()->iformat->name : nullptr;
    return name && std::string_view(name).starts_with("mov,mp4");
}

uint32_t FFMFileProbe::sampleDescriptionCode(const AVStream* stream)
{
    if (!stream || !stream->codecpar)
        return 0;
    const uint32_t tag = stream->codecpar->codec_tag; // stored first character lowest
    // Reverses the four bytes: 'avc1' is stored as 0x31637661 and becomes 0x61766331.
    return (tag & 0xFFU) << 24 | (tag & 0xFF00U) << 8 | (tag >> 8 & 0xFF00U) | tag >> 24;
}

AVStream* FFMFileProbe::firstVideoStream() const
{
    return FFMBase::firstVideoStreamInContext(context());
}

AVStream* FFMFileProbe::firstAudioStream() const
{
    return FFMBase::firstAudioStreamInContext(context());
}

std::optional<double> FFMFileProbe::durationInSecondsOfStream(const AVStream* stream) const
{
    // A duration of 0 counts as known; a negative one or an invalid time base falls back to the
    // file's.
    if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0 &&
        FFMBase::timeBaseIsValid(stream->time_base))
        return FFMBase::streamDurationInSeconds(stream);
    if (context() && context()->duration != AV_NOPTS_VALUE && context()->duration >= 0)
        return FFMBase::contextDurationInSeconds(context());
    return std::nullopt;
}

} // namespace pellix
