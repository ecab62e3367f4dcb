/*
 * Shows a data source's frames in an OpenGL window embedded in a widget. Each display link refresh
 * asks the source for a frame; frames delivered to the view go into a mailbox, whose wake-up posts
 * applyDeliveries to the widget's thread, and that paints when the cached frame is not the one
 * last drawn. The source pointer is shared with the display link's callback under sourceMutex_,
 * while drawing state stays with the widget's thread. The renderer lives from initializeGL to
 * releaseGL, and the first initializeGL also starts the display link.
 */
#include "playback/view/AVPOpenGLView.h"

#include "base/AllocatorArenas.h"
#include "base/ClockDisplayLink.h"
#include "base/HostClock.h"
#include "base/ThreadPriority.h"
#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/model/AVMVideoPlaybackDataSource.h"
#include "playback/view/AVPOpenGLWindow.h"
#include "playback/view/BufferingIndicator.h"
#include "playback/view/VideoFrameMailbox.h"
#include "playback/view/VideoFrameRenderer.h"
#include "playback/view/VideoSurfaceWindow.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>
#include <QVBoxLayout>

#include <cmath>

namespace pellix {

namespace {

// How long after a source is set its first picture is looked for between refreshes, and how often.
constexpr int64_t kFirstPictureLookNs = 1'000'000'000;
constexpr int64_t kFirstPictureLookEveryNs = 2'000'000;

// Takes the surface's own format and changes only what drawing needs: a 3.3 core context, and
// swaps that wait for one vertical refresh.
QSurfaceFormat videoSurfaceFormat(QSurfaceFormat format)
{
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(1);
    return format;
}

// The pixel buffer a frame's picture is drawn from; null without one.
PixelBuffer* pictureOf(const std::shared_ptr<AVMImage>& image)
{
    if (!image) {
        return nullptr;
    }
    // The image's own pixel buffer comes first, the wrapped image second. The pointer owns
    // nothing: drawInto keeps the frame in rendererFrame_ while it uses it.
    return image->pixelBuffer() ? image->pixelBuffer().get() : image->wrappedImage().get();
}

} // namespace

AVPOpenGLView::AVPOpenGLView(QWidget* parent, std::unique_ptr<DisplayLink> displayLink)
    : QWidget(parent), mailbox_(std::make_shared<VideoFrameMailbox>()), displayLink_(std::move(displayLink))
{
    surface_ = new VideoSurfaceWindow({[this] { initializeGL(); }, [this] { paintGL(); }});
    surface_->setFormat(videoSurfaceFormat(surface_->format()));
    auto* layout = new QVBoxLayout(this); // owned by this view
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* container = QWidget::createWindowContainer(surface_, this); // owns the surface
    // A native container holds the surface as its own child window, below the spinner's.
    container->setAttribute(Qt::WA_NativeWindow);
    layout->addWidget(container);
    setMinimumSize(16, 16);
    // A link handed in gets its callback here but is not started until the surface has its
    // context; without one, invokeRenderCallback makes a clock-driven link.
    if (displayLink_) {
        displayLink_->setCallback([this](const DisplayTimeStamp& stamp) { getFrameForTime(stamp); });
    }
    mailbox_->setWakeUp([this] { scheduleRefresh(); });
    connect(surface_, &QOpenGLWindow::frameSwapped, this, [this] {
        // Swaps also happen for black or repeated content, so the time is taken only once a
        // picture of this source has been painted, and only for the first such swap.
        if (paintedFramesOfSource_ > 0 && firstPictureOfSourceShownAt_ == 0)
            firstPictureOfSourceShownAt_ = hostTimeNs();
    });
}

AVPOpenGLView::~AVPOpenGLView()
{
    // Nothing may reach this object from other threads once it starts going away.
    if (displayLink_) {
        // Stopped first, because its callback holds a bare pointer to this view.
        displayLink_->stop();
    }
    // The mailbox is shared and may outlive the view, so its wake-up must no longer point here.
    mailbox_->setWakeUp({});
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
    if (context()) {
        // The surface is a child and is destroyed after this destructor's body; its context's last
        // signal would otherwise call releaseGL on a view already gone.
        disconnect(context(), nullptr, this, nullptr);
    }
    releaseGL();
}

void AVPOpenGLView::setVideoDataSource(std::weak_ptr<AVMVideoPlaybackDataSource> source)
{
    {
        // The source it already has again changes nothing (its first picture may be up already).
        std::lock_guard lock(sourceMutex_);
        // Compares owners rather than locked pointers, so it also works for expired sources. Two
        // empty pointers count as the same, so clearing an already cleared view does nothing.
        if (!source.owner_before(dataSource_) && !dataSource_.owner_before(source))
            return;
    }
    // Heap trims (which stall every allocation) wait until the new source's first picture shows.
    firstPictureHeapHold_ = source.expired() ? nullptr : holdHeapReturns();
    // These start again for each source, so that the first picture painted and shown is that of
    // the new one.
    paintedFramesOfSource_ = 0;
    firstPictureOfSourceShownAt_ = 0;
    firstPictureWantedUntilNs_ = source.expired() ? 0 : hostTimeNs() + kFirstPictureLookNs;
    {
        std::lock_guard lock(sourceMutex_);
        dataSource_ = std::move(source);
    }
    if (displayLink_ && firstPictureWantedUntilNs_ != 0) {
        // Host time 0 has already passed, so the source is asked without waiting for the next
        // regular refresh.
        displayLink_->requestExtraRefreshAt(0);
    }
    // A new source has heard of no earlier resize, so it is given the current size here.
    tellSourceTheDrawingSize();
}

void AVPOpenGLView::tellSourceTheDrawingSize()
{
    if (auto source = videoDataSource()) {
        const double ratio = devicePixelRatioF();
        // Widget sizes are in logical units: 640 by 360 at a ratio of 1.5 is told as 960 by 540
        // pixels.
        source->setPresentationPixelSize(Size{std::round(width() * ratio), std::round(height() * ratio)});
    }
}

std::shared_ptr<AVMVideoPlaybackDataSource> AVPOpenGLView::videoDataSource() const
{
    std::lock_guard lock(sourceMutex_);
    // The caller gets a strong reference, which keeps the source alive during its call even if
    // another source is set meanwhile.
    return dataSource_.lock();
}

void AVPOpenGLView::requestedVideoFrame(const std::shared_ptr<AVMVideoMediaFrame>& frame,
                                        bool showBufferingGraphic)
{
    mailbox_->requestedVideoFrame(frame, showBufferingGraphic);
}

// The second argument is ignored; requests for the buffering graphic come through
// requestedVideoFrame.
void AVPOpenGLView::placeVideoFrameInTheDrawBuffer(const std::shared_ptr<AVMVideoMediaFrame>& frame, bool)
{
    mailbox_->placeVideoFrame(frame);
}

std::shared_ptr<AVMVideoMediaFrame> AVPOpenGLView::cachedVideoFrame() const
{
    return mailbox_->cachedVideoFrame();
}

int AVPOpenGLView::getFrameForTime(const DisplayTimeStamp& outputTime)
{
    // A refresh late behind picture decoding passes over frames that were decoded in time.
    static thread_local const bool raised =
            raiseCurrentThreadPriority(kPictureRefreshNiceLevel, "display refresh");
    (void)raised;
    // Before the first frame the source is asked even when it suppresses playback, so that
    // it can hand over the picture to start with.
    if (auto source = videoDataSource(); source && (!cachedVideoFrame() || !source->suppressPlayback())) {
        source->requestVideoFrameCorrespondingToClockTimeStamp(outputTime);
    }
    // Read once into a local, as paintGL can set it to 0 between the two tests. Once the time has
    // passed, no more extra refreshes are asked for, but the regular ones go on.
    if (const int64_t until = firstPictureWantedUntilNs_; until != 0) {
        const int64_t now = hostTimeNs();
        if (now < until) {
            displayLink_->requestExtraRefreshAt(now + kFirstPictureLookEveryNs);
        }
    }
    scheduleRefresh();
    return 0;
}

void AVPOpenGLView::scheduleRefresh()
{
    // The exchange lets only the first of several calls post; the others are served by the same
    // applyDeliveries. With this view as the context object, Qt drops the posted call if the view
    // is destroyed first.
    if (!refreshPosted_.exchange(true)) {
        QMetaObject::invokeMethod(
                this, [this] { applyDeliveries(); }, Qt::QueuedConnection);
    }
}

void AVPOpenGLView::applyDeliveries()
{
    // Cleared before the mailbox is read: a delivery that arrives during the work below then posts
    // another pass, where clearing it afterwards could lose that delivery.
    refreshPosted_ = false;
    updateHoldPlayback(mailbox_->bufferingGraphicRequested());
    // A new frame is drawn and shown at once: the display link already paces deliveries to the
    // refreshes, and waiting for the window's next update slot (a timer on X11) would take a
    // third of each refresh at 60 frames a second.
    if (cachedVideoFrame() != drawnFrame_) {
        surface_->paintNow();
    }
}

void AVPOpenGLView::invokeRenderCallback()
{
    if (!displayLink_) {
        // A widget may have no screen yet; 60 refreshes a second are assumed then.
        const double rate = screen() ? screen()->refreshRate() : 60.0;
        displayLink_ = std::make_unique<ClockDisplayLink>(rate);
        displayLink_->setCallback([this](const DisplayTimeStamp& stamp) { getFrameForTime(stamp); });
    }
    displayLink_->start();
}

void AVPOpenGLView::haltRenderCallback()
{
    if (displayLink_) {
        // The link is kept, so invokeRenderCallback starts the same one again.
        displayLink_->stop();
    }
}

bool AVPOpenGLView::renderCallbackRunning() const
{
    return displayLink_ && displayLink_->isRunning();
}

AVPOpenGLWindow* AVPOpenGLView::openGLWindow() const
{
    // Null when the view's top-level window is of another class.
    return qobject_cast<AVPOpenGLWindow*>(window());
}

void AVPOpenGLView::updateHoldPlayback(bool show)
{
    // Runs on every delivery pass, so an unchanged state must cost nothing. The indicator is made
    // at the first change and then kept.
    if (show == holdPlayback_) {
        return;
    }
    holdPlayback_ = show;
    if (!loadIndicator_) {
        loadIndicator_ = new BufferingIndicator(this); // owned by this widget
        // A native window of its own, or the picture's native surface would cover it.
        loadIndicator_->setAttribute(Qt::WA_NativeWindow);
        loadIndicator_->raise();
        placeLoadIndicator();
    }
    loadIndicator_->setVisible(show);
    if (show) {
        loadIndicator_->startAnimation();
    } else {
        loadIndicator_->stopAnimation();
    }
}

void AVPOpenGLView::placeLoadIndicator()
{
    if (loadIndicator_) {
        // Centred: in a view 800 wide, an indicator 60 wide goes to x = 370. Called when the
        // indicator is made and again on every resize.
        loadIndicator_->move((width() - loadIndicator_->width()) / 2,
                             (height() - loadIndicator_->height()) / 2);
    }
}

QOpenGLContext* AVPOpenGLView::context() const
{
    return surface_->context();
}

bool AVPOpenGLView::isValid() const
{
    return surface_->isValid();
}

void AVPOpenGLView::initializeGL()
{
    // May leave no renderer, in which case drawInto shows black. The remembered frames are dropped
    // because a new renderer holds no picture, so the next paint must set it again.
    renderer_ = VideoFrameRenderer::create(*context());
    drawnFrame_.reset();
    rendererFrame_.reset();
    rendererFrameSet_ = false;
    // This can run again for a context, and the unique connection keeps releaseGL from being
    // connected twice.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &AVPOpenGLView::releaseGL,
            Qt::UniqueConnection);
    // Only the first time: a surface set up anew must not restart a link that was halted on
    // purpose.
    if (!displayLinkStartedOnce_) {
        displayLinkStartedOnce_ = true;
        invokeRenderCallback();
    }
}

