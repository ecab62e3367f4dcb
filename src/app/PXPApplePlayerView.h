// The view of the platform-playback window: the OpenGL surface that shows the platform media
// player's picture, and the serial "videoOutputQueue" of its video output.
#pragma once

#include "base/SerialQueue.h"
#include "playback/view/AVPOpenGLView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace pellix {

class PXPApplePlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PXPApplePlayerView(QWidget* parent = nullptr);
    ~PXPApplePlayerView() override;

    // Makes the surface and the queue; the display link starts with the first picture.
    void awakeFromNib();
    void invokeRenderCallback();
    void haltRenderCallback();

    AVPOpenGLView* openGLView() const { return openGLView_; }
    std::shared_ptr<SerialQueue> videoOutputQueue() const { return videoOutputQueue_; }

private:
    QPointer<AVPOpenGLView> openGLView_;
    std::shared_ptr<SerialQueue> videoOutputQueue_;
};

} // namespace pellix
