// The player's state read beside screenshots of its pictures' windows.
#include "ScreenState.h"

#include "XvfbScreen.h"

#include "app/PXPProbePicture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

namespace pellix::test {

// The state is read first and the screenshots are taken after it, so a playing picture may have
// moved on between the two readings.
QVariantMap stateOnScreen(PlayerSession& session, const QString& name, bool probePicture)
{
    QVariantMap state = session.state(name, probePicture);
    // A missing key or an id of 0 gives a null image, as does a failed screenshot, and the
    // screen's keys are then left out.
    const auto screenshot = [&state](const char* windowKey) {
        const qulonglong window = state.value(QLatin1String(windowKey)).toULongLong();
        return window ? XvfbScreen::windowOnScreen(window) : QImage();
    };
    if (const QImage main = screenshot("videoWindowId"); !main.isNull())
        state.insert(kScreenColours, probePictureColors(main));
    if (const QImage media = screenshot("mediaVideoWindowId"); !media.isNull()) {
        state.insert(kMediaScreenColours, probePictureColors(media));
        state.insert(kMediaScreenLuma, qGray(media.pixel(media.width() / 2, media.height() / 2)));
    }
    return state;
}

bool waitOnScreen(PlayerSession& session, const QString& name,
                  const std::function<bool(const QVariantMap&)>& predicate, int timeoutMs, QVariantMap* last,
                  bool probePicture)
{
    QElapsedTimer timer;
    timer.start();
    // The check comes after the reading, so even a timeout of 0 reads the state once.
    do {
        const QVariantMap current = stateOnScreen(session, name, probePicture);
        // Stored before the predicate is asked, so after a timeout the caller still holds the
        // final reading.
        if (last)
            *last = current;
        if (!current.isEmpty() && predicate(current))
            return true;
        QThread::msleep(20);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

} // namespace pellix::test
