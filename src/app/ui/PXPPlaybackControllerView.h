// The transport panel: the timing slider on top; below it the transport buttons, the time
// display with its pop-up, the loop button and the volume icon and slider, on a black panel
// with a grey-to-black gradient. The application connects to the controls it exposes.
#pragma once

#include <optional>

#include <QWidget>

class QLabel;
class QToolButton;

namespace pellix {

class PXPPlaybackSlider;
class PXPSlider;
class PXPTimingPopUpButton;

class PXPPlaybackControllerView : public QWidget {
    Q_OBJECT
public:
    explicit PXPPlaybackControllerView(QWidget* parent = nullptr);

    PXPPlaybackSlider* playbackSlider() const { return playbackSlider_; }
    QToolButton* firstFrameButton() const { return firstFrameButton_; }
    QToolButton* stepBackButton() const { return stepBackButton_; }
    QToolButton* playPauseButton() const { return playPauseButton_; }
    QToolButton* stepForwardButton() const { return stepForwardButton_; }
    QToolButton* lastFrameButton() const { return lastFrameButton_; }
    QToolButton* loopButton() const { return loopButton_; }
    QLabel* timeDisplay() const { return timeDisplay_; }
    PXPTimingPopUpButton* timingPopUp() const { return timingPopUp_; }
    QLabel* volumeLevelImageView() const { return volumeLevelImageView_; }
    // Volume 0.0 to 1.0; sends its action continuously while dragged.
    PXPSlider* volumeSlider() const { return volumeSlider_; }

    // The play/pause button shows play while paused; the loop button lights up while looping.
    void setPaused(bool paused);
    void setLooping(bool looping);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeButton(const QString& name, const QString& imageName, const QString& toolTip);

    PXPPlaybackSlider* playbackSlider_ = nullptr;
    QToolButton* firstFrameButton_ = nullptr;
    QToolButton* stepBackButton_ = nullptr;
    QToolButton* playPauseButton_ = nullptr;
    std::optional<bool> shownPaused_;
    QToolButton* stepForwardButton_ = nullptr;
    QToolButton* lastFrameButton_ = nullptr;
    QToolButton* loopButton_ = nullptr;
    QLabel* timeDisplay_ = nullptr;
    PXPTimingPopUpButton* timingPopUp_ = nullptr;
    QLabel* volumeLevelImageView_ = nullptr;
    PXPSlider* volumeSlider_ = nullptr;
};

} // namespace pellix
