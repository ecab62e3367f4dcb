/*
 * Shows one clip's metadata in a table whose rows PXPMetadataRows builds. Loading moves to the
 * widget's own thread when needed; there the title, the stored pairs and the cells are replaced
 * together, or left alone when no rows come back.
 */
#include "app/ui/PXPMetadataWindowController.h"

#include "app/ui/PXPMetadataRows.h"
#include "app/ui/PXPTransparentTableView.h"

#include <QThread>
#include <QVBoxLayout>

namespace pellix {

PXPMetadataWindowController::PXPMetadataWindowController(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Metadata"));
    resize(460, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new PXPTransparentTableView(this);
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Value")});
    table_->setColumnWidth(0, 170);
    layout->addWidget(table_);
}

void PXPMetadataWindowController::loadMetadataDictionary(const Dictionary& metadata)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds its own copy of the dictionary, because the caller's reference may no
        // longer be valid when the queued call runs.
        QMetaObject::invokeMethod(
                this, [this, metadata] { showMetadata(metadata); }, Qt::QueuedConnection);
        return;
    }
    showMetadata(metadata);
}

void PXPMetadataWindowController::showMetadata(const Dictionary& metadata)
{
    auto rows = PXPMetadataRows::rowsForMetadata(metadata);
    if (!rows)
        return;
    setWindowTitle(QString::fromStdString(PXPMetadataRows::titleForMetadata(metadata)));
    pairs_ = std::move(*rows);
    table_->clearContents();
    table_->setRowCount(static_cast<int>(pairs_.size()));
    for (int row = 0; row < static_cast<int>(pairs_.size()); ++row) {
        // The table takes ownership of each item, so nothing here deletes them; clearContents has
        // already deleted the earlier ones while keeping the headers.
        table_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(pairs_[row].key)));
        table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(pairs_[row].value)));
    }
    table_->clearSelection();
}

} // namespace pellix
