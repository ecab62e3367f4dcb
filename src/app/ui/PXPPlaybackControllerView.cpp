/*
 * Builds the transport panel in its constructor; later calls swap the play/pause and loop icons or
 * paint the background. A column layout holds the timing slider and, below it, one row with the
 * other controls. Qt parenthood ties the controls' lifetime to the panel. Control flows outward
 * through the exposed widgets, whose signals are not connected here, and state comes back in
 * through setPaused and setLooping.
 */
#include "app/ui/PXPPlaybackControllerView.h"

#include "app/ui/PXPGradient.h"
#include "app/ui/PXPImageLibrary.h"
#include "app/ui/PXPPlayPauseImageTransformer.h"
#include "app/ui/PXPPlaybackLoopingImageTransformer.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "app/ui/PXPVolumeSliderCell.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace pellix {

namespace {

// Shared by makeButton, the two icon setters and the volume image, so swapping an icon on a state
// change does not alter its size.
constexpr QSize kIconSize(20, 20);

} // namespace

PXPPlaybackControllerView::PXPPlaybackControllerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playbackControllerView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(4);

    playbackSlider_ = new PXPPlaybackSlider(this);
    playbackSlider_->setObjectName(QStringLiteral("playbackSlider"));
    column->addWidget(playbackSlider_);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    column->addLayout(row);
    firstFrameButton_ =
            makeButton(QStringLiteral("firstFrameButton"), QStringLiteral("first frame"), tr("First Frame"));
    stepBackButton_ =
            makeButton(QStringLiteral("stepBackButton"), QStringLiteral("step back"), tr("Step Back"));
    playPauseButton_ =
            makeButton(QStringLiteral("playPauseButton"), QStringLiteral("play white-01"), tr("Play/Pause"));
    stepForwardButton_ = makeButton(QStringLiteral("stepForwardButton"), QStringLiteral("step forward"),
                                    tr("Step Forward"));
    lastFrameButton_ =
            makeButton(QStringLiteral("lastFrameButton"), QStringLiteral("last frame"), tr("Last Frame"));
    for (QToolButton* button :
         {firstFrameButton_, stepBackButton_, playPauseButton_, stepForwardButton_, lastFrameButton_})
        row->addWidget(button);
    // This stretch and the equal one after the pop-up share the row's spare width, so the time
    // display and pop-up float between the left and right groups. They are centred in the space
    // left over, not in the panel, since the groups differ in width.
    row->addStretch(1);

    timeDisplay_ = new QLabel(this);
    timeDisplay_->setObjectName(QStringLiteral("timeDisplay"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    timeDisplay_->setFont(mono);
    timeDisplay_->setStyleSheet(QStringLiteral("color: white;"));
    // Measured with the label's own font, so a time as long as this pattern fits and the row does
    // not shift as the digits change.
    timeDisplay_->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QStringLiteral("00:00:00:00.00")));
    timeDisplay_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(timeDisplay_);
    timingPopUp_ = new PXPTimingPopUpButton(this);
    timingPopUp_->setObjectName(QStringLiteral("popUpTimestamp"));
    row->addWidget(timingPopUp_);
    row->addStretch(1);

    loopButton_ = makeButton(QStringLiteral("loopButton"), QStringLiteral("looping-1"), tr("Loop"));
    row->addWidget(loopButton_);
    volumeLevelImageView_ = new QLabel(this);
    volumeLevelImageView_->setObjectName(QStringLiteral("volumeLevelImageView"));
    volumeLevelImageView_->setPixmap(
            PXPImageLibrary::imageNamed(QStringLiteral("volume up-01 white"), kIconSize));
    row->addWidget(volumeLevelImageView_);
    volumeSlider_ = new PXPSlider(std::make_unique<PXPVolumeSliderCell>(), this);
    volumeSlider_->setObjectName(QStringLiteral("sliderAudioVolume"));
    // The slider starts at the top of its range, full volume, and its fixed width leaves the spare
    // room to the stretches.
    volumeSlider_->setDoubleRange(0.0, 1.0);
    volumeSlider_->setDoubleValue(1.0);
    volumeSlider_->setFixedWidth(90);
    row->addWidget(volumeSlider_);
}

// Makes a flat icon button as a child of the panel; the caller still has to add it to a layout.
// NoFocus keeps a click from taking the keyboard focus from the widget that has it. With the
// border removed, the translucent white background is what shows that the button is pressed.
QToolButton* PXPPlaybackControllerView::makeButton(const QString& name, const QString& imageName,
                                                   const QString& toolTip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setIcon(PXPImageLibrary::imageNamed(imageName, kIconSize));
    button->setIconSize(kIconSize);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         "QToolButton:pressed { background: rgba(255,255,255,40); }"));
    return button;
}

// shownPaused_ starts empty, and an empty optional equals neither true nor false, so the first
// call sets the icon whichever state it brings.
void PXPPlaybackControllerView::setPaused(bool paused)
{
    // Asked every tenth of a second: a new icon (and the repaint of the window it brings) only
    // when the state changed.
    if (shownPaused_ == paused)
        return;
    shownPaused_ = paused;
    playPauseButton_->setIcon(PXPPlayPauseImageTransformer().transformedValue(Value(paused), kIconSize));
}

// No shown state is remembered here, so each call loads and sets the icon even when looping has
// not changed.
void PXPPlaybackControllerView::setLooping(bool looping)
{
    loopButton_->setIcon(PXPPlaybackLoopingImageTransformer().transformedValue(Value(looping), kIconSize));
}

void PXPPlaybackControllerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Black fills just the exposed part, while the gradient is given the whole panel, so a partial
    // repaint gets the same shades as a full one.
    fillWithGrey(painter, event->rect(), 0.0);
    drawVerticalGradient(painter, rect(), 0.25, 0.0);
}

} // namespace pellix
