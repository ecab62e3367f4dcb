// The player's named images (buttons, knobs, volume icons), drawn in code so that the player
// carries no image files. Unknown names give a null pixmap and a log line.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pellix {

class PXPImageLibrary {
public:
    // The image of that name at the given size in points (drawn at twice the pixel density).
    static QPixmap imageNamed(const QString& name, QSize size = QSize(24, 24));
    static bool hasImageNamed(const QString& name);
    static QStringList imageNames();
};

} // namespace pellix
