// The FFmpeg reader of an audio track: moves its read head by time (or by packet number at the
// track's packet rate); its frames carry one channel each.
#pragma once

#include "readers/ffmpeg/FFMAssetTrackReader.h"

namespace pellix {

class FFMAudioAssetTrackReader : public FFMAssetTrackReader {
public:
    using FFMAssetTrackReader::FFMAssetTrackReader;

    void repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion) override;
    // Packet n at the track's packet duration.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // Audio does not step: advanceReadHeadByNumberOfFrames is the base's refusal.

protected:
    std::pair<int64_t, int64_t> positionOfFrame(const AVMMediaFrame& frame) const override;
    int64_t positionForStreamTicks(int64_t ticksFromStart) const override;
    std::shared_ptr<FFMMediaTransformer> makeTransformer(AVStream* stream,
                                                         const AVMReaderOptions& options) override;
};

} // namespace pellix
