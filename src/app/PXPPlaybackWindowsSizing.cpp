// The playback window's opening size and the sizing and aspect-ratio actions.
#include "app/PXPPlaybackWindows.h"

#include "app/PXPPlaybackItem.h"
#include "app/PXPPlaybackWindow.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace pellix {

namespace {

// The picture area of a clip without video: the controls over a black 16:9 area.
constexpr Size kAudioOnlyVideoArea{640, 360};

} // namespace

Size PXPPlaybackWindows::screenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect frame = screen->geometry();
    return {static_cast<double>(frame.width()), static_cast<double>(frame.height())};
}

Size PXPPlaybackWindows::videoSize(const std::shared_ptr<AVPCompositionPlayer>& player) const
{
    if (playbackDimensions_)
        return *playbackDimensions_;
    auto framePlayer = player ? player->videoFramePlayer() : nullptr;
    if (framePlayer)
        return framePlayer->videoDimensions();
    return player ? kAudioOnlyVideoArea : Size{};
}

PXPWindowFrame PXPPlaybackWindows::scaleSizeToFitTheScreen(Size size) const
{
    return PXPWindowSizing(screenSize()).scaleSizeToFitTheScreen(size);
}

PXPWindowFrame PXPPlaybackWindows::activeWindowFrame() const
{
    if (!activeWindow_)
        return {};
    const QRect g = activeWindow_->geometry();
    const double sh = screenSize().height;
    return {static_cast<double>(g.x()),
            sh - g.y() - g.height(),
            {static_cast<double>(g.width()), static_cast<double>(g.height())}};
}

void PXPPlaybackWindows::setActiveWindowFrame(const PXPWindowFrame& frame)
{
    QWidget* window = activeWindow_ ? activeWindow_.data() : window_.get();
    const double sh = screenSize().height;
    const int width = std::max(1, static_cast<int>(frame.size.width));
    const int height = std::max(1, static_cast<int>(frame.size.height));
    const int x = std::max(0, static_cast<int>(frame.x));
    const int y = std::max(0, static_cast<int>(sh - frame.y - frame.size.height));
    window->setGeometry(x, y, width, height);
}

void PXPPlaybackWindows::configureAndOpenPlaybackWindow(const std::shared_ptr<AVPCompositionPlayer>& player,
                                                        const PXPPlaybackItem& item)
{
    Size video = naturalDimensions_.value_or(Size{});
    if (naturalDimensions_ && defaultAspectAction_)
        defaultAspectAction_->setText(
                QString::fromStdString(PXPWindowSizing::defaultAspectRatioTitle(video)));
    else
        video = videoSize(player);
    // Everything of the window that is not picture: the transport panel and the menu bar.
    const double panelHeight = window_->chromeHeight();
    const PXPWindowFrame frame =
            PXPWindowSizing(screenSize()).openingFrame(video, panelHeight, item.sizing());
    activeWindow_ = window_.get();
    setActiveWindowFrame(frame);
    window_->setAspectRatio(QSizeF(frame.size.width, frame.size.height));
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus();
}

void PXPPlaybackWindows::changeTheAspectRatio(uint64_t a, uint64_t b)
{
    if (!playbackDimensions_ || a == 0 || b == 0)
        return;
    playbackDimensions_ = PXPWindowSizing::sizeForAspectRatio(*playbackDimensions_, a, b);
    if (activeWindow_)
        activeWindow_->setAspectRatio(QSizeF(static_cast<double>(a), static_cast<double>(b)));
    PXPWindowFrame frame = activeWindowFrame();
    frame.size = *playbackDimensions_;
    setActiveWindowFrame(frame);
}

void PXPPlaybackWindows::changeToDefaultAspectRatio()
{
    if (!naturalDimensions_)
        return;
    const auto [a, b] = PXPWindowSizing::reducedRatio(*naturalDimensions_);
    changeTheAspectRatio(a, b);
}

void PXPPlaybackWindows::sizePlaybackWindowToHalfSize(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    setActiveWindowFrame(PXPWindowSizing(screenSize()).halfSizeFrame(activeWindowFrame(), videoSize(player)));
}

void PXPPlaybackWindows::sizePlaybackWindowToFitScreen(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    setActiveWindowFrame(PXPWindowSizing(screenSize()).fitScreenFrame(videoSize(player)));
}

void PXPPlaybackWindows::sizePlaybackWindowToActualSize(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    setActiveWindowFrame(
            PXPWindowSizing(screenSize()).actualSizeFrame(activeWindowFrame(), videoSize(player)));
}

} // namespace pellix
