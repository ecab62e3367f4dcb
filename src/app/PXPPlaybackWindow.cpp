#include "app/PXPPlaybackWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace pellix {

const QStringList& PXPPlaybackWindow::timeDisplayEntryTitles()
{
    static const QStringList titles{QStringLiteral("Elapsed Time"),      QStringLiteral("Frame Count"),
                                    QStringLiteral("Timecode"),          QStringLiteral("Timecode (Non-Drop)"),
                                    QStringLiteral("Timecode (Drop Frame)"), QStringLiteral("Absolute Frame")};
    return titles;
}

PXPPlaybackWindow::PXPPlaybackWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setStyleSheet(QStringLiteral("background-color: black; color: white;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    auto* videoHost = new QWidget(this);
    videoArea_ = new QVBoxLayout(videoHost);
    videoArea_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(videoHost, 1);
    panel_ = buildPanel();
    layout->addWidget(panel_, 0);
}

QWidget* PXPPlaybackWindow::buildPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("transportPanel"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(8, 4, 8, 4);

    timingSlider_ = new QSlider(Qt::Horizontal, panel);
    timingSlider_->setObjectName(QStringLiteral("timingSlider"));
    timingSlider_->setFocusPolicy(Qt::StrongFocus);
    timingSlider_->setSingleStep(40);
    rows->addWidget(timingSlider_);

    auto* buttons = new QHBoxLayout();
    auto button = [panel](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), panel);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    firstFrame_ = button("firstFrame", "|◀");
    stepBack_ = button("stepBack", "◀|");
    playPause_ = button("playPause", "▶");
    stepForward_ = button("stepForward", "|▶");
    lastFrame_ = button("lastFrame", "▶|");
    loop_ = button("loop", "⟲");
    loop_->setCheckable(true);
    for (QPushButton* b : {firstFrame_, stepBack_, playPause_, stepForward_, lastFrame_, loop_})
        buttons->addWidget(b);
    buttons->addStretch(1);

    timeDisplay_ = new QLabel(panel);
    timeDisplay_->setObjectName(QStringLiteral("timeDisplay"));
    timeDisplay_->setMinimumWidth(110);
    buttons->addWidget(timeDisplay_);
    timePopUp_ = new QComboBox(panel);
    timePopUp_->setObjectName(QStringLiteral("timeDisplayPopUp"));
    timePopUp_->setFocusPolicy(Qt::NoFocus);
    timePopUp_->addItems(timeDisplayEntryTitles());
    buttons->addWidget(timePopUp_);
    buttons->addStretch(1);

    mute_ = button("mute", "✕");
    volumeIcon_ = new QLabel(panel);
    volumeIcon_->setObjectName(QStringLiteral("volumeIcon"));
    volumeSlider_ = new QSlider(Qt::Horizontal, panel);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider_->setFocusPolicy(Qt::NoFocus);
    volumeSlider_->setRange(0, 1000);
    volumeSlider_->setValue(1000);
    volumeSlider_->setMaximumWidth(120);
    buttons->addWidget(mute_);
    buttons->addWidget(volumeIcon_);
    buttons->addWidget(volumeSlider_);
    rows->addLayout(buttons);
    return panel;
}

void PXPPlaybackWindow::setVideoView(QWidget* view)
{
    if (view == videoView_)
        return;
    if (videoView_)
        videoArea_->removeWidget(videoView_);
    videoView_ = view;
    if (view) {
        view->setParent(videoArea_->parentWidget());
        videoArea_->addWidget(view);
        view->show();
    }
}

double PXPPlaybackWindow::chromeHeight() const
{
    return panel_->sizeHint().height() + menuBar_->sizeHint().height();
}

double PXPPlaybackWindow::timingSliderSeconds() const
{
    return timingSlider_->value() / kSliderUnitsPerSecond;
}

void PXPPlaybackWindow::setTimingSliderRange(double seconds)
{
    timingSlider_->setRange(0, static_cast<int>(std::lround(std::max(0.0, seconds) * kSliderUnitsPerSecond)));
}

void PXPPlaybackWindow::setTimingSliderSeconds(double seconds)
{
    if (timingSlider_->isSliderDown())
        return;
    timingSlider_->setValue(static_cast<int>(std::lround(seconds * kSliderUnitsPerSecond)));
}

void PXPPlaybackWindow::closeEvent(QCloseEvent* event)
{
    emit closing(this);
    event->accept();
}

} // namespace pellix
