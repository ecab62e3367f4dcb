// The track reader for any file libavformat opens: opens the file for itself, demuxes only its
// own stream (the others are discarded at the demuxer), decodes through its media transformer and
// hands the frames to the track pipeline. Every read and move of the read head runs on the read
// queue; at the end of the file the decoder is drained before outOfFrames is sent.
#pragma once

#include "media/io/AVMAssetTrackReader.h"
#include "media/io/AVMCatchUp.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "readers/ffmpeg/FFMMXFEssenceSource.h"
#include "readers/ffmpeg/FFMMediaTransformer.h"
#include "readers/ffmpeg/FFMResources.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class FFMAssetTrackReader : public AVMAssetTrackReader {
public:
    using FramesHandler = std::function<void(std::vector<FrameRef>)>;

    FFMAssetTrackReader();
    FFMAssetTrackReader(const std::shared_ptr<AVMAssetTrack>& track,
                        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate);
    ~FFMAssetTrackReader() override;

    // Opens the file, finds the stream whose index is the track id, and makes the transformer the
    // options ask for (video tracks only read options). The completion is called in every case.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const AVMReaderOptions& options,
                                        std::function<void()> completion) override;

    // Decodability, start offset and picture size or channel layout of the stream, plus what the
    // transformer adds; taken when the reader is configured.
    AVMTrackReaderFacts readerFacts() const override { return facts_.get(); }

    // Synchronous reads (run through the read queue, so they never overlap queued work).
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;
    std::vector<FrameRef>
    nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t count) override;
    // Decodes and discards the next count packets of the stream.
    void bypassNumberOfFrames(uint64_t count) override;
    uint64_t decoderWorkingSetBytes() const override;
    // Behind the clock in play, the pictures that come too late are decoded without those
    // nothing refers to (AVMCatchUp).
    void setPlayhead(std::optional<AVMPlayhead> playhead) override { catchUp_.setPlayhead(playhead); }
    bool mayHaveLeftOut(uint64_t position) const override
    {
        return catchUp_.mayHaveLeftOut(int64_t(position));
    }

    // On the read queue: the frames of the next packet that yields any, for the track's time
    // base; the handler gets nothing when there is no open file or the file has ended.
    void asynchronuslyReadAndDecodeNextDataFramesForAssetTrack(const std::shared_ptr<AVMAssetTrack>& track,
                                                               FramesHandler handler);

    // Sent on the read queue each time a segment finds the end of the file.
    virtual void outOfFrames() {}

    AVFormatContext* trackFormatContext() const { return contextPointer_.load(); }
    AVStream* readerStream() const { return stream_.load(); }
    bool readerConfigured() const { return readerConfigured_.load(); }
    std::shared_ptr<FFMMediaTransformer> mediaTransformer() const { return mediaTransformer_.get(); }
    bool decodePacketsWithInvalidPTS() const { return decodePacketsWithInvalidPTS_.load(); }
    void setDecodePacketsWithInvalidPTS(bool decode) { decodePacketsWithInvalidPTS_.store(decode); }
    // The pts of the last packet of the stream that had one; AV_NOPTS_VALUE before any.
    int64_t lastReadTimeStamp() const { return lastReadTimeStamp_.load(); }
    uint64_t noNativePTSFrameNumber() const { return noNativePTSFrameNumber_.load(); }
    double playbackRateToCodecTimeBaseRatio() const { return 1.0; }

protected:
    void decodeNextDataSegment() override;

    // Moves the read head: on the caller's thread the move begins (a new seek epoch); on the read
    // queue the stream is sought to targetTicks (stream ticks, start included) or before it, the
    // decoder flushed, and frames are then decoded forward and dropped until the first one that
    // reaches wantedPosition. The completion gets whether the seek succeeded.
    void moveReadHead(int64_t targetTicks, int64_t wantedPosition, MoveCompletion completion);
    // Where a frame lies in the unit moves are wanted in (video: frame numbers, audio: ticks),
    // as [first, end).
    virtual std::pair<int64_t, int64_t> positionOfFrame(const AVMMediaFrame& frame) const = 0;
    // The position of a time given in stream ticks from the stream start.
    virtual int64_t positionForStreamTicks(int64_t ticksFromStart) const = 0;
    // The options the transformer is made from (video only); no settings means the defaults.
    virtual std::shared_ptr<FFMMediaTransformer> makeTransformer(AVStream* stream,
                                                                 const AVMReaderOptions& options) = 0;

    // Stream ticks from the stream start for a time in seconds.
    int64_t ticksFromStartForSeconds(double seconds) const;
    int64_t streamStartTicks() const;
    // The position of the last frame handed out, when there was one since the last move.
    std::optional<int64_t> lastDeliveredPosition() const;

