// The lower-right grip of a frameless window: dragging it resizes the window, each size
// passed through the window's own constraint first (an aspect ratio, a minimum).
#pragma once

#include <QPointF>
#include <QSize>
#include <QWidget>

#include <functional>

namespace pellix {

class PXPResizeGrip : public QWidget {
    Q_OBJECT
public:
    using Constraint = std::function<QSize(QSize proposed)>;

    explicit PXPResizeGrip(Constraint constraint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Constraint constraint_;
    bool dragging_ = false;
    QPointF pressGlobal_;
    QSize pressSize_;
};

} // namespace pellix
