// Sound set beside the picture: a watch of the frame on screen, look after look, dated on the
// steady clock, and the check that each beep of a clip is heard with the picture of its frame.
#pragma once

#include "PlayerSession.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pellix::test {

// What one look at the player's state saw: the frame on screen, and the frame its clock stood
// at (and its time, -1 when unknown), at some moment between `asked` and `before` (steady-clock
// seconds).
struct PictureSeen {
    double asked;
    double before;
    int frame;
    int clockFrame;
    double clockSeconds = -1;
};

// What a look reads off the player's state: the frame on screen (-1 for none), the frame its
// clock stands at, whether the play watched is over, and the clock's time (-1 when unknown).
struct PictureLook {
    int frame;
    int clockFrame;
    bool over;
    double clockSeconds = -1;
};
using PictureReader = std::function<PictureLook(const QVariantMap&)>;

// Looks at the player's state and at the screen (ScreenState.h: the screen's readings of the
// pictures are there, the probe's of its own drawing are not), one look after the other, until
// the reader finds play over or the wait ends (a busy machine may make the player wait for frames
// on the way, sound and picture then waiting together: not for a fixed time).
std::vector<PictureSeen> watchPictures(PlayerSession& session, const QString& name, const PictureReader& read,
                                       int timeoutMs);

// When the picture of the frame came up in its turn and on time: after the last look that saw an
// earlier frame and before the first look that saw it, whether or not play waited for frames on
// the way. Nothing when the player reached it by skipping frames (its moment is then unknown), or
// showed it late, behind its clock (a machine too busy to decode it in time: its moment then tells
// about the busy machine, not about the pairing of picture and sound). Black pictures tell nothing.
std::optional<std::pair<double, double>> pictureCameUp(const std::vector<PictureSeen>& seen, int frame);

// Expects the beeps heard (their onsets, steady-clock seconds) to be one for each of the frames,
// each heard at most `early` seconds before the picture of its frame came up on screen and at most
// `late` seconds after: how many beeps were checked so (those whose picture's moment is known).
size_t expectBeepsWithTheirPictures(const std::vector<PictureSeen>& seen, const std::vector<double>& beeps,
                                    std::span<const int> beepFrames, double early, double late);

} // namespace pellix::test