void AVPOpenGLView::releaseGL()
{
    // Reached from the destructor and from the context's last signal; whichever comes second finds
    // nothing left to do.
    if (!renderer_) {
        return;
    }
    // The renderer's OpenGL objects can be freed only while their context is current.
    surface_->makeCurrent();
    renderer_.reset();
    drawnFrame_.reset();
    rendererFrame_.reset();
    rendererFrameSet_ = false;
    surface_->doneCurrent();
}

void AVPOpenGLView::setPictureShape(Size shape)
{
    pictureShape_ = shape;
    // Asks for a repaint of the same frame in the new shape; paintGL does not count it as another
    // painted frame.
    surface_->update();
}

void AVPOpenGLView::paintGL()
{
    const auto frame = cachedVideoFrame();
    const double ratio = surface_->devicePixelRatio();
    // Drawn even when the frame is the same, since a resize or an exposed window needs its content
    // again. Only the bookkeeping below is limited to new frames.
    const bool drawn =
            drawInto(frame, surface_->defaultFramebufferObject(), int(std::lround(surface_->width() * ratio)),
                     int(std::lround(surface_->height() * ratio)));
    if (!renderer_ || frame == drawnFrame_) {
        return;
    }
    drawnFrame_ = frame;
    // A frame without a picture is remembered as drawn but does not count, so the search for the
    // first picture and the hold on heap trims go on.
    if (drawn) {
        ++paintedFrames_;
        ++paintedFramesOfSource_;
        firstPictureWantedUntilNs_ = 0;
        firstPictureHeapHold_.reset();
    }
}

