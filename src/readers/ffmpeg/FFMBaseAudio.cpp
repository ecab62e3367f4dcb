// The audio half of FFMBase: sample formats, audio stream descriptions and their conversions.
#include "readers/ffmpeg/FFMBase.h"

#include "media/audio/AVMAudioConverters.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cctype>
#include <string>

namespace pellix {

namespace {

// Only text is lowered, so the fragment has to be given in lower case: "be" is found in
// "PCM_S16BE", whereas "BE" could not be. text is taken by value, which leaves the caller's string
// untouched.
bool containsIgnoringCase(std::string text, std::string_view fragment)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text.find(fragment) != std::string::npos;
}

// What the converters need to know of one sample format. The defaults stand for an unsupported
// format: type 0, no method, not floating point.
struct SampleFormatEntry {
    uint64_t dataType = 0;
    AVMAudioConversionMethod method = nullptr;
    bool floatingPoint = false;
};

// Packed and planar variants share an entry because their samples are stored alike; planarity is
// recorded apart, in the channel description. Integer samples get a copying method, floating-point
// ones a method that turns them into integers of the same width.
SampleFormatEntry sampleFormatEntry(int sampleFormat)
{
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        return {3, AVM_Audio_Copy_8BitUnsignedInteger_Audio, false};
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        return {2, AVM_Audio_Copy_16BitSignedInteger_Audio, false};
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        return {2, AVM_Audio_Copy_32BitSignedInteger_Audio, false};
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        return {1, AVM_Audio_32BitFloat_To_32BitSignedInteger, true};
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        return {1, AVM_Audio_64BitDouble_To_64BitSignedInteger, true};
    // Formats without a case, such as AV_SAMPLE_FMT_NONE or the 64-bit integers, end here with a
    // null method.
    default:
        return {};
    }
}

} // namespace

// The numbers come from the table above: 1 floating point, 2 signed integer, 3 unsigned integer, 0
// for a format it does not list.
uint64_t FFMBase::audioDataTypeForSampleFormat(int sampleFormat)
{
    return sampleFormatEntry(sampleFormat).dataType;
}

// An unlisted format counts as not floating point, so false does not prove that the samples are
// integers.
bool FFMBase::ffmpegAudioSampleFormatIsFloatingPoint(int sampleFormat)
{
    return sampleFormatEntry(sampleFormat).floatingPoint;
}

std::string FFMBase::codecNameForFFmpegCodec(int codecId)
{
    const char* name = avcodec_get_name(static_cast<AVCodecID>(codecId));
    return name ? name : "";
}

FFMAudioStreamBasicDescription
FFMBase::basicFFmpegAudioStreamDescriptionFromAVCodecContext(const AVCodecParameters* parameters)
{
    FFMAudioStreamBasicDescription description;
    if (!parameters) {
        // The format is set explicitly because 0 would name a real one, AV_SAMPLE_FMT_U8.
        description.ffmpegSampleFormat = AV_SAMPLE_FMT_NONE;
        return description;
    }
    const int sampleFormat = parameters->format;
    description.ffmpegCodecId = parameters->codec_id;
    description.ffmpegSampleFormat = sampleFormat;
    // FFmpeg gives 0 bytes for an unknown format; the word size and the padding then both come out
    // as 0.
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat));
    const uint64_t bytesPerWord = bytes > 0 ? uint64_t(bytes) : 0;
    AVMAudioWordBasicDescription& word = description.streamWordDescription;
    word.bytesPerWord = bytesPerWord;
    word.dataType = audioDataTypeForSampleFormat(sampleFormat);
    const std::string codecName = codecNameForFFmpegCodec(parameters->codec_id);
    // The byte order is read off the codec's name: pcm_s24be gives 1, pcm_s24le gives 0.
    word.endianness = containsIgnoringCase(codecName, "be") ? 1 : 0;
    uint64_t significantBits = 8 * bytesPerWord;
    // The first source that knows the bit count wins: coded bits, then raw bits, then the codec's
    // name. For pcm_s24le held in S32 words, a coded count of 24 gives 32 - 24 = 8 padding bits,
    // and with both counts at 0 the name leads to the same 8.
    if (parameters->bits_per_coded_sample > 0) {
        significantBits = uint64_t(parameters->bits_per_coded_sample);
    } else if (parameters->bits_per_raw_sample > 0) {
        significantBits = uint64_t(parameters->bits_per_raw_sample);
    } else if (!ffmpegAudioSampleFormatIsFloatingPoint(sampleFormat) &&
               (containsIgnoringCase(codecName, "s24") || containsIgnoringCase(codecName, "u24"))) {
        significantBits = 24;
    }
    // A bit count larger than the word (a coded size of a compressed stream) leaves no padding.
    word.paddingBits = significantBits < 8 * bytesPerWord ? 8 * bytesPerWord - significantBits : 0;
    // Clamped before the cast, since a negative count would become a huge unsigned one.
    description.channelDescription.channelCount = uint64_t(std::max(parameters->ch_layout.nb_channels, 0));
    description.channelDescription.planarAudio =
            av_sample_fmt_is_planar(static_cast<AVSampleFormat>(sampleFormat)) != 0;
    return description;
}

