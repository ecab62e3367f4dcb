/*
 * Reads the audio tracks of generated sine clips to the end and checks that the decoded samples
 * have the expected amount, order and pitch, then moves the read head around and checks where
 * reading resumes. A harness builds the reader with a delegate that collects frames per channel.
 * samplesOf joins one channel's frames into a single run of floats, and frequencyOf measures the
 * pitch of that run. Its result is right only for samples at 48 kHz, the rate the reader is
 * expected to deliver.
 */
#include "readers/ffmpeg/FFMAudioMediaTransformer.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace pellix {
namespace {

using test::FixtureClip;

// trackOfType counts among the audio tracks only, so 0 and 1 choose the two mono tracks of the MXF
// clip.
struct AudioCase {
    FixtureClip clip;
    size_t trackOfType;
    size_t channels;
    double seconds;
    double frequency;
    // At 48 kHz, how far the count may be from the sine's length: one packet, two for AAC in
    // containers that do not mark the encoder's priming samples and padded last packet.
    int packetSamples;
};

std::vector<float> samplesOf(const std::vector<AVMAssetTrackReader::FrameRef>& frames)
{
    std::vector<float> samples;
    for (const auto& frame : frames) {
        const auto* audio = dynamic_cast<const AVMAudioMediaFrame*>(frame.get());
        // The bytes are copied below as floats, so any other word size has to be turned away
        // first. The empty result then fails the caller's length and pitch checks too.
        if (!audio || audio->bytesPerBufferEntry() != sizeof(float)) {
            ADD_FAILURE() << "not a 32-bit float audio frame";
            return {};
        }
        // The old length is kept before growing, because it is where this frame's samples go. Each
        // entry counts as one sample, which holds since a frame carries a single channel.
        const size_t first = samples.size();
        samples.resize(first + audio->bufferEntries());
        std::memcpy(samples.data() + first, audio->audioBuffer(), audio->bufferEntries() * sizeof(float));
    }
    return samples;
}

// Frequency from the rising zero crossings between 0.2 s and 0.2 s before the end.
double frequencyOf(const std::vector<float>& samples)
{
    // 9600 samples are left out at each end, where priming or padding could disturb the sine.
    // Fewer than 28800 samples in all give 0, which no expected pitch matches.
    const size_t margin = 48000 / 5;
    if (samples.size() < 3 * margin) {
        return 0;
    }
    size_t first = 0;
    size_t last = 0;
    int crossings = 0;
    for (size_t i = margin; i + margin < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // 0 can mean "none yet" because the loop starts at 9600, so no crossing is ever found
            // at index 0.
            first = first ? first : i;
            last = i;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods. Crossings at 9600, 9648 and 9696 give 48000 x 2 / 96 =
    // 1000 Hz. Fewer than two enclose no period and would divide by zero.
    return crossings > 1 ? 48000.0 * (crossings - 1) / double(last - first) : 0;
}

class FFMAudioReading : public ::testing::TestWithParam<AudioCase> {};

// One frame per channel in the canonical word (32-bit float, 48 kHz): every sample the file holds,
// at the right pitch, 44.1 kHz sources included.
TEST_P(FFMAudioReading, ChannelsInThePlaybackWord)
{
    const AudioCase& c = GetParam();
    PELLIX_REQUIRE_CLIP(clip, c.clip);
    auto setup = test::makeReader(clip, AVMMediaTypeAudio, nullptr, c.trackOfType);
    ASSERT_NE(setup.track, nullptr);
    auto transformer = std::dynamic_pointer_cast<FFMAudioMediaTransformer>(setup.reader->mediaTransformer());
    ASSERT_NE(transformer, nullptr);
    const AVMAudioWordBasicDescription word =
            transformer->audioConversionPipeline().audioConversionDescription.convertedWordDescription;
    EXPECT_EQ(word.dataType, 1u);
    EXPECT_EQ(word.bytesPerWord, 4u);
    EXPECT_EQ(transformer->audioConversionPipeline()
                      .ffmpegInputStreamDescription.channelDescription.channelCount,
              c.channels);

    ASSERT_TRUE(test::readToEnd(setup));
    // Asserted before the loop, which asks the delegate for each of these channels by index.
    ASSERT_EQ(setup.delegate->channelCount(), c.channels);
    for (size_t channel = 0; channel < c.channels; ++channel) {
        SCOPED_TRACE(channel);
        const auto frames = setup.delegate->frames(channel);
        ASSERT_FALSE(frames.empty());
        // In-times must rise strictly: two blocks swapped in order would leave the sample count
        // unchanged.
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GT(frames[i]->naturalInTime(), frames[i - 1]->naturalInTime());
        }
        const std::vector<float> samples = samplesOf(frames);
        EXPECT_NEAR(double(samples.size()), c.seconds * 48000, c.packetSamples);
        // One percent of 440 Hz is 4.4 Hz. A 44.1 kHz source passed on unconverted as 48 kHz would
        // measure about 479 Hz and fail.
        EXPECT_NEAR(frequencyOf(samples), c.frequency, c.frequency * 0.01);
    }
}

// The last number follows the packet size. An MXF packet covers one picture, 48000 / 25 = 1920
// samples; two AAC packets are 2048, or about 2229 after conversion from 44.1 kHz, which the
// Matroska row rounds up to 2230.
INSTANTIATE_TEST_SUITE_P(Clips, FFMAudioReading,
                         ::testing::Values(AudioCase{FixtureClip::H264AacMp4, 0, 2, 3.0, 440, 1024},
                                           AudioCase{FixtureClip::Mpeg2Mxf, 0, 1, 2.0, 1000, 1920},
                                           AudioCase{FixtureClip::Mpeg2Mxf, 1, 1, 2.0, 1000, 1920},
                                           AudioCase{FixtureClip::ProResMov, 0, 1, 1.0, 440, 1024},
                                           AudioCase{FixtureClip::H264AacTs, 0, 1, 2.0, 440, 2048},
                                           AudioCase{FixtureClip::H264AacMkv, 0, 1, 2.0, 440, 2230}));

class FFMAudioSeeking : public ::testing::TestWithParam<FixtureClip> {};

// After a move to a time the first block handed out holds that time.
TEST_P(FFMAudioSeeking, FirstBlockAfterAMoveHoldsTheTime)
{
    PELLIX_REQUIRE_CLIP(clip, GetParam());
    auto setup = test::makeReader(clip, AVMMediaTypeAudio);
    ASSERT_NE(setup.reader, nullptr);
    // The times go back, back again to the very start, and then forward on the same reader, so
    // each move begins from where the previous one left it.
    for (double seconds : {1.5, 0.25, 0.0, 1.0}) {
        SCOPED_TRACE(seconds);
        const auto first = test::firstFrameAfterMove(
                setup, [&](auto done) { setup.reader->repositionReadHeadToTimeLocation(seconds, done); });
        ASSERT_NE(first, nullptr);
        // A block runs from its in-time up to, but not including, its out-time: one ending exactly
        // at 1.0 does not hold 1.0. The small allowance covers rounding when a block starts right
        // at the target.
        EXPECT_LE(first->naturalInTime(), seconds + 1e-9);
        EXPECT_GT(first->naturalOutTime(), seconds);
    }
    std::promise<bool> advanced;
    setup.reader->advanceReadHeadByNumberOfFrames(3, [&](bool ok) { advanced.set_value(ok); });
    // The handler must be called even though the step is refused, since get() blocks until it has
    // delivered its answer.
    EXPECT_FALSE(advanced.get_future().get()); // audio does not step
}

INSTANTIATE_TEST_SUITE_P(Clips, FFMAudioSeeking,
                         ::testing::Values(FixtureClip::H264AacMp4, FixtureClip::H264AacTs,
                                           FixtureClip::H264AacMkv));

} // namespace
} // namespace pellix
