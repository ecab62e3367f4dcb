/*
 * Checks the fixed audio format descriptions, the look-up of converters by word description, and
 * the encoder queries. The look-up wants an exact match of input and output words, so the equality
 * test covers the rule on which the registry test rests. The encoder queries take the service they
 * ask as a parameter. The last test fills a table-driven service first, then reads the results
 * back through the queries, and a property left out of the table must come back as an absent
 * value.
 */
#include "media/audio/AVMAudioConversions.h"
#include "media/audio/AVMAudioConverters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace pellix;

TEST(AVMAudioConversions, CanonicalDescriptionIsOneChannelOfFloatAt48k)
{
    // The description comes in two forms that must agree: the stream description, which has to
    // equal the plain canonical one, and the structure description of word and channels.
    const auto advanced = AVMAudioConversions::canonicalCoreAudioAdvancedAudioStreamDescription();
    const AudioStreamBasicDescription& s = advanced.streamDescription;
    EXPECT_EQ(s, AVMAudioConversions::canonicalOSXAudioStreamDescription());
    EXPECT_EQ(s.mSampleRate, 48000.0);
    EXPECT_EQ(s.mFormatID, 0x6C70636Du); // 'lpcm'
    // In Core Audio's flag bits 0x29 is 0x01 + 0x08 + 0x20: float, packed and non-interleaved. The
    // last of these has to agree with planarAudio below.
    EXPECT_EQ(s.mFormatFlags, 0x29u);
    // The sizes depend on each other: 32 bits in one channel make a frame of 4 bytes, and one
    // frame per packet makes the packet 4 bytes too. Changing one of them alone gives an
    // inconsistent format.
    EXPECT_EQ(std::vector<uint32_t>({s.mBytesPerPacket, s.mFramesPerPacket, s.mBytesPerFrame,
                                     s.mChannelsPerFrame, s.mBitsPerChannel, s.mReserved}),
              std::vector<uint32_t>({4, 1, 4, 1, 32, 0}));
    EXPECT_TRUE(AVMAudioWordBasicDescriptionsAreEqual(advanced.structureDescription.wordDescription,
                                                      {1, 0, 4, 0}));
    EXPECT_EQ(advanced.structureDescription.channelDescription.channelCount, 1u);
    EXPECT_TRUE(advanced.structureDescription.channelDescription.planarAudio);
    EXPECT_EQ(AVMAudioConversions::emptyAudioStreamDescription(), AudioStreamBasicDescription{});
}

TEST(AVMAudioConversions, WordDescriptionsCompareEveryField)
{
    // Each unequal probe changes a single field of the base (the fourth, the second, then the
    // third), so a comparison that skipped a field would fail on exactly one line.
    const AVMAudioWordBasicDescription base{2, 0, 4, 0};
    EXPECT_TRUE(AVMAudioWordBasicDescriptionsAreEqual(base, {2, 0, 4, 0}));
    EXPECT_FALSE(AVMAudioWordBasicDescriptionsAreEqual(base, {2, 0, 4, 8}));
    EXPECT_FALSE(AVMAudioWordBasicDescriptionsAreEqual(base, {2, 1, 4, 0}));
    EXPECT_FALSE(AVMAudioWordBasicDescriptionsAreEqual(base, {2, 0, 2, 0}));
    // Signed and unsigned bytes are different words.
    EXPECT_FALSE(AVMAudioWordBasicDescriptionsAreEqual({3, 0, 1, 0}, {2, 0, 1, 0}));
}

TEST(AVMAudioConversions, RegistryFindsConvertersByWords)
{
    // The order is part of what is checked, since the entries are read by index. Methods are plain
    // function addresses and are compared as such.
    const auto all = AVMAudioConversions::wordStructureDictionariesForAllAudioConversionMethods();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].method, &AVM_Audio_32BitFloat_To_16BitSignedInteger);
    EXPECT_EQ(all[1].method, &AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint);

    // A 4-byte float in and a 2-byte signed integer out match the first entry, and it is reported
    // as a normal method, not an accelerated one.
    auto found = AVMAudioConversions::audioConversionMethodsForAudioStreamsWithStructure({1, 0, 4, 0},
                                                                                         {2, 0, 2, 0});
    EXPECT_TRUE(found.acceleratedMethods.empty());
    EXPECT_EQ(found.normalMethods,
              std::vector<AVMAudioConversionMethod>{&AVM_Audio_32BitFloat_To_16BitSignedInteger});
    // The registered integer input is {2, 0, 4, 8}, as the entry below shows. This request differs
    // only in the last field, and that is enough to find nothing.
    found = AVMAudioConversions::audioConversionMethodsForAudioStreamsWithStructure({2, 0, 4, 0},
                                                                                    {1, 0, 4, 0});
    EXPECT_TRUE(found.normalMethods.empty());

    const auto entry = AVMAudioConversions::inputAndOutputWordDescriptionsForConversionMethod(
            &AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(AVMAudioWordBasicDescriptionsAreEqual(entry->input, {2, 0, 4, 8}));
    EXPECT_TRUE(AVMAudioWordBasicDescriptionsAreEqual(entry->output, {1, 0, 4, 0}));
    // Both a null method and a real converter that has no registry entry give an empty result, so
    // callers must test it before use.
    EXPECT_FALSE(AVMAudioConversions::inputAndOutputWordDescriptionsForConversionMethod(nullptr));
    EXPECT_FALSE(AVMAudioConversions::inputAndOutputWordDescriptionsForConversionMethod(
            &AVM_Audio_Copy_16BitSignedInteger_Audio));
}

