// The black title bar of a playback window: a dark gradient with the window's title centred in
// white, a close button at its left, and dragging it moves the window.
#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

namespace pellix {

class PXPPlaybackWindowTitleBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;

    explicit PXPPlaybackWindowTitleBarView(QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);

    // Where drawString puts the title: the bar moved 20 points right and 1 point down.
    QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawString(QPainter& painter, const QString& text, const QRectF& rect) const;

    QString title_;
    QToolButton* closeButton_ = nullptr;
};

} // namespace pellix
