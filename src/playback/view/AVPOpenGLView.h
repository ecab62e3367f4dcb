// The on-screen surface of decoded video: a display link asks the video data source for the
// frame of each coming refresh on its own thread; frames the player delivers are drawn on the
// GUI thread, letterboxed, into a native OpenGL window filling the view, with a spinner while
// playback waits for buffering. Black until the first frame arrives.
#pragma once

#include "base/DisplayLink.h"
#include "base/Size.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class QOpenGLContext;

namespace pellix {

class AVMVideoMediaFrame;
class AVMVideoPlaybackDataSource;
class AVPOpenGLWindow;
class BufferingIndicator;
class VideoFrameMailbox;
class VideoFrameRenderer;
class VideoSurfaceWindow;

class AVPOpenGLView : public QWidget {
    Q_OBJECT
public:
    // Without a display link the view makes a clock-driven one at its screen's refresh rate.
    explicit AVPOpenGLView(QWidget* parent = nullptr, std::unique_ptr<DisplayLink> displayLink = nullptr);
    ~AVPOpenGLView() override;

    // The player whose frames the view requests; not owned (held weakly).
    void setVideoDataSource(std::weak_ptr<AVMVideoPlaybackDataSource> source);
    std::shared_ptr<AVMVideoPlaybackDataSource> videoDataSource() const;

    // The render delegate to hand to the player. It outlives the view safely: once the view is
    // gone, deliveries are kept but nothing is drawn.
    std::shared_ptr<VideoFrameMailbox> renderDelegate() const { return mailbox_; }
    // The delegate call itself (any thread): a frame replaces the cached frame, nil keeps it;
    // the flag shows or hides the buffering spinner.
    void requestedVideoFrame(const std::shared_ptr<AVMVideoMediaFrame>& frame, bool showBufferingGraphic);
    // Only the frame (any thread): it replaces the cached frame, nil keeps it. Draws follow
    // delivery whatever drawAfterInsertion says.
    void placeVideoFrameInTheDrawBuffer(const std::shared_ptr<AVMVideoMediaFrame>& frame,
                                        bool drawAfterInsertion);

    // The newest frame delivered; it is drawn on every repaint until a newer one replaces it.
    std::shared_ptr<AVMVideoMediaFrame> cachedVideoFrame() const;

    // The buffering spinner (GUI thread). holdPlayback is true while it shows.
    void updateHoldPlayback(bool show);
    bool holdPlayback() const { return holdPlayback_; }
    BufferingIndicator* loadIndicator() const { return loadIndicator_; }

    // Starts / stops the display link. It starts by itself once GL is ready and stops when
    // the view's window closes.
    void invokeRenderCallback();
    void haltRenderCallback();
    bool renderCallbackRunning() const;

    // One refresh (display-link thread): asks the data source for the frame of the refresh
    // described by the stamp and schedules a repaint. Returns 0.
    int getFrameForTime(const DisplayTimeStamp& outputTime);

    // The shape the picture is shown in, upright (GUI thread): a clip whose pixels are not
    // square states its own; an empty size shows the picture's pixels as they are.
    void setPictureShape(Size shape);
    // The distinct frames painted so far (GUI thread): what a viewer saw of the frames delivered.
    uint64_t paintedFrameCount() const { return paintedFrames_; }
    // Of those, the frames painted since the current data source was set (GUI thread).
    uint64_t paintedFramesOfSource() const { return paintedFramesOfSource_; }
    // The host time (ns) the first of those reached the screen (its buffers swapped); 0 before.
    int64_t firstPictureOfSourceShownAt() const { return firstPictureOfSourceShownAt_; }

    // The hosting window when it is an AVPOpenGLWindow.
    AVPOpenGLWindow* openGLWindow() const;

    // The drawing surface's context, once it is made (when the view is first shown).
    QOpenGLContext* context() const;
    bool isValid() const;
    // The picture the view draws now (its newest frame), drawn afresh at the view's pixel size into
    // a framebuffer of its own: what the window shows, and when it paints, stay as they are. Null
    // before the surface is ready.
    QImage grabFramebuffer();
    // The native window the picture is drawn in, where the screen shows it; 0 before it exists.
    WId surfaceWindowId() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The data source learns the size the picture area has in device pixels.
    void tellSourceTheDrawingSize();
    void initializeGL();
    // Draws the newest frame into the window; a frame new to the window counts as painted.
    void paintGL();
    // Makes the frame's picture the renderer's and draws it into the framebuffer: true when there
    // was a picture to draw. Only the renderer's state changes, never the window's.
    bool drawInto(const std::shared_ptr<AVMVideoMediaFrame>& frame, unsigned framebuffer, int width,
                  int height);
    void scheduleRefresh();
    void applyDeliveries();
    void releaseGL();
    void placeLoadIndicator();
    void watchWindow();

    std::shared_ptr<VideoFrameMailbox> mailbox_;
    std::unique_ptr<DisplayLink> displayLink_;
    bool displayLinkStartedOnce_ = false;

    mutable std::mutex sourceMutex_;
    std::weak_ptr<AVMVideoPlaybackDataSource> dataSource_;

    std::atomic<bool> refreshPosted_{false};
    // Until this host time (0: not now) a new source's first picture is looked for between
    // refreshes, every few milliseconds: a load's first picture need not wait for the next one.
    std::atomic<int64_t> firstPictureWantedUntilNs_{0};

    // GUI thread only.
    VideoSurfaceWindow* surface_ = nullptr; // owned by its container, a child of this view
    std::unique_ptr<VideoFrameRenderer> renderer_;
    // The frame the window painted last, which deliveries are compared with.
    std::shared_ptr<AVMVideoMediaFrame> drawnFrame_;
    // The frame whose picture the renderer holds (a read of the picture may have taken up a newer
    // one than the window shows); rendererFrameSet_ is false while it holds none yet.
    std::shared_ptr<AVMVideoMediaFrame> rendererFrame_;
    bool rendererFrameSet_ = false;
    Size pictureShape_;
    uint64_t paintedFrames_ = 0;
    uint64_t paintedFramesOfSource_ = 0;
    int64_t firstPictureOfSourceShownAt_ = 0;
    std::shared_ptr<const void> firstPictureHeapHold_;
    bool holdPlayback_ = false;
    BufferingIndicator* loadIndicator_ = nullptr;
    QPointer<QWidget> watchedWindow_;
};

} // namespace pellix
