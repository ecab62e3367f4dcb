// A window of the application's own media players: the picture above a position slider and the
// time display. The transport is the window's actions, on keys and in its context menu; dragging
// the slider scrubs frame by frame.
#pragma once

#include "base/Size.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QSlider;

namespace pellix {

class PXPMediaWindow : public QWidget {
public:
    struct Transport {
        std::function<void()> playPause;
        std::function<void()> stepForward;
        std::function<void()> stepBack;
        std::function<void()> firstFrame;
        std::function<void()> lastFrame;
        std::function<void()> fastForward;
        std::function<void()> rewind;
        std::function<void()> snapshot;
        std::function<void()> scrubBegan;
        std::function<void(uint64_t frame)> scrubTo;
        std::function<void()> scrubEnded;
    };

    // A hidden window holding the picture (which it takes over).
    PXPMediaWindow(const QString& title, QWidget* picture, Transport transport);

    void setText(const QString& text);
    QString text() const;
    // The slider's range: frames 0 to count - 1; no clip without frames.
    void setFrameCount(uint64_t count);
    // The slider follows playback, except while the user holds it.
    void showFrame(uint64_t frame);
    QSlider* slider() const { return slider_; }
    // The height of the slider and the time display below the picture.
    int controlsHeight() const;
    // Holds the picture at `scale` with the controls below, the scale lowered so that the window
    // lies inside the available area of its screen, and moves the window into that area.
    void sizeToPicture(Size picture, double scale);
    // The window's action with the text; null when it has none.
    QAction* actionNamed(const QString& text) const;

private:
    void addTransportAction(const QString& text, const QKeySequence& key, std::function<void()> act);

    Transport transport_;
    QSlider* slider_ = nullptr; // owned by the window
    QLabel* text_ = nullptr;    // owned by the window
};

} // namespace pellix
