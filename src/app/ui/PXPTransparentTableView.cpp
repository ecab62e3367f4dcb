/*
 * Configures a table widget once, in its constructor, to paint no base colour, frame or grid.
 */
#include "app/ui/PXPTransparentTableView.h"

#include <QHeaderView>

namespace pellix {

PXPTransparentTableView::PXPTransparentTableView(QWidget* parent) : QTableWidget(parent)
{
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    // Stops only edits begun by the user; code can still change the items.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    setShowGrid(false);
}

} // namespace pellix
