// The playback window built in code: the video area on top and the transport panel below it
// (first/last frame, frame steps, play/pause, looping, the timing slider, the time display and
// its pop-up, mute and the volume slider with its level icon).
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace pellix {

class PXPPlaybackWindow : public QWidget {
    Q_OBJECT
public:
    // The pop-up entries, in the order of the display types 2, 1, 4, 12, 20, 32.
    static const QStringList& timeDisplayEntryTitles();

    explicit PXPPlaybackWindow(QWidget* parent = nullptr);

    // Puts the view into the video area (the window does not take ownership of a view that
    // already has a parent elsewhere; it reparents it).
    void setVideoView(QWidget* view);
    QWidget* videoView() const { return videoView_; }
    QWidget* controllerPanel() const { return panel_; }
    QMenuBar* menuBar() const { return menuBar_; }
    // The height of everything in the window that is not picture: menus and transport panel.
    double chromeHeight() const;

    QPushButton* playPauseButton() const { return playPause_; }
    QPushButton* firstFrameButton() const { return firstFrame_; }
    QPushButton* lastFrameButton() const { return lastFrame_; }
    QPushButton* stepBackButton() const { return stepBack_; }
    QPushButton* stepForwardButton() const { return stepForward_; }
    QPushButton* loopButton() const { return loop_; }
    QPushButton* muteButton() const { return mute_; }
    QSlider* timingSlider() const { return timingSlider_; }
    QSlider* volumeSlider() const { return volumeSlider_; }
    QLabel* volumeIcon() const { return volumeIcon_; }
    QLabel* timeDisplay() const { return timeDisplay_; }
    QComboBox* timeDisplayPopUp() const { return timePopUp_; }

    // The timing slider in seconds (it counts milliseconds).
    static constexpr double kSliderUnitsPerSecond = 1000.0;
    double timingSliderSeconds() const;
    void setTimingSliderRange(double seconds);
    void setTimingSliderSeconds(double seconds);

signals:
    void closing(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildPanel();

    QVBoxLayout* videoArea_ = nullptr;
    QWidget* videoView_ = nullptr;
    QWidget* panel_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QPushButton* playPause_ = nullptr;
    QPushButton* firstFrame_ = nullptr;
    QPushButton* lastFrame_ = nullptr;
    QPushButton* stepBack_ = nullptr;
    QPushButton* stepForward_ = nullptr;
    QPushButton* loop_ = nullptr;
    QPushButton* mute_ = nullptr;
    QSlider* timingSlider_ = nullptr;
    QSlider* volumeSlider_ = nullptr;
    QLabel* volumeIcon_ = nullptr;
    QLabel* timeDisplay_ = nullptr;
    QComboBox* timePopUp_ = nullptr;
};

} // namespace pellix
