/*
 * Describes audio formats and answers questions about converters and encoders. One static table
 * pairs converter functions with their input and output words, and the lookups search it by
 * function or by word pair. Encoder questions pass through queryProperty, which reads raw bytes
 * from the given service, and are then unpacked into integers or ranges.
 * encodingInformationForAudioFormat combines several such queries into one record. A failed query
 * comes back as nullopt, which callers can tell apart from a successful but empty list.
 */
#include "media/audio/AVMAudioConversions.h"

#include "media/audio/AVMAudioConverters.h"

#include <algorithm>
#include <cstring>

namespace pellix {
namespace {

// Used both in the registry and in the canonical description, so a converter that writes this word
// yields samples in the canonical word format.
constexpr AVMAudioWordBasicDescription kFloat32Word{1, 0, 4, 0};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The lookups below find a converter only if it has an entry here.
const std::vector<AVMAudioConversionRegistryEntry>& registry()
{
    static const std::vector<AVMAudioConversionRegistryEntry> entries{
            {kFloat32Word, {2, 0, 2, 0}, &AVM_Audio_32BitFloat_To_16BitSignedInteger, false},
            {{2, 0, 4, 8},
             kFloat32Word,
             &AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint,
             false},
    };
    return entries;
}

// Size query, then a read into a buffer of that size; the bytes read, or nullopt on failure.
std::optional<std::vector<uint8_t>> queryProperty(const AVMAudioFormatServices& services, uint32_t property,
                                                  const void* specifier, size_t specifierSize)
{
    size_t size = 0;
    if (services.getPropertyInfo(property, specifier, specifierSize, size) != 0)
        return std::nullopt;
    // A size of 0 is not a failure: the read still takes place and its result may be an empty
    // buffer.
    std::vector<uint8_t> bytes(size);
    if (services.getProperty(property, specifier, specifierSize, size, bytes.data()) != 0)
        return std::nullopt;
    // The read may report fewer bytes than the size query did: 16 announced and 12 read leaves 12.
    // The minimum keeps a larger figure from padding the result with zeros that were never read.
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// Bytes that do not fill a whole word are dropped, so 10 bytes give two words. Copying avoids
// reading the byte buffer through a uint32_t pointer, and the empty case is left out because
// data() may then be null, which memcpy does not allow.
std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * sizeof(uint32_t));
    return words;
}

} // namespace

AVMAudioStreamAdvancedDescription AVMAudioConversions::canonicalCoreAudioAdvancedAudioStreamDescription()
{
    AVMAudioStreamAdvancedDescription description;
    description.streamDescription = canonicalOSXAudioStreamDescription();
    description.structureDescription = {kFloat32Word, {1, true}, 0};
    return description;
}

AudioStreamBasicDescription AVMAudioConversions::canonicalOSXAudioStreamDescription()
{
    AudioStreamBasicDescription description;
    description.mSampleRate = 48000.0;
    description.mFormatID = kAudioFormatLinearPCM;
    // The size fields below depend on each other: 32 bits are 4 bytes, one channel makes a 4-byte
    // frame, and one frame per packet makes a 4-byte packet. Because the data is non-interleaved,
    // the frame size covers a single channel, so it would stay 4 with more channels.
    description.mFormatFlags =
            kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    description.mBytesPerPacket = 4;
    description.mFramesPerPacket = 1;
    description.mBytesPerFrame = 4;
    description.mChannelsPerFrame = 1;
    description.mBitsPerChannel = 32;
    return description;
}

AudioStreamBasicDescription AVMAudioConversions::emptyAudioStreamDescription()
{
    return {};
}

std::optional<AVMAudioConversionRegistryEntry>
AVMAudioConversions::inputAndOutputWordDescriptionsForConversionMethod(AVMAudioConversionMethod method)
{
    for (const auto& entry : registry())
        if (method && entry.method == method)
            return entry;
    return std::nullopt;
}

std::vector<AVMAudioConversionRegistryEntry>
AVMAudioConversions::wordStructureDictionariesForAllAudioConversionMethods()
{
    return registry();
}

// Both words must match exactly; conversions are not chained through a third word. Asking for
// kFloat32Word to {2, 0, 2, 0} gives one normal method and no accelerated one, and an unknown pair
// gives two empty lists.
AVMAudioConversionMethodLists AVMAudioConversions::audioConversionMethodsForAudioStreamsWithStructure(
        const AVMAudioWordBasicDescription& input, const AVMAudioWordBasicDescription& output)
{
    AVMAudioConversionMethodLists lists;
    for (const auto& entry : registry()) {
        if (!entry.method || !AVMAudioWordBasicDescriptionsAreEqual(entry.input, input) ||
            !AVMAudioWordBasicDescriptionsAreEqual(entry.output, output))
            continue;
        (entry.accelerated ? lists.acceleratedMethods : lists.normalMethods).push_back(entry.method);
    }
    return lists;
}