TEST(AVMAudioConversions, FileTypeForFormatId)
{
    EXPECT_EQ(AVMAudioConversions::avAudioFileTypeForAVFormatId(fourCharCode("ac-3")), AVFileTypeAC3);
    // The trailing space belongs to the code: a four-character code needs four characters.
    EXPECT_EQ(AVMAudioConversions::avAudioFileTypeForAVFormatId(fourCharCode("aac ")), AVFileTypeAppleM4A);
    EXPECT_EQ(AVMAudioConversions::avAudioFileTypeForAVFormatId(fourCharCode("lpcm")), AVFileTypeWAVE);
}

namespace {

// A service answering from a table of property values; unknown properties fail.
class TableServices : public AVMAudioFormatServices {
public:
    // Raw property bytes by property id. A test leaves a property out to make the service report
    // it as unsupported.
    std::map<uint32_t, std::vector<uint8_t>> values;
    // The specifier size of each size query, in call order. It is mutable because the query that
    // records it is const.
    mutable std::vector<size_t> specifierSizes;

    // First half of a property read: gives the byte count, or an error with size left untouched.
    // The specifier itself is ignored, only its size is noted.
    int32_t getPropertyInfo(uint32_t property, const void*, size_t specifierSize, size_t& size) const override
    {
        specifierSizes.push_back(specifierSize);
        auto it = values.find(property);
        if (it == values.end())
            return kAudioFormatUnsupportedPropertyError;
        size = it->second.size();
        return 0;
    }
    // Second half of a property read. The property must be in the table, as at() throws otherwise,
    // so callers have to stop when getPropertyInfo fails. On entry size is the room at data, on
    // return the bytes copied, which are never more than that room.
    int32_t getProperty(uint32_t property, const void*, size_t, size_t& size, void* data) const override
    {
        const auto& bytes = values.at(property);
        size = std::min(size, bytes.size());
        std::memcpy(data, bytes.data(), size);
        return 0;
    }

    // Stores the items as their plain memory image, so T must be a type that may be copied with
    // memcpy.
    template <typename T>
    void set(uint32_t property, const std::vector<T>& items)
    {
        std::vector<uint8_t> bytes(items.size() * sizeof(T));
        std::memcpy(bytes.data(), items.data(), bytes.size());
        values[property] = bytes;
    }
};

} // namespace

TEST(AVMAudioConversions, EncoderQueriesReadWhatTheServiceReports)
{
    // With no service passed the encoder list is empty and the descriptions are absent.
    EXPECT_EQ(AVMAudioConversions::availableSystemAudioEncoders(), std::vector<uint32_t>{});
    EXPECT_FALSE(AVMAudioConversions::audioStreamDescriptionsOfInstalledEncodersForAudioFormat(
            fourCharCode("aac ")));

    TableServices services;
    const uint32_t aac = fourCharCode("aac ");
    services.set(kAudioFormatProperty_EncodeFormatIDs, std::vector<uint32_t>{aac, fourCharCode("ac-3")});
    // 48000.5 needs few enough bits to survive the narrowing from double to float, so the range
    // ends can be compared exactly below.
    services.set(kAudioFormatProperty_AvailableEncodeSampleRates,
                 std::vector<AudioValueRange>{{8000, 8000}, {44100, 48000.5}});
    services.set(kAudioFormatProperty_AvailableEncodeNumberChannels, std::vector<uint32_t>{1, 2});
    // The name is stored with its terminating zero, which must not end up in the resulting string.
    services.values[kAudioFormatProperty_FormatName] = {'A', 'A', 'C', 0};

    EXPECT_EQ(AVMAudioConversions::availableSystemAudioEncoders(services),
              (std::vector<uint32_t>{aac, fourCharCode("ac-3")}));
    const auto info = AVMAudioConversions::encodingInformationForAudioFormat(aac, services);
    EXPECT_EQ(info.formatId, aac);
    EXPECT_EQ(info.formatDescriptions, "AAC");
    ASSERT_TRUE(info.sampleRateRanges);
    ASSERT_EQ(info.sampleRateRanges->size(), 2u);
    EXPECT_EQ((*info.sampleRateRanges)[1].lowValue, 44100.0f);
    EXPECT_EQ((*info.sampleRateRanges)[1].highValue, 48000.5f);
    // Neither property was put in the table, so the size query fails and the field stays absent
    // instead of holding an empty list.
    EXPECT_FALSE(info.bitRateRanges);
    EXPECT_FALSE(info.channelLayoutTags);
    EXPECT_EQ(info.listOfEncodableChannels, (std::vector<uint32_t>{1, 2}));
    // Format-id specifiers are 4 bytes, stream-description specifiers 40.
    EXPECT_NE(std::find(services.specifierSizes.begin(), services.specifierSizes.end(), 4u),
              services.specifierSizes.end());
    // 40 bytes is one 8-byte sample rate plus eight 4-byte fields. The searches ask only that both
    // sizes were seen, not in which order.
    EXPECT_NE(std::find(services.specifierSizes.begin(), services.specifierSizes.end(), 40u),
              services.specifierSizes.end());
}
