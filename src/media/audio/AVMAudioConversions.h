// Class-level audio services: the canonical playback stream description, a small registry of
// converters described by their input and output words, file types for format ids, and
// queries of the available audio encoders through AVMAudioFormatServices.
#pragma once

#include "media/audio/AVMAudioDescriptions.h"
#include "media/audio/AVMAudioFormatServices.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

// Keys of the encoder information, as their callers name the entries.
inline constexpr std::string_view kAVMFormatIdKey = "formatIdKey";
inline constexpr std::string_view kAVMSampleRateRangesKey = "sampleRateRanges";
inline constexpr std::string_view kAVMBitRateRangesKey = "bitRateRanges";
inline constexpr std::string_view kAVMFormatDescriptionKey = "formatDescriptions";
inline constexpr std::string_view kAVMChannelLayoutTagsKey = "channelLayoutTags";
inline constexpr std::string_view kAVMEncodableChannelsListKey = "listOfEncodableChannels";
inline constexpr std::string_view kAVMLowValueKey = "lowValueKey";
inline constexpr std::string_view kAVMHighValueKey = "highValueKey";

// File types for encoded audio.
inline constexpr std::string_view AVFileTypeAC3 = "public.ac3-audio";
inline constexpr std::string_view AVFileTypeAppleM4A = "com.apple.m4a-audio";
inline constexpr std::string_view AVFileTypeWAVE = "com.microsoft.waveform-audio";

// One registry entry: a converter with the words it reads and writes.
struct AVMAudioConversionRegistryEntry {
    AVMAudioWordBasicDescription input;
    AVMAudioWordBasicDescription output;
    AVMAudioConversionMethod method = nullptr;
    bool accelerated = false;
};

struct AVMAudioConversionMethodLists {
    std::vector<AVMAudioConversionMethod> acceleratedMethods;
    std::vector<AVMAudioConversionMethod> normalMethods;
};

// One range of an encoder property, in single precision (lowValueKey, highValueKey).
struct AVMAudioValueRange {
    float lowValue = 0;
    float highValue = 0;
};

// What is known about encoding one format; an entry whose query failed stays empty.
struct AVMAudioEncodingInformation {
    uint32_t formatId = 0;
    std::optional<std::string> formatDescriptions;
    std::optional<std::vector<AVMAudioValueRange>> sampleRateRanges;
    std::optional<std::vector<AVMAudioValueRange>> bitRateRanges;
    std::optional<std::vector<uint32_t>> channelLayoutTags;
    std::optional<std::vector<uint32_t>> listOfEncodableChannels;
};

class AVMAudioConversions {
public:
    AVMAudioConversions() = delete;

    // One channel of 32-bit floats at 48 kHz: the format every audio channel is played in.
    static AVMAudioStreamAdvancedDescription canonicalCoreAudioAdvancedAudioStreamDescription();
    static AudioStreamBasicDescription canonicalOSXAudioStreamDescription();
    static AudioStreamBasicDescription emptyAudioStreamDescription();

    // Registry: the entry of a known converter, all entries in order, and the converters that
    // turn words `input` into words `output`, split by acceleration.
    static std::optional<AVMAudioConversionRegistryEntry>
    inputAndOutputWordDescriptionsForConversionMethod(AVMAudioConversionMethod method);
    static std::vector<AVMAudioConversionRegistryEntry>
    wordStructureDictionariesForAllAudioConversionMethods();
    static AVMAudioConversionMethodLists
    audioConversionMethodsForAudioStreamsWithStructure(const AVMAudioWordBasicDescription& input,
                                                       const AVMAudioWordBasicDescription& output);

    static std::string_view avAudioFileTypeForAVFormatId(uint32_t formatId);

    // Encoder queries; std::nullopt whenever the service reports a failure.
    static std::optional<std::vector<uint32_t>>
    availableSystemAudioEncoders(const AVMAudioFormatServices& services = AVMAudioFormatServices::system());
    static std::optional<std::vector<AudioStreamBasicDescription>>
    audioStreamDescriptionsOfInstalledEncodersForAudioFormat(uint32_t formatId);
    static std::optional<std::vector<AVMAudioValueRange>> listOfAudioValueRangesForAudioFormatProperty(
            uint32_t property, uint32_t formatId,
            const AVMAudioFormatServices& services = AVMAudioFormatServices::system());
    static std::optional<std::vector<uint32_t>> listOfIntegerValuesForAudioFormatProperty(
            uint32_t property, const AudioStreamBasicDescription* description,
            const AVMAudioFormatServices& services = AVMAudioFormatServices::system());
    static std::optional<std::vector<uint32_t>> encodedChannelLayoutTagsForAudioStreamDescriptionReference(
            const AudioStreamBasicDescription* description,
            const AVMAudioFormatServices& services = AVMAudioFormatServices::system());
    static AVMAudioEncodingInformation encodingInformationForAudioFormat(
            uint32_t formatId, const AVMAudioFormatServices& services = AVMAudioFormatServices::system());
};

} // namespace pellix