private:
    enum class ReadResult { Frames, EndOfFile, NoSource, Interrupted };

    void runOnReadQueue(const std::function<void()>& work);
    // The stream's next packet: from the demuxer, or from the index of the file's own essence
    // where an MXF file lost its footer (av_read_frame's contract).
    int readPacket();
    // Leaves out the frames past the end of what such an index found whole.
    void dropFramesPastIndexedEnd(std::vector<FrameRef>& frames) const;
    // Reads packets until the stream yields frames that survive the move filter, or the end.
    ReadResult readFrames(std::vector<FrameRef>& frames, AVMSecondsPerClockTicks timeBase,
                          bool interruptible);
    // Drops frames before the wanted position; false when the seek landed too late and was redone.
    bool filterFramesAfterMove(std::vector<FrameRef>& frames);
    // The transformer's gate: after a move, decoded frames before the wanted position are refused
    // before they are converted, and so is everything after a landing past it (marked landedLate_).
    bool admitDecodedPosition(int64_t first, int64_t end);
    // What admitDecodedPosition would answer, without noting anything.
    bool wouldAdmitDecodedPosition(int64_t first, int64_t end) const;
    // Whether the packet's picture lies a whole frame or more before the wanted position.
    bool precedesWantedPosition(const AVPacket& packet) const;
    // Whether the packet is decoded without the pictures nothing refers to: before the wanted
    // position of a move, or too late for the clock in play.
    bool leavesOutUnreferenced(const AVPacket& packet);
    // After a late landing: seeks further back; true when the read goes on from there.
    bool retryAfterLateLanding(std::vector<FrameRef>& frames);
    // Seeks the stream to the key frame at or before targetTicks and resets the decoder.
    ErrorStatus seekStream(int64_t targetTicks);
    // Seeks earlier after a landing past the wanted position; false once the retries are used up.
    bool seekFurtherBack();
    // False for a move past the end of a stream of known length (nothing there to land on).
    bool wantedPositionIsInsideTheStream() const;
    void deliverFrames(const std::vector<FrameRef>& frames);
    AVMSecondsPerClockTicks readerTimeBase(const std::shared_ptr<AVMAssetTrack>& track) const;
    static AVMTrackReaderFacts factsOfStream(const AVStream& stream, const FFMMediaTransformer* transformer);
    void closeSource();

    // Read-queue state.
    FFMFormatContextPtr context_;
    FFMPacketPtr packet_;
    // Where an MXF file lost its footer: its packets, read by an index of its own essence.
    std::unique_ptr<FFMMXFEssenceSource> ownEssence_;
    std::filesystem::path url_;
    bool endOfFile_ = false;
    bool loggedReadError_ = false;
    std::optional<int64_t> wantedPosition_;
    bool awaitingLanding_ = false;
    bool landedLate_ = false;
    int landingRetries_ = 0;
    int64_t lastSeekTarget_ = 0;
    AVMCatchUp catchUp_;

    // Readable from any thread.
    std::atomic<AVFormatContext*> contextPointer_{nullptr};
    std::atomic<AVStream*> stream_{nullptr};
    std::atomic<bool> readerConfigured_{false};
    AVMAtomicProperty<std::shared_ptr<FFMMediaTransformer>> mediaTransformer_;
    AVMAtomicProperty<AVMTrackReaderFacts> facts_;
    std::atomic<bool> decodePacketsWithInvalidPTS_{true};
    std::atomic<int64_t> lastReadTimeStamp_{AV_NOPTS_VALUE};
    std::atomic<uint64_t> noNativePTSFrameNumber_{0};
    std::atomic<bool> hasDeliveredPosition_{false};
    std::atomic<int64_t> deliveredPosition_{0};
};

} // namespace pellix
