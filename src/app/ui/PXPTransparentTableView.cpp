#include "app/ui/PXPTransparentTableView.h"

#include <QHeaderView>

namespace pellix {

PXPTransparentTableView::PXPTransparentTableView(QWidget* parent) : QTableWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    setShowGrid(false);
}

} // namespace pellix
