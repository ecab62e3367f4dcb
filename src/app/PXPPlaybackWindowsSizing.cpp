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

PXPWindowSizing PXPPlaybackWindows::sizing() const
{
    // The screen the window is on (the primary one before it is first shown), less the
    // desktop's panels.
    const QWidget* window = activeWindow_ ? activeWindow_.data() : window_.get();
    return PXPWindowSizing::onScreen(window ? window->screen() : QGuiApplication::primaryScreen());
}

// The size the sizing actions work from. The playback dimensions come first because they carry an
// aspect ratio chosen by the user; the decoder's own size serves only when the clip states none. A
// player without video gets 640 x 360, and no player at all gives an empty size.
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
    return sizing().scaleSizeToFitTheScreen(size);
}

PXPWindowFrame PXPPlaybackWindows::activeWindowFrame() const
{
    // Before a clip has opened the window there is no active window, and the frame is all zeros.
    if (!activeWindow_)
        return {};
    const QRect g = activeWindow_->geometry();
    return {static_cast<double>(g.x()),
            static_cast<double>(g.y()),
            {static_cast<double>(g.width()), static_cast<double>(g.height())}};
}

void PXPPlaybackWindows::setActiveWindowFrame(const PXPWindowFrame& frame)
{
    QWidget* window = activeWindow_ ? activeWindow_.data() : window_.get();
    window->setGeometry(PXPWindowSizing::geometryOf(frame));
}

// Reads the dimensions that showClipPicture stores, so that call has to come first; otherwise the
// window opens at the size of the clip before.
void PXPPlaybackWindows::configureAndOpenPlaybackWindow(const std::shared_ptr<AVPCompositionPlayer>& player,
                                                        const PXPPlaybackItem& item)
{
    Size video = naturalDimensions_.value_or(Size{});
    // Only a clip with stated dimensions renames the default-aspect action. Without them the size
    // comes from videoSize, and the action keeps its former text.
    if (naturalDimensions_ && defaultAspectAction_)
        defaultAspectAction_->setText(
                QString::fromStdString(PXPWindowSizing::defaultAspectRatioTitle(video)));
    else
        video = videoSize(player);
    // Everything of the window that is not picture: the transport panel and the menu bar.
    const double panelHeight = window_->chromeHeight();
    const PXPWindowFrame frame =
            sizing().openingFrame(video, panelHeight, PXPWindowSizing::scaleNamed(item.sizing()));
    activeWindow_ = window_.get();
    // The geometry is set before show(), so the window first appears at its opening size.
    setActiveWindowFrame(frame);
    window_->setAspectRatio(QSizeF(frame.size.width, frame.size.height));
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus();
}

void PXPPlaybackWindows::changeTheAspectRatio(uint64_t a, uint64_t b)
{
    // Without known dimensions there is nothing to reshape, and a zero on either side is no ratio.
    if (!playbackDimensions_ || a == 0 || b == 0)
        return;
    // The new shape is stored before the frame is computed from it, and it stays: later half,
    // actual and fit sizing use it through videoSize. The natural dimensions are left alone, so
    // the clip's own ratio can still be found again.
    playbackDimensions_ = PXPWindowSizing::sizeForAspectRatio(*playbackDimensions_, a, b);
    if (activeWindow_)
        activeWindow_->setAspectRatio(QSizeF(static_cast<double>(a), static_cast<double>(b)));
    setActiveWindowFrame(
            sizing().aspectRatioFrame(activeWindowFrame(), *playbackDimensions_, window_->chromeHeight()));
}

void PXPPlaybackWindows::changeToDefaultAspectRatio()
{
    if (!naturalDimensions_)
        return;
    // The natural ratio is applied to the current playback dimensions like any other choice; the
    // natural size itself is not copied back.
    const auto [a, b] = PXPWindowSizing::reducedRatio(*naturalDimensions_);
    changeTheAspectRatio(a, b);
}

void PXPPlaybackWindows::sizePlaybackWindowToHalfSize(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    setActiveWindowFrame(
            sizing().halfSizeFrame(activeWindowFrame(), videoSize(player), window_->chromeHeight()));
}

void PXPPlaybackWindows::sizePlaybackWindowToFitScreen(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    // Unlike half and actual size, this does not pass the current frame, so the result does not
    // depend on where the window stands now.
    setActiveWindowFrame(sizing().fitScreenFrame(videoSize(player), window_->chromeHeight()));
}

void PXPPlaybackWindows::sizePlaybackWindowToActualSize(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    setActiveWindowFrame(
            sizing().actualSizeFrame(activeWindowFrame(), videoSize(player), window_->chromeHeight()));
}

} // namespace pellix
