/*
 * Checks that a converter built for one word format turns raw bytes into floats scaled by a gain,
 * and that one built for an unreadable format reports itself invalid yet still writes zeros.
 */
#include "playback/audio/AVPAudioWordConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pellix;

TEST(AVPAudioWordConverter, ReadsLittleEndianIntegersAndFloatsToFullScaleTimesTheGain)
{
    // An integer is divided by its type's full scale, then multiplied by the gain: bytes 00 40 are
    // 16384, over 32768 is 0.5, and a gain of 0.5 gives 0.25.
    struct Case {
        AVMAudioWordBasicDescription word;
        std::vector<uint8_t> bytes;
        float gain;
        float expected;
    } cases[] = {
            {{2, 0, 2, 0}, {0x00, 0x40}, 0.5f, 0.25f},
            {{2, 0, 2, 0}, {0x00, 0xC0}, 0.5f, -0.25f},
            {{2, 0, 8, 0}, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0.5f, -0.5f},
            {{2, 0, 3, 0}, {0xFF, 0xFF, 0x7F}, 1.0f, float(0x7FFFFF) / float(0x800000)},
            {{2, 0, 1, 0}, {0x80}, 1.0f, -1.0f},
            {{0, 0, 4, 0}, {0x00, 0x00, 0x00, 0x40}, 1.0f, 0.5f},        // type unknown: an integer
            {{1, 0, 4, 0}, {0x00, 0x00, 0x40, 0x3F}, 0.5f, 0.375f},      // float 0.75
            {{1, 0, 8, 0}, {0, 0, 0, 0, 0, 0, 0xE0, 0xBF}, 1.0f, -0.5f}, // double
    };
    for (const auto& c : cases) {
        AVPAudioWordConverter converter(c.word);
        ASSERT_TRUE(converter.isValid());
        float out = 99.0f;
        converter.convert(c.bytes.data(), 1, c.gain, &out);
        EXPECT_FLOAT_EQ(out, c.expected) << c.word.dataType << "/" << c.word.bytesPerWord;
    }
}

TEST(AVPAudioWordConverter, WordsItCannotReadGiveSilence)
{
    // Integers of zero and nine bytes, either side of the widths read above, and a float of two.
    for (auto word : {AVMAudioWordBasicDescription{2, 0, 0, 0}, AVMAudioWordBasicDescription{2, 0, 9, 0},
                      AVMAudioWordBasicDescription{1, 0, 2, 0}}) {
        AVPAudioWordConverter converter(word);
        EXPECT_FALSE(converter.isValid()) << word.bytesPerWord;
        const uint8_t bytes[16] = {0x7F, 0x7F, 0x7F, 0x7F};
        // Starts at ones, so the zeros expected below must have been written by convert.
        float out[2] = {1.0f, 1.0f};
        converter.convert(bytes, 2, 1.0f, out);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 0.0f);
    }
}
