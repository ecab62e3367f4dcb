// What the test probe reads off a picture on screen, shared by the main window's probe and the
// media windows'.
#pragma once

#include <QStringList>

class QImage;

namespace pellix {

// The picture's colours across the middle line of its letterboxed part (between the first and
// the last pixel that is not black), one "r,g,b" at the middle of each eighth: enough to read
// colour bars, or a frame number drawn as blocks, off the screen. Empty for a null picture.
QStringList probePictureColors(const QImage& image);

} // namespace pellix