// Integer samples keep the input's word description, padding and byte order included, because
// their method merely copies. The method is null for an unlisted format, so check it before
// calling.
AVMAudioConversionDescription
FFMBase::audioConversionDescriptionForSampleFormat(int sampleFormat,
                                                   const FFMAudioStreamBasicDescription& input)
{
    const SampleFormatEntry entry = sampleFormatEntry(sampleFormat);
    AVMAudioConversionDescription description;
    description.conversionMethod = entry.method;
    description.convertedWordDescription = input.streamWordDescription;
    if (entry.floatingPoint) {
        const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat));
        // The converted word is a signed integer as wide as the float it came from, 4 bytes for
        // FLT and 8 for DBL, with no padding.
        description.convertedWordDescription = {2, 0, uint64_t(std::max(bytes, 0)), 0};
    }
    return description;
}

// Stands for "no usable stream": callers can tell it by the NONE codec id and sample format.
FFMAudioStreamConversionPipeline FFMBase::emptyAudioStreamConversionPipeline()
{
    FFMAudioStreamConversionPipeline pipeline;
    pipeline.ffmpegInputStreamDescription.ffmpegCodecId = AV_CODEC_ID_NONE;
    pipeline.ffmpegInputStreamDescription.ffmpegSampleFormat = AV_SAMPLE_FMT_NONE;
    return pipeline;
}

FFMAudioStreamConversionPipeline FFMBase::audioConversionPipelineFromAVStream(const AVStream* stream)
{
    if (!stream || !stream->codecpar) {
        return emptyAudioStreamConversionPipeline();
    }
    FFMAudioStreamConversionPipeline pipeline;
    pipeline.ffmpegInputStreamDescription =
            basicFFmpegAudioStreamDescriptionFromAVCodecContext(stream->codecpar);
    // The input description must be filled in first, as the conversion description copies its word
    // from it.
    pipeline.audioConversionDescription = audioConversionDescriptionForSampleFormat(
            stream->codecpar->format, pipeline.ffmpegInputStreamDescription);
    return pipeline;
}

AudioStreamBasicDescription FFMBase::audioStreamDescriptionFromAVStream(const AVStream* stream)
{
    AudioStreamBasicDescription description;
    if (!stream || !stream->codecpar) {
        return description;
    }
    const AVCodecParameters* parameters = stream->codecpar;
    // An unknown format makes all the sizes below 0. They measure the stored word, not its
    // significant bits: 24-bit audio held in S32 gives 4 bytes and 32 bits.
    const int bytes = std::max(av_get_bytes_per_sample(static_cast<AVSampleFormat>(parameters->format)), 0);
    description.mSampleRate = parameters->sample_rate;
    description.mFormatID = coreAudioformatIdForFFmpegCodecId(parameters->codec_id);
    description.mFormatFlags = 0;
    description.mBytesPerPacket = uint32_t(bytes);
    description.mFramesPerPacket = 1;
    description.mBytesPerFrame = uint32_t(bytes);
    description.mChannelsPerFrame = uint32_t(std::max(parameters->ch_layout.nb_channels, 0));
    description.mBitsPerChannel = uint32_t(8 * bytes);
    description.mReserved = 0;
    return description;
}

// Relies on FFmpeg numbering its codec ids in family blocks, with each upper bound excluded. An id
// outside both blocks, such as AV_CODEC_ID_AAC, gives 0.
uint32_t FFMBase::coreAudioformatIdForFFmpegCodecId(int codecId)
{
    // The PCM family runs up to the first ADPCM id, the ADPCM family up to the first AMR id.
    const bool pcm = codecId >= AV_CODEC_ID_PCM_S16LE && codecId < AV_CODEC_ID_ADPCM_IMA_QT;
    const bool adpcm = codecId >= AV_CODEC_ID_ADPCM_IMA_QT && codecId < AV_CODEC_ID_AMR_NB;
    return pcm || adpcm ? kAudioFormatLinearPCM : 0;
}

} // namespace pellix
