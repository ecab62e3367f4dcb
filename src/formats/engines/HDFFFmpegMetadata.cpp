// The FFmpeg utility's metadata dictionary and per-stream decoding information.
#include "formats/HDFMetadataKeys.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "formats/engines/HDFFFmpegUtility.h"

#include "formats/engines/HDFAudioFormatName.h"
#include "media/time/AVMFrameRate.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMVideoColor.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <string>

namespace pellix {
namespace {

// A null or empty name leaves the key alone, so results of FFmpeg's name functions can be passed
// in unchecked.
void setIfNamed(Dictionary& metadata, const char* key, const char* name)
{
    if (name && *name)
        metadata.set(key, std::string(name));
}

// The name the audio-format service gives the description, else FFmpeg's codec name.
std::string audioFormatName(const AudioStreamBasicDescription& description, AVCodecID codecId)
{
    if (auto name = hdfAudioFormatName(description))
        return *name;
    const char* codecName = avcodec_get_name(codecId);
    // A std::string must not be built from null; the empty result tells the caller to leave the
    // entry out.
    return codecName ? codecName : "";
}

// The name of the stream's colour space; none for a value FFmpeg has no enumerator for.
const char* colorSpaceName(const AVCodecParameters& parameters)
{
    // The range is checked on the plain number before the cast to the enum. AVCOL_SPC_NB is the
    // count of colour spaces and not one of them, so it is refused as well.
    const int value = FFMVideoColor::storedValue(parameters.color_space);
    if (value < 0 || value >= int(AVCOL_SPC_NB))
        return nullptr;
    return av_color_space_name(AVColorSpace(value));
}

// The entry holds either a number of seconds or the unknown marker, so readers must check its type
// before using it.
Value durationValue(const FFMFileProbe& probe, const AVStream* stream)
{
    const auto seconds = probe.durationInSecondsOfStream(stream);
    return seconds ? Value(*seconds) : Value(kHDFMetadataValueUnknown);
}

// Picture entries of the first video stream; only when its decoder opens.
void addVideoMetadata(Dictionary& metadata, const FFMFileProbe& probe, const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return;
    // Opening the decoder is a trial: nothing is decoded, and the values below come from the
    // stream's parameters. These are copied into the context first, because decoders read their
    // setup data while opening. If any step fails, none of the picture entries is set.
    FFMCodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return;
    // The coded size as stored, without the pixel aspect ratio that the platform probe applies:
    // 720x576 stays 720x576 whatever the pixel shape.
    metadata.set(kHDFMediaMetadataDimensions, Size{double(parameters->width), double(parameters->height)});
    metadata.set(kHDFMediaMetadataVideoBitRate, int64_t(parameters->bit_rate));
    setIfNamed(metadata, kHDFMediaMetadataVideoFormatName, avcodec_get_name(parameters->codec_id));
    // For video the format field holds a pixel format. FFmpeg has no descriptor for an unknown
    // one, and the null name then leaves the entry out.
    const AVPixFmtDescriptor* pixelFormat = av_pix_fmt_desc_get(AVPixelFormat(parameters->format));
    setIfNamed(metadata, kHDFMediaMetadataVideoPixelFormat, pixelFormat ? pixelFormat->name : nullptr);
    setIfNamed(metadata, kHDFMediaMetadataVideoColorSpaceName, colorSpaceName(*parameters));
    const AVRational rate = FFMBase::videoFrameRateOfStream(stream);
    // Negative terms are raised to 0 before the cast, since -1 would wrap to the largest unsigned
    // value. The fraction is passed on exactly, as 30000/1001, not rounded to thousandths.
    const AVMFramesPerSeconds fps =
            AVMFramesPerSecondsMake(uint64_t(std::max(rate.num, 0)), uint64_t(std::max(rate.den, 0)));
    metadata.set(kHDFMediaMetadataFrameRate,
                 uint64_t(AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(fps)));
    // This is the video stream's own duration, not the container's.
    metadata.set(kHDFMediaMetadataDuration, durationValue(probe, stream));
}

Dictionary ffmpegAudioTrackMetadata(const FFMFileProbe& probe, const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    const AudioStreamBasicDescription description = FFMBase::audioStreamDescriptionFromAVStream(stream);
    Dictionary track;
    track.set(kHDFMediaMetadataAudioBitRate, int64_t(parameters->bit_rate));
    // An unknown duration is stored as the unknown marker, where the platform probe's track entry
    // would say 0.
    const auto seconds = probe.durationInSecondsOfStream(stream);
    track.set(kHDFMediaMetadataAudioDuration,
              seconds ? Value(float(*seconds)) : Value(kHDFMetadataValueUnknown));
    // The bit depth comes from the derived description, while rate and channels are read from the
    // codec parameters.
    track.set(kHDFMediaMetadataAudioBitDepth, int64_t(description.mBitsPerChannel));
    track.set(kHDFMediaMetadataAudioSampleRate, int64_t(parameters->sample_rate));
    const std::string format = audioFormatName(description, parameters->codec_id);
    if (!format.empty())
        track.set(kHDFMediaMetadataAudioFormatName, format);
    track.set(kHDFMediaMetadataNumberOfAudioChannels, int64_t(parameters->ch_layout.nb_channels));
    return track;
}

// Describes a stream of any kind; only the picture and sound entries depend on the type.
Dictionary streamDecodingInformation(const FFMFileProbe& probe, const AVStream* stream, unsigned index)
{
    const AVCodecParameters* parameters = stream->codecpar;
    const bool video = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
    const bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
    Dictionary info;
    info.set("trackNumber", int64_t(index));
    // Set for each stream without a test: no decoder is looked up here, unlike in
    // addVideoMetadata.
    info.set("playable", true);
    // This is FFmpeg's codec id, whereas the platform probe stores a sample description code under
    // the same key. The two must not be compared.
    info.set("codec", uint64_t(parameters->codec_id));
    info.set("mediaType", int64_t(parameters->codec_type));
    // The fraction is stored as a size, with the numerator as width and the denominator as height:
    // 1/90000 becomes {1, 90000}.
    info.set("timeBase", Size{double(stream->time_base.num), double(stream->time_base.den)});
    info.set("duration", uint64_t(FFMBase::durationOfStream(stream, probe.context())));
    if (video) {
        info.set("dimensions", Size{double(parameters->width), double(parameters->height)});
        info.set("pixFmt", int64_t(parameters->format));
    }
    if (audio) {
        info.set("sampleRate", int64_t(parameters->sample_rate));
        // The same parameter field as "pixFmt" above; for audio its number is a sample format.
        info.set("sampleFormat", int64_t(parameters->format));
    }
    info.set("audio", audio);
    info.set("video", video);
    return info;
}

} // namespace

// Starts from the base class's dictionary and overwrites entries with what the probe finds. An
// empty key list asks the base class for all keys, and a file that FFmpeg cannot open returns the
// base dictionary unchanged.
Dictionary HDFFFmpegUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                            const std::vector<std::string>& keysToLoad) const
{
    Dictionary metadata = HDFPlaybackEngineUtility::metadataDictionaryForFileAtURL(
            url, keysToLoad.empty() ? allMetadataKeys() : keysToLoad);
    FFMFileProbe probe(url, true);
    if (!probe.ok())
        return metadata;
    if (const AVStream* video = probe.firstVideoStream()) {
        addVideoMetadata(metadata, probe, video);
        // Set whenever there is a video stream, even if addVideoMetadata returned early because
        // the decoder did not open.
        metadata.set(kHDFMediaMetadataMediaFormat, "Playable Video");
    }
    Dictionary audioInfo;
    unsigned ordinal = 0;
    const AVFormatContext* context = probe.context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // The number moves on only for audio streams that are described, so the keys run "0", "1"
        // and so on without gaps.
        if (stream && stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audioInfo.set(std::to_string(ordinal++), ffmpegAudioTrackMetadata(probe, stream));
    }
    // With no audio the key is left alone, not set to an empty dictionary.
    if (ordinal > 0)
        metadata.set(kHDFMediaMetadataAudioInfoDictionary, std::move(audioInfo));
    return metadata;
}

std::optional<HDFTrackDecodingInformation>
HDFFFmpegUtility::trackDecodingInformationForMediaVolumeAtURL(const HDFURL& url) const
{
    FFMFileProbe probe(url, true);
    if (!probe.ok())
        return std::nullopt;
    HDFTrackDecodingInformation tracks;
    const AVFormatContext* context = probe.context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // A skipped stream still uses up its index: if stream 1 of three is skipped, the list
        // holds track numbers 0 and 2.
        if (stream && stream->codecpar)
            tracks.push_back(streamDecodingInformation(probe, stream, i));
    }
    return tracks;
}

} // namespace pellix
