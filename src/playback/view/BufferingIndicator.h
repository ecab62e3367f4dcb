// The spinner the video view shows while playback waits for buffering: twelve spokes whose
// brightness turns around the centre while it runs. Hidden and still when stopped.
#pragma once

#include <QTimer>
#include <QWidget>

namespace pellix {

class BufferingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 50;

    explicit BufferingIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace pellix