std::string_view AVMAudioConversions::avAudioFileTypeForAVFormatId(uint32_t formatId)
{
    if (formatId == kAudioFormatAC3)
        return AVFileTypeAC3;
    if (formatId == kAudioFormatMPEG4AAC)
        return AVFileTypeAppleM4A;
    // Any other id, linear PCM included, is given the WAVE type.
    return AVFileTypeWAVE;
}

std::optional<std::vector<uint32_t>>
AVMAudioConversions::availableSystemAudioEncoders(const AVMAudioFormatServices& services)
{
    auto bytes = queryProperty(services, kAudioFormatProperty_EncodeFormatIDs, nullptr, 0);
    if (!bytes)
        return std::nullopt;
    return wordsOf(*bytes);
}

std::optional<std::vector<AudioStreamBasicDescription>>
AVMAudioConversions::audioStreamDescriptionsOfInstalledEncodersForAudioFormat(uint32_t)
{
    return std::nullopt;
}

std::optional<std::vector<AVMAudioValueRange>>
AVMAudioConversions::listOfAudioValueRangesForAudioFormatProperty(uint32_t property, uint32_t formatId,
                                                                  const AVMAudioFormatServices& services)
{
    auto bytes = queryProperty(services, property, &formatId, sizeof formatId);
    if (!bytes)
        return std::nullopt;
    // An AudioValueRange is two doubles, 16 bytes, so 40 bytes would give two ranges and the rest
    // is ignored. Each is copied into a local first, which avoids alignment trouble, and then
    // narrowed to float.
    std::vector<AVMAudioValueRange> ranges(bytes->size() / sizeof(AudioValueRange));
    for (size_t i = 0; i < ranges.size(); ++i) {
        AudioValueRange range;
        std::memcpy(&range, bytes->data() + i * sizeof range, sizeof range);
        ranges[i] = {static_cast<float>(range.mMinimum), static_cast<float>(range.mMaximum)};
    }
    return ranges;
}

std::optional<std::vector<uint32_t>>
AVMAudioConversions::listOfIntegerValuesForAudioFormatProperty(uint32_t property,
                                                               const AudioStreamBasicDescription* description,
                                                               const AVMAudioFormatServices& services)
{
    // A null description is sent as no specifier, with size 0, instead of being refused.
    auto bytes = queryProperty(services, property, description, description ? sizeof *description : 0);
    if (!bytes)
        return std::nullopt;
    return wordsOf(*bytes);
}

std::optional<std::vector<uint32_t>>
AVMAudioConversions::encodedChannelLayoutTagsForAudioStreamDescriptionReference(
        const AudioStreamBasicDescription* description, const AVMAudioFormatServices& services)
{
    return listOfIntegerValuesForAudioFormatProperty(kAudioFormatProperty_AvailableEncodeChannelLayoutTags,
                                                     description, services);
}

// The queries do not depend on each other: if one fails, its field stays empty and the others are
// still filled. The name, layout and channel queries are given a description in which only the
// format id is set here, while the two range queries are given the bare id.
AVMAudioEncodingInformation
AVMAudioConversions::encodingInformationForAudioFormat(uint32_t formatId,
                                                       const AVMAudioFormatServices& services)
{
    AVMAudioEncodingInformation info;
    info.formatId = formatId;
    AudioStreamBasicDescription description;
    description.mFormatID = formatId;
    if (auto name =
                queryProperty(services, kAudioFormatProperty_FormatName, &description, sizeof description)) {
        std::string text(name->begin(), name->end());
        // The name may arrive with its terminating zero or further padding, so the text is cut at
        // the first zero byte; without one nothing is removed. An empty name leaves the field
        // unset.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        if (!text.empty())
            info.formatDescriptions = std::move(text);
    }
    info.sampleRateRanges = listOfAudioValueRangesForAudioFormatProperty(
            kAudioFormatProperty_AvailableEncodeSampleRates, formatId, services);
    info.bitRateRanges = listOfAudioValueRangesForAudioFormatProperty(
            kAudioFormatProperty_AvailableEncodeBitRates, formatId, services);
    info.channelLayoutTags =
            encodedChannelLayoutTagsForAudioStreamDescriptionReference(&description, services);
    info.listOfEncodableChannels = listOfIntegerValuesForAudioFormatProperty(
            kAudioFormatProperty_AvailableEncodeNumberChannels, &description, services);
    return info;
}

} // namespace pellix