// Shared by paintGL and grabFramebuffer, which differ only in target and size. The context must be
// current.
bool AVPOpenGLView::drawInto(const std::shared_ptr<AVMVideoMediaFrame>& frame, unsigned framebuffer,
                             int width, int height)
{
    if (!renderer_) {
        // Without shaders there is only black to show.
        QOpenGLFunctions* gl = context()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return false;
    }
    // The flag tells a null frame already handed over from nothing handed over yet, since
    // rendererFrame_ is null in both cases. The picture is set once per frame, not at each draw.
    if (!rendererFrameSet_ || frame != rendererFrame_) {
        rendererFrame_ = frame;
        rendererFrameSet_ = true;
        PixelBuffer* picture = frame ? pictureOf(frame->coreVideoCapableImage()) : nullptr;
        if (picture) {
            renderer_->setPicture(*picture);
        } else {
            renderer_->clearPicture();
        }
    }
    const auto usable = [](double side) { return std::isfinite(side) && side >= 1 && side < 1e6; };
    // Both sides must be usable, or neither is passed on: 1920 by 0 becomes 0 by 0. The upper
    // limit and the finite test keep the rounding within range.
    const bool shaped = usable(pictureShape_.width) && usable(pictureShape_.height);
    renderer_->setDisplayShape(shaped ? uint64_t(std::lround(pictureShape_.width)) : 0,
                               shaped ? uint64_t(std::lround(pictureShape_.height)) : 0);
    renderer_->draw(framebuffer, width, height);
    return renderer_->hasPicture();
}

