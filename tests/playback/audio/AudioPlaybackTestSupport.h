// Audio tracks and frames for the audio player tests: frames of known samples on a 48 kHz time
// line, a track whose reader records its read-head moves, and rendering a player by hand at
// chosen host times.
#pragma once

#include "media/audio/AVMAudioConversions.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/model/ModelTestSupport.h"
#include "media/time/AVMMediaType.h"
#include "playback/audio/AVPAudioChannelPlayer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pellix::test {

inline constexpr uint32_t kSampleRate = 48000;
inline constexpr AVMAudioWordBasicDescription kFloatWord{1, 0, 4, 0};
inline constexpr AVMAudioWordBasicDescription kInt16Word{2, 0, 2, 0};

// Counts the renders it is asked for and writes nothing (the output's silence stays).
struct CountingSource : AVMAudioPlaybackDataSource {
    std::atomic<int> renders{0};
    bool suppressPlayback() override { return false; }
    void populateAudioDataBuffers(AVMAudioBufferList&, const AVMAudioTimeStamp&, uint32_t) override
    {
        ++renders;
    }
    void updateCurrentPlaybackPointToTimeStamp(double) override {}
};

// Host nanoseconds of sample n after the host time.
inline int64_t hostAtSample(int64_t hostNs, int64_t samples)
{
    return hostNs + int64_t(std::llround(double(samples) * 1e9 / kSampleRate));
}

// count words of the type starting at sample `start` of the time line, sample k holding value(k).
template <class Word>
std::shared_ptr<AVMAudioMediaFrame> frameOfWords(uint64_t start, uint64_t count,
                                                 const std::function<Word(uint64_t)>& value)
{
    auto bytes = std::make_unique<uint8_t[]>(count * sizeof(Word));
    for (uint64_t i = 0; i < count; ++i) {
        const Word word = value(start + i);
        std::memcpy(bytes.get() + i * sizeof(Word), &word, sizeof(Word));
    }
    auto frame = AVMAudioMediaFrame::audioMediaFrameWithTimeRange(
            AVMTimeRangeMake(start, count, AVMTimeBaseMake(1, kSampleRate)), std::move(bytes),
            uint8_t(sizeof(Word)), count);
    frame->setSampleRate(kSampleRate);
    return frame;
}

// 16-bit words counting up: sample k holds k (mod 2^15).
inline std::shared_ptr<AVMAudioMediaFrame> rampFrame(uint64_t start, uint64_t count)
{
    return frameOfWords<int16_t>(start, count, [](uint64_t k) { return int16_t(k % 32768); });
}

inline float rampValue(uint64_t k)
{
    return float(k % 32768) / 32768.0f;
}

// Answers every read-head move at once with true, after noting where it went.
class SeekRecordingReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
    void readNextDataSegment() override { ++requests; }
    void repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion) override
    {
        {
            std::lock_guard lock(mutex);
            moves.push_back(seconds);
        }
        setRepositioningReadHead(true);
        readQueue->async([this, completion] {
            setRepositioningReadHead(false);
            completion(ErrorStatus::success());
        });
    }
    std::vector<double> movesSoFar()
    {
        std::lock_guard lock(mutex);
        return moves;
    }

    std::atomic<int> requests{0};
    std::mutex mutex;
    std::vector<double> moves;
};

class SeekRecordingPipeline : public AVMAssetTrackIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t) const override
    {
        return std::make_shared<SeekRecordingReader>();
    }
};

// An audio track with channel 0 fed by hand, and players of that channel.
struct AudioTrackFixture {
    std::shared_ptr<AVMMutableComposition> composition =
            AVMMutableComposition::mutableCompositionWithTimeRange({});
    std::shared_ptr<AVMMutableCompositionTrack> track =
            composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, {}, 1);
    std::shared_ptr<SeekRecordingPipeline> pipeline =
            AVMAssetTrackIOPipeline::trackPipelineForAssetTrack<SeekRecordingPipeline>(track);
    std::shared_ptr<AVMAssetTrackChannel> channel = track->channelWithId(0);

    SeekRecordingReader& reader() { return static_cast<SeekRecordingReader&>(*pipeline->trackReader()); }

    void append(const std::shared_ptr<AVMAudioMediaFrame>& frame)
    {
        pipeline->simpleEnqueueFrame(frame, 0, nullptr);
    }
    // Frames of `size` ramp samples covering [from, to).
    void appendRamp(uint64_t from, uint64_t to, uint64_t size)
    {
        for (uint64_t start = from; start < to; start += size) {
            append(rampFrame(start, size));
        }
    }
    uint64_t framesHeld()
    {
        drain(*channel);
        return channel->totalEnqueuedMediaFrames();
    }

    // A player of the channel; with no connection it has no output and is rendered by hand.
    std::shared_ptr<AVPAudioChannelPlayer> player(AVMAudioWordBasicDescription word = kInt16Word,
                                                  std::shared_ptr<PulseConnection> connection = nullptr)
    {
        auto made = AVPAudioChannelPlayer::audioPlayerWithPlaybackDataSource(
                nullptr, AVMAudioConversions::canonicalOSXAudioStreamDescription(), word, channel,
                std::move(connection));
        made->setAudioPipeline(pipeline);
        return made;
    }
};

// One render of count samples heard from the host time, as the output would ask for it.
inline std::vector<float> renderAt(AVPAudioPacketPlayer& player, int64_t hostNs, uint32_t count)
{
    std::vector<float> samples(count, 1234.0f); // anything left unwritten shows
    AVMAudioBuffer buffer{1, uint32_t(count * sizeof(float)), samples.data()};
    AVMAudioBufferList list{1, &buffer};
    player.renderAudioCallback(list, AVMAudioTimeStamp{hostNs, 0.0}, count);
    return samples;
}

} // namespace pellix::test
