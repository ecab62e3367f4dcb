// The picture watch and the pairing of beeps with the pictures of their frames.
#include "BeepsWithPictures.h"

#include "ScreenState.h"
#include "TimedMonitorRecording.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace pellix::test {

// Polls the player's state into a list of dated looks, then brackets the moment a frame appeared
// between two of them and holds each beep against that bracket. The list must stay in the order
// the looks were taken, since the search stops at the first one that reached the frame.
std::vector<PictureSeen> watchPictures(PlayerSession& session, const QString& name, const PictureReader& read,
                                       int timeoutMs)
{
    std::vector<PictureSeen> seen;
    QElapsedTimer watching;
    watching.start();
    // The time limit is tested only between looks, so a slow look can overrun it; the look that
    // reports the end is still kept.
    for (bool over = false; !over && watching.elapsed() < timeoutMs;) {
        PictureSeen look{steadySeconds(), 0, -1, -1};
        const QVariantMap state = stateOnScreen(session, name);
        look.before = steadySeconds();
        const PictureLook what = read(state);
        look.frame = what.frame;
        look.clockFrame = what.clockFrame;
        look.clockSeconds = what.clockSeconds;
        over = what.over;
        seen.push_back(look);
    }
    return seen;
}

std::optional<std::pair<double, double>> pictureCameUp(const std::vector<PictureSeen>& seen, int frame)
{
    double after = 0;
    int earlier = -1;
    for (const PictureSeen& look : seen) {
        if (look.frame >= frame) {
            // For frame 25, the last earlier look must show 23 or 24 and the clock at most 26.
            // Frame 1 passes even with no earlier look (-1), leaving `after` at 0.
            const bool inTurn = look.frame == frame && earlier >= frame - 2 && look.clockFrame <= frame + 1;
            return inTurn ? std::optional(std::pair{after, look.before}) : std::nullopt;
        }
        if (look.frame >= 0) {
            after = look.asked;
            earlier = look.frame;
        }
    }
    return std::nullopt;
}

size_t expectBeepsWithTheirPictures(const std::vector<PictureSeen>& seen, const std::vector<double>& beeps,
                                    std::span<const int> beepFrames, double early, double late)
{
    EXPECT_EQ(beeps.size(), beepFrames.size()) << "beeps heard";
    // Beeps and frames pair by index, so unequal counts cannot be matched.
    if (beeps.size() != beepFrames.size())
        return 0;
    size_t checked = 0;
    for (size_t i = 0; i < beeps.size(); ++i) {
        const auto cameUp = pictureCameUp(seen, beepFrames[i]);
        // Skipped without failing, so only the returned count reveals it.
        if (!cameUp)
            continue;
        const auto [after, before] = *cameUp;
        ++checked;
        EXPECT_TRUE(beeps[i] > after - early && beeps[i] < before + late)
                << "the beep of frame " << beepFrames[i] << " is heard " << (beeps[i] - after) * 1e3
                << " ms after the last look before its picture and " << (before - beeps[i]) * 1e3
                << " ms before the first look at it";
    }
    return checked;
}

} // namespace pellix::test
