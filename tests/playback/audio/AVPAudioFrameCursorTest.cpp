#include "playback/audio/AVPAudioFrameCursor.h"

#include "playback/audio/AudioPlaybackTestSupport.h"

#include <gtest/gtest.h>

using namespace pellix;
using namespace pellix::test;

namespace {

// A cursor over the fixture's channel with the word given, releasing nothing.
AVPAudioFrameCursor cursorOf(AudioTrackFixture& f, AVMAudioWordBasicDescription word)
{
    return AVPAudioFrameCursor(f.channel, AVPAudioWordConverter(word), kSampleRate, {});
}

} // namespace

// Whether a start has the sound of a channel to wait for: only a frame covering the time counts
// (one that begins within the cursor's tolerance after it too), and a word the cursor cannot
// play has none, without a division by its size.
TEST(AVPAudioFrameCursor, HoldsSoundOnlyWhereAFrameCoversTheTime)
{
    AudioTrackFixture f;
    f.appendRamp(10 * kSampleRate, 11 * kSampleRate, 4800); // frames of 0.1 s from 10 s to 11 s
    const AVMAudioWordBasicDescription refusedZero{0, 0, 0, 0};
    const AVMAudioWordBasicDescription refusedNine{0, 0, 9, 0};
    const struct {
        const char* name;
        AVMAudioWordBasicDescription word;
        double seconds;
        bool at;
        bool after;
    } rows[] = {
            {"before the frames", kInt16Word, 0.0, false, true},
            {"just before the first frame", kInt16Word, 10.0 - AVPAudioFrameCursor::kToleranceSeconds / 2,
             true, true},
            {"inside them", kInt16Word, 10.55, true, true},
            {"at their end", kInt16Word, 11.0, false, false},
            {"after them", kInt16Word, 12.0, false, false},
            {"a word of 0 bytes", refusedZero, 10.5, false, false},
            {"a word of 9 bytes", refusedNine, 10.5, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AVPAudioFrameCursor cursor = cursorOf(f, row.word);
        EXPECT_EQ(cursor.holdsSoundAt(row.seconds), row.at);
        EXPECT_EQ(cursor.holdsSoundAfter(row.seconds), row.after);
        std::vector<float> out(256, 1.0f);
        cursor.read(row.seconds, out.data(), uint32_t(out.size()), 1.0f, false);
        if (!cursor.canPlay()) {
            EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f)) << "a word it cannot play is silent";
        }
    }
}
