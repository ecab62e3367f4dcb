// The encoder queries answered from FFmpeg's encoder registry once the readers are set up.
#include "readers/ffmpeg/FFMAudioFormatServices.h"

#include "media/audio/AVMAudioConversions.h"
#include "readers/ffmpeg/FFMBase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellix {
namespace {

// A missing list counts as not holding the value, so an absent answer fails the expectation
// instead of being dereferenced.
bool holds(const std::optional<std::vector<uint32_t>>& list, uint32_t value)
{
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

TEST(FFMAudioFormatServices, EncoderQueriesAskTheEncoderRegistry)
{
    // Must come first: the queries below go through AVMAudioConversions, and the next line checks
    // by address that the system services are now the FFmpeg ones.
    FFMBase::initialize();
    ASSERT_EQ(&AVMAudioFormatServices::system(), &FFMAudioFormatServices::shared());
    const auto encoders = AVMAudioConversions::availableSystemAudioEncoders();
    ASSERT_TRUE(encoders);
    for (const uint32_t format : {fourCharCode("lpcm"), fourCharCode("aac "), fourCharCode("ac-3"),
                                  fourCharCode("flac"), fourCharCode("alac")})
        EXPECT_TRUE(holds(encoders, format)) << format;
    // FFmpeg registers a separate encoder for each PCM sample layout, yet they all share one
    // format id, which may be listed only once.
    EXPECT_EQ(std::count(encoders->begin(), encoders->end(), kAudioFormatLinearPCM), 1);

    const auto ac3 = AVMAudioConversions::encodingInformationForAudioFormat(kAudioFormatAC3);
    EXPECT_EQ(ac3.formatId, kAudioFormatAC3);
    EXPECT_EQ(ac3.formatDescriptions, "ATSC A/52A (AC-3)");
    ASSERT_TRUE(ac3.sampleRateRanges);
    // A single supported rate is given as a range whose two ends are equal, so 48 kHz appears as
    // 48000 to 48000.
    EXPECT_TRUE(std::any_of(
            ac3.sampleRateRanges->begin(), ac3.sampleRateRanges->end(),
            [](const AVMAudioValueRange& r) { return r.lowValue == 48000 && r.highValue == 48000; }));
    EXPECT_FALSE(ac3.bitRateRanges); // the registry lists none
    EXPECT_TRUE(holds(ac3.listOfEncodableChannels, 2));
    EXPECT_TRUE(holds(ac3.listOfEncodableChannels, 6));
    // A layout tag carries its channel count in the low 16 bits, so these two tags go with the 2
    // and 6 channels checked above: (101 << 16) | 2 is 6619138.
    EXPECT_TRUE(holds(ac3.channelLayoutTags, (101u << 16) | 2));
    EXPECT_TRUE(holds(ac3.channelLayoutTags, (147u << 16) | 6));

    // PCM takes any rate: one range from 0 to 0.
    const auto pcm = AVMAudioConversions::encodingInformationForAudioFormat(kAudioFormatLinearPCM);
    ASSERT_TRUE(pcm.sampleRateRanges);
    ASSERT_EQ(pcm.sampleRateRanges->size(), 1u);
    EXPECT_EQ((*pcm.sampleRateRanges)[0].highValue, 0.0f);
}

TEST(FFMAudioFormatServices, FormatsWithoutAnEncoderAnswerNothing)
{
    FFMBase::initialize();
    // The requested id comes back unchanged even when no encoder is found; the other fields stay
    // unset, which differs from being set to an empty list.
    const auto none = AVMAudioConversions::encodingInformationForAudioFormat(fourCharCode("zzzz"));
    EXPECT_EQ(none.formatId, fourCharCode("zzzz"));
    EXPECT_FALSE(none.formatDescriptions);
    EXPECT_FALSE(none.sampleRateRanges);
    EXPECT_FALSE(none.bitRateRanges);
    EXPECT_FALSE(none.channelLayoutTags);
    EXPECT_FALSE(none.listOfEncodableChannels);
    // A specifier of no known size names no format.
    size_t size = 0;
    // A format id takes four bytes, so this two-byte value cannot hold one. The call has to return
    // a non-zero status and leave the size at 0.
    const uint16_t shortId = 1;
    EXPECT_NE(FFMAudioFormatServices::shared().getPropertyInfo(kAudioFormatProperty_FormatName, &shortId,
                                                               sizeof shortId, size),
              0);
    EXPECT_EQ(size, 0u);
}

} // namespace
} // namespace pellix
