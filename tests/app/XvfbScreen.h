// A virtual X screen of a chosen size for end-to-end tests: players started while it lives
// show their windows on it (DISPLAY names it), and the X server's own word on where a window is
// and on what the screen shows there.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

namespace pellix::test {

class XvfbScreen {
public:
    // Starts Xvfb with one screen of width x height; ready() tells whether it runs.
    XvfbScreen(int width, int height);
    ~XvfbScreen();
    XvfbScreen(const XvfbScreen&) = delete;
    XvfbScreen& operator=(const XvfbScreen&) = delete;

    bool ready() const { return !display_.isEmpty(); }
    // The display's name, ":N".
    const QString& display() const { return display_; }
    // The top-level window titled `title` as the X server places it (xwininfo's absolute
    // position and size); none when there is no such window.
    std::optional<QRect> windowGeometry(const QString& title) const;

    // What the screen of the display in use (DISPLAY; this screen while it lives) shows where
    // the window is: a screenshot of its area, with whatever lies over it; clipped to the screen.
    // Null when the display or the window cannot be read.
    static QImage windowOnScreen(quint64 window);

private:
    QProcess server_;
    QString display_;
    QByteArray savedDisplay_;
    bool hadDisplay_ = false;
};

} // namespace pellix::test
