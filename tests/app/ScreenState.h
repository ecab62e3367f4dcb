// What the screen itself shows of the player's pictures, beside the player's state: the readings
// the test probe makes off a drawing of its own (what the player draws) made again off a
// screenshot of the windows the pictures are drawn in (what a viewer sees), under keys of their own.
#pragma once

#include "PlayerSession.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace pellix::test {

// The main window's picture as "pictureColors" reads it, and the media windows' as
// "mediaPictureColors" and "mediaPictureLuma" do; absent for a window not shown.
inline const QString kScreenColours = QStringLiteral("screenPictureColors");
inline const QString kMediaScreenColours = QStringLiteral("mediaScreenPictureColors");
inline const QString kMediaScreenLuma = QStringLiteral("mediaScreenPictureLuma");

// The player's state, with the probe's readings of its picture or without, and then the screen's.
QVariantMap stateOnScreen(PlayerSession& session, const QString& name, bool probePicture = false);

// Reads the state with the screen's readings until the predicate holds; false at the timeout.
bool waitOnScreen(PlayerSession& session, const QString& name,
                  const std::function<bool(const QVariantMap&)>& predicate, int timeoutMs,
                  QVariantMap* last = nullptr, bool probePicture = false);

} // namespace pellix::test