QImage AVPOpenGLView::grabFramebuffer()
{
    if (!surface_->isValid()) {
        return {};
    }
    const double ratio = surface_->devicePixelRatio();
    const QSize size(std::max(1, int(std::lround(surface_->width() * ratio))),
                     std::max(1, int(std::lround(surface_->height() * ratio))));
    surface_->makeCurrent();
    QOpenGLFramebufferObject target(size);
    QImage image;
    if (target.isValid()) {
        // Leaves drawnFrame_ and the counters alone, so a grab is not taken for a picture shown in
        // the window.
        drawInto(cachedVideoFrame(), target.handle(), size.width(), size.height());
        image = target.toImage();
    }
    surface_->doneCurrent();
    return image;
}

WId AVPOpenGLView::surfaceWindowId() const
{
    // Asking for the id of a surface without a native window would create one, so 0 is returned
    // until it exists.
    return surface_->handle() ? surface_->winId() : 0;
}

void AVPOpenGLView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLoadIndicator();
    tellSourceTheDrawingSize();
}

void AVPOpenGLView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window may have changed since the last show, so it is looked up each time.
    watchWindow();
}

void AVPOpenGLView::watchWindow()
{
    QWidget* hostWindow = window();
    if (hostWindow == watchedWindow_) {
        return;
    }
    if (watchedWindow_) {
        // A view moved to another window stops listening to the old one, whose closing must not
        // halt it.
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = hostWindow;
    hostWindow->installEventFilter(this);
}

bool AVPOpenGLView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Close) {
        // The window may still refuse to close; look once its handler has decided.
        QMetaObject::invokeMethod(
                this,
                [this] {
                    if (watchedWindow_ && !watchedWindow_->isVisible()) {
                        haltRenderCallback();
                    }
                },
                Qt::QueuedConnection);
    }
    // The close event is only observed and goes on to its window as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace pellix
