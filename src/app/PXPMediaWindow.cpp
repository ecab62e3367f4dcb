/*
 * Stacks a picture widget, a slider and a label, and turns mouse and key input into calls of the
 * callbacks held in transport_. Slider signals lead to the scrub callbacks, while each action runs
 * its own copy of one of the other callbacks. In the other direction setFrameCount and showFrame
 * move the slider with its signals blocked, so an update from playback does not come back as a
 * scrub request. sizeToPicture adds controlsHeight to the picture's needs and lets PXPWindowSizing
 * settle the size and position.
 */
#include "app/PXPMediaWindow.h"

#include "app/PXPWindowSizing.h"

#include <QAction>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace pellix {

// The parameter is moved from in the initializer list, so the body must read the member
// transport_. Callbacks may be left empty: each is tested before it is called.
PXPMediaWindow::PXPMediaWindow(const QString& title, QWidget* picture, Transport transport)
    : transport_(std::move(transport))
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this); // owned by the window
    layout->setContentsMargins(0, 0, 0, 0);
    picture->setParent(this);
    // The stretch of 1 gives extra height to the picture; the slider and the label have none.
    layout->addWidget(picture, 1);
    slider_ = new QSlider(Qt::Horizontal, this); // owned by the window
    // The arrow keys step frames, not the slider.
    slider_->setFocusPolicy(Qt::NoFocus);
    // Until setFrameCount is called the slider has the single position 0 and cannot be dragged
    // anywhere.
    slider_->setRange(0, 0);
    layout->addWidget(slider_);
    text_ = new QLabel(this); // owned by the window
    text_->setAlignment(Qt::AlignCenter);
    layout->addWidget(text_);
    resize(640, 400);

    connect(slider_, &QSlider::sliderPressed, this, [this] {
        if (transport_.scrubBegan)
            transport_.scrubBegan();
    });
    // Moves by the mouse while held, by a click on the groove, or by the page keys.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // A click on the groove may arrive without a began or ended call around it, so scrubTo has
        // to work on its own.
        if (transport_.scrubTo)
            transport_.scrubTo(uint64_t(std::max(0, value)));
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (transport_.scrubEnded)
            transport_.scrubEnded();
    });

    setContextMenuPolicy(Qt::ActionsContextMenu);
    addTransportAction(QStringLiteral("Play/Pause"), QKeySequence(Qt::Key_Space), transport_.playPause);
    addTransportAction(QStringLiteral("Step Forward"), QKeySequence(Qt::Key_Right), transport_.stepForward);
    addTransportAction(QStringLiteral("Step Back"), QKeySequence(Qt::Key_Left), transport_.stepBack);
    addTransportAction(QStringLiteral("First Frame"), QKeySequence(Qt::Key_Home), transport_.firstFrame);
    addTransportAction(QStringLiteral("Last Frame"), QKeySequence(Qt::Key_End), transport_.lastFrame);
    addTransportAction(QStringLiteral("Fast Forward"), QKeySequence(Qt::Key_L), transport_.fastForward);
    addTransportAction(QStringLiteral("Rewind"), QKeySequence(Qt::Key_J), transport_.rewind);
    addTransportAction(QStringLiteral("Take Snapshot"), QKeySequence(Qt::CTRL | Qt::Key_T),
                       transport_.snapshot);
}

void PXPMediaWindow::addTransportAction(const QString& text, const QKeySequence& key,
                                        std::function<void()> act)
{
    auto* action = new QAction(text, this); // owned by the window
    action->setShortcut(key);
    // Window context lets the key work whichever child of this window has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    // The callback is copied into the action here, so replacing it in transport_ later would not
    // change what the action does.
    connect(action, &QAction::triggered, this, [act = std::move(act)] {
        if (act)
            act();
    });
    addAction(action);
}

QAction* PXPMediaWindow::actionNamed(const QString& text) const
{
    // The match is exact, including case, and the first action with the text wins.
    for (QAction* action : actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

int PXPMediaWindow::controlsHeight() const
{
    // Size hints do not depend on the window being shown, so the height can be asked for while it
    // is still hidden.
    return slider_->sizeHint().height() + text_->sizeHint().height();
}

void PXPMediaWindow::sizeToPicture(Size picture, double scale)
{
    const PXPWindowSizing sizing = PXPWindowSizing::onScreen(screen());
    const Size size = sizing.windowSize(picture, {0, static_cast<double>(controlsHeight())}, scale);
    // The window keeps its present position as the starting point; placedInside then corrects it
    // for the new size.
    const PXPWindowFrame frame = sizing.placedInside(
            {static_cast<double>(geometry().x()), static_cast<double>(geometry().y()), size});
    setGeometry(PXPWindowSizing::geometryOf(frame));
}

void PXPMediaWindow::setText(const QString& text)
{
    if (text_)
        text_->setText(text);
}

QString PXPMediaWindow::text() const
{
    return text_ ? text_->text() : QString();
}

void PXPMediaWindow::setFrameCount(uint64_t count)
{
    // Shrinking the range can pull the current value down and emit valueChanged, which would seek
    // the player.
    const QSignalBlocker quiet(slider_);
    // A count of 100 gives 0 to 99. A count of 0 is raised to 1 and gives 0 to 0, avoiding the
    // wrap of 0 - 1. Counts beyond INT32_MAX are cut before the cast to int.
    slider_->setRange(0, int(std::clamp<uint64_t>(count, 1, uint64_t(INT32_MAX)) - 1));
}

void PXPMediaWindow::showFrame(uint64_t frame)
{
    // Moving the handle now would pull it away from the user's mouse.
    if (slider_->isSliderDown())
        return;
    const QSignalBlocker quiet(slider_);
    // The limit keeps a huge frame number from turning negative in the cast; QSlider itself then
    // holds the value within its range.
    slider_->setValue(int(std::min<uint64_t>(frame, uint64_t(INT32_MAX))));
}

} // namespace pellix
