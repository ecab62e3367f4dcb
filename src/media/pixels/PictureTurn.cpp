/*
 * Rounds a rotation in degrees to clockwise quarter turns, keeps it as an attachment on a pixel
 * buffer, and maps pixel coordinates through the turn.
 */
#include "media/pixels/PictureTurn.h"

#include "base/PixelBuffer.h"

#include <cmath>

namespace pellix {

namespace {

constexpr char kTurnAttachment[] = "PictureTurnDegrees";

} // namespace

int quarterTurnsForDegrees(int degrees)
{
    const int quarters = int(std::lround(double(degrees) / 90.0));
    // The remainder keeps the sign of quarters, so adding 4 brings it into 0 to 3: -90 gives -1,
    // then 3.
    return ((quarters % 4) + 4) % 4;
}

void attachPictureTurn(PixelBuffer& picture, int degrees)
{
    const int turns = quarterTurnsForDegrees(degrees);
    if (turns == 0) {
        picture.attachments().remove(kTurnAttachment);
    } else {
        picture.attachments().set(kTurnAttachment, int64_t(turns * 90));
    }
}

int quarterTurnsOfPicture(const PixelBuffer& picture)
{
    return quarterTurnsForDegrees(int(picture.attachments().integerValue(kTurnAttachment, 0)));
}

// Needs x < width and y < height, or the unsigned subtractions wrap. For 1 and 3 the result lies
// in a height x width picture: (0, 0) of 4 x 3 lands at (2, 0) after one turn.
TurnedPosition turnedPosition(size_t x, size_t y, size_t width, size_t height, int quarterTurns)
{
    switch (quarterTurns) {
    case 1: // the left column becomes the top row
        return {height - 1 - y, x};
    case 2:
        return {width - 1 - x, height - 1 - y};
    case 3: // the left column becomes the bottom row
        return {y, width - 1 - x};
    default:
        return {x, y};
    }
}

} // namespace pellix
