// The quarter turn a picture needs to be seen upright (a phone held upright records its picture
// on its side), carried on the picture's buffer so the view and bitmaps turn it alike.
#pragma once

#include <cstddef>

namespace pellix {

class PixelBuffer;

// Clockwise quarter turns, 0 to 3, from any multiple of 90 degrees (negative ones too).
int quarterTurnsForDegrees(int degrees);
// Tags the picture with a clockwise turn in degrees; 0 removes the tag.
void attachPictureTurn(PixelBuffer& picture, int degrees);
// The picture's clockwise quarter turns, 0 to 3.
int quarterTurnsOfPicture(const PixelBuffer& picture);

// Where the pixel at (x, y) of a width x height picture lands once it is turned.
struct TurnedPosition {
    size_t x = 0;
    size_t y = 0;
};
TurnedPosition turnedPosition(size_t x, size_t y, size_t width, size_t height, int quarterTurns);

} // namespace pellix
