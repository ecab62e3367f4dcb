// Turns the frame numbers the playback engine reports into the text of the player's time
// display for one clip: frame count, elapsed time, absolute frame or timecode, presented at
// the clip's rate or at a second (half-step) rate.
#pragma once

#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMBCDTimecode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace pellix {

// 1 frame count, 2 elapsed time, 32 absolute frame number, 12 timecode forced non-drop-frame,
// 20 timecode forced drop-frame, any other value timecode at the presentation rate.
using AVMTimeDisplayType = uint64_t;
constexpr AVMTimeDisplayType kFrameCount = 1;
constexpr AVMTimeDisplayType kElapsedTime = 2;
constexpr AVMTimeDisplayType kNonDropTimecode = 12;
constexpr AVMTimeDisplayType kDropFrameTimecode = 20;
constexpr AVMTimeDisplayType kAbsoluteFrame = 32;

class AVMTimeCodeManager {
public:
    // Nothing presented yet: lastPresentedFrameNumber is 2^63 - 1, everything else 0.
    AVMTimeCodeManager();

    static std::shared_ptr<AVMTimeCodeManager> managerWithBCDStartTimecode(AVMBCDTimecode start,
                                                                           AVMVideoFrameRate rate);
    static std::shared_ptr<AVMTimeCodeManager>
    managerWithTimecodeFrameNumberVideoFrameRate(uint64_t startFrame, AVMVideoFrameRate rate);
    static std::shared_ptr<AVMTimeCodeManager>
    managerWithTimecodeFrameNumberBcdTimecode(uint64_t startFrame, AVMBCDTimecode start,
                                              AVMVideoFrameRate rate);

    // Stores the rate and recomputes the start frame and start timecode at it.
    void setPresentationFrameRate(AVMVideoFrameRate rate);
    AVMVideoFrameRate presentationFrameRate() const { return presentationFrameRate_.load(); }

    // The start timecode at the reference rate (or its half-step form where the clip plays
    // half-step by default).
    AVMBCDTimecode defaultBCDStartTimecode() const;
    std::string textualPresentationStartTimecode() const;

    // The display text of a frame played at `playingRate`, counted at the presentation rate.
    std::string timeRepresentationForPlaybackFrameNumberPlayingAtRate(uint64_t frameNumber,
                                                                      AVMVideoFrameRate playingRate,
                                                                      AVMTimeDisplayType displayType);
    std::string timeRepresentationForPlaybackFrameNumberDisplayType(uint64_t frameNumber,
                                                                    AVMTimeDisplayType displayType);

    AVMVideoFrameRate referenceVideoFrameRate() const { return referenceVideoFrameRate_.load(); }
    void setReferenceVideoFrameRate(AVMVideoFrameRate v) { referenceVideoFrameRate_.store(v); }
    AVMBCDTimecode referenceBcdTimecode() const { return referenceBcdTimecode_.load(); }
    void setReferenceBcdTimecode(AVMBCDTimecode v) { referenceBcdTimecode_.store(v); }
    uint64_t globalFrameOffset() const { return globalFrameOffset_.load(); }
    void setGlobalFrameOffset(uint64_t v) { globalFrameOffset_.store(v); }
    uint64_t cachedPresentationStartFrame() const { return cachedPresentationStartFrame_.load(); }
    void setCachedPresentationStartFrame(uint64_t v) { cachedPresentationStartFrame_.store(v); }
    AVMBCDTimecode presentationBCDStartTimecode() const { return presentationBCDStartTimecode_.load(); }
    void setPresentationBCDStartTimecode(AVMBCDTimecode v) { presentationBCDStartTimecode_.store(v); }
    uint64_t lastPresentedFrameNumber() const { return lastPresentedFrameNumber_.load(); }
    void setLastPresentedFrameNumber(uint64_t v) { lastPresentedFrameNumber_.store(v); }

private:
    std::string timecodeText(uint64_t count, AVMTimeDisplayType displayType) const;

    std::atomic<AVMVideoFrameRate> referenceVideoFrameRate_{0};
    std::atomic<AVMBCDTimecode> referenceBcdTimecode_{0};
    std::atomic<uint64_t> globalFrameOffset_{0};
    std::atomic<uint64_t> cachedPresentationStartFrame_{0};
    std::atomic<AVMBCDTimecode> presentationBCDStartTimecode_{0};
    std::atomic<uint64_t> lastPresentedFrameNumber_{0x7FFFFFFFFFFFFFFFull};
    std::atomic<AVMVideoFrameRate> presentationFrameRate_{0};
};

} // namespace pellix
