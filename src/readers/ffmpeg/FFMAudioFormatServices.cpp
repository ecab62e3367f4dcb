#include "readers/ffmpeg/FFMAudioFormatServices.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

namespace pellix {

namespace {

// The audio formats FFmpeg's encoders write, by their four-character format ids; the first
// codec of a format is the one asked about it.
const std::pair<uint32_t, AVCodecID> kFormats[] = {
        {kAudioFormatLinearPCM, AV_CODEC_ID_PCM_S16LE},
        {kAudioFormatLinearPCM, AV_CODEC_ID_PCM_S24LE},
        {kAudioFormatLinearPCM, AV_CODEC_ID_PCM_F32LE},
        {kAudioFormatMPEG4AAC, AV_CODEC_ID_AAC},
        {kAudioFormatAC3, AV_CODEC_ID_AC3},
        {fourCharCode("ec-3"), AV_CODEC_ID_EAC3},
        {fourCharCode("alac"), AV_CODEC_ID_ALAC},
        {fourCharCode("flac"), AV_CODEC_ID_FLAC},
        {fourCharCode("opus"), AV_CODEC_ID_OPUS},
        {fourCharCode(".mp2"), AV_CODEC_ID_MP2},
        {fourCharCode(".mp3"), AV_CODEC_ID_MP3},
        {fourCharCode("ulaw"), AV_CODEC_ID_PCM_MULAW},
        {fourCharCode("alaw"), AV_CODEC_ID_PCM_ALAW},
        {fourCharCode("ima4"), AV_CODEC_ID_ADPCM_IMA_QT},
        {fourCharCode("samr"), AV_CODEC_ID_AMR_NB},
        {fourCharCode("ilbc"), AV_CODEC_ID_ILBC},
};

// Channel layout tags: mono and stereo by name, any other count as discrete channels in order.
constexpr uint32_t kLayoutTagMono = (100u << 16) | 1;
constexpr uint32_t kLayoutTagStereo = (101u << 16) | 2;
constexpr uint32_t kLayoutTagDiscreteInOrder = 147u << 16;

const AVCodec* encoderForFormat(uint32_t formatId)
{
    for (const auto& [id, codec] : kFormats)
        if (id == formatId)
            if (const AVCodec* encoder = avcodec_find_encoder(codec))
                return encoder;
    return nullptr;
}

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> encodableFormats()
{
    std::vector<uint32_t> ids;
    for (const auto& [id, codec] : kFormats)
        if (avcodec_find_encoder(codec) && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    return bytesOf(ids);
}

std::optional<std::vector<uint8_t>> formatName(const AVCodec* encoder)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder->id);
    const char* name = descriptor && descriptor->long_name ? descriptor->long_name : encoder->long_name;
    if (!name)
        return std::nullopt;
    return std::vector<uint8_t>(name, name + std::strlen(name) + 1);
}

// Each listed rate as a range of one value; an encoder that lists none takes any rate (0 to 0).
std::vector<uint8_t> sampleRates(const AVCodec* encoder)
{
    std::vector<AudioValueRange> ranges;
    for (const int* rate = encoder->supported_samplerates; rate && *rate != 0; ++rate)
        ranges.push_back({double(*rate), double(*rate)});
    if (ranges.empty())
        ranges.push_back({0.0, 0.0});
    return bytesOf(ranges);
}

// The layouts the encoder lists, as tags or as channel counts; nothing when it lists none.
std::optional<std::vector<uint8_t>> channelValues(const AVCodec* encoder, bool tags)
{
    std::vector<uint32_t> values;
    for (const AVChannelLayout* layout = encoder->ch_layouts; layout && layout->nb_channels > 0; ++layout) {
        const uint32_t count = uint32_t(layout->nb_channels);
        const uint32_t value = !tags        ? count
                               : count == 1 ? kLayoutTagMono
                               : count == 2 ? kLayoutTagStereo
                                            : kLayoutTagDiscreteInOrder | count;
        if (std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(value);
    }
    if (values.empty())
        return std::nullopt;
    return bytesOf(values);
}

} // namespace

std::optional<std::vector<uint8_t>> FFMAudioFormatServices::valueOf(uint32_t property, const void* specifier,
                                                                    size_t specifierSize) const
{
    if (property == kAudioFormatProperty_EncodeFormatIDs)
        return encodableFormats();
    uint32_t formatId = 0;
    if (specifier && specifierSize == sizeof(uint32_t))
        std::memcpy(&formatId, specifier, sizeof formatId);
    else if (specifier && specifierSize == sizeof(AudioStreamBasicDescription))
        formatId = static_cast<const AudioStreamBasicDescription*>(specifier)->mFormatID;
    const AVCodec* encoder = encoderForFormat(formatId);
    if (!encoder)
        return std::nullopt;
    switch (property) {
    case kAudioFormatProperty_FormatName:
        // Linear PCM is one format for every sample word: the first encoder's name would call a
        // 24-bit track 16-bit, so such a track is named from its own codec by the caller.
        if (formatId == kAudioFormatLinearPCM)
            return std::nullopt;
        return formatName(encoder);
    case kAudioFormatProperty_AvailableEncodeSampleRates:
        return sampleRates(encoder);
    case kAudioFormatProperty_AvailableEncodeChannelLayoutTags:
        return channelValues(encoder, true);
    case kAudioFormatProperty_AvailableEncodeNumberChannels:
        return channelValues(encoder, false);
    default: // bit rates: the registry lists none
        return std::nullopt;
    }
}

int32_t FFMAudioFormatServices::getPropertyInfo(uint32_t property, const void* specifier,
                                                size_t specifierSize, size_t& size) const
{
    const auto value = valueOf(property, specifier, specifierSize);
    size = value ? value->size() : 0;
    return value ? 0 : kAudioFormatUnsupportedPropertyError;
}

int32_t FFMAudioFormatServices::getProperty(uint32_t property, const void* specifier, size_t specifierSize,
                                            size_t& size, void* data) const
{
    const auto value = valueOf(property, specifier, specifierSize);
    if (!value) {
        size = 0;
        return kAudioFormatUnsupportedPropertyError;
    }
    size = std::min(size, value->size());
    if (size > 0 && data)
        std::memcpy(data, value->data(), size);
    return 0;
}

const FFMAudioFormatServices& FFMAudioFormatServices::shared()
{
    static const FFMAudioFormatServices services;
    return services;
}

} // namespace pellix
