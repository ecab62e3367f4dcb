// The FFmpeg reader of a video track: moves its read head by frame number and makes its video
// transformer from the playback options (output format, colour transformer, resizing).
#pragma once

#include "readers/ffmpeg/FFMAssetTrackReader.h"

namespace pellix {

class FFMVideoAssetTrackReader : public FFMAssetTrackReader {
public:
    using FFMAssetTrackReader::FFMAssetTrackReader;

    // Decoding continues from the frame: it is the first frame handed out after the move.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // The frame shown at the time.
    void repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion) override;
    // From the last frame handed out (or frame 0), n frames on or back.
    void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion) override;

    // The transformer's scale divisor for a "scaleFactor" option value.
    static uint64_t scaleDivisorForScaleFactor(double scaleFactor);

protected:
    std::pair<int64_t, int64_t> positionOfFrame(const AVMMediaFrame& frame) const override;
    int64_t positionForStreamTicks(int64_t ticksFromStart) const override;
    std::shared_ptr<FFMMediaTransformer> makeTransformer(AVStream* stream,
                                                         const AVMReaderOptions& options) override;
};

} // namespace pellix
