/*
 * Finds the manual PDF on disk, loads it into a document and shows it in a scrolling view. Loading
 * and showing are separate steps: loadTheHelpFile only fills the view, openTheHelpFile only brings
 * up the window.
 */
#include "app/ui/PXPHelpWindow.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace pellix {

PXPHelpWindow::PXPHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Pellix 2 Help"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(640, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the parent of document and view, so Qt deletes both with it.
    document_ = new QPdfDocument(this);
    view_ = new QPdfView(this);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    layout->addWidget(view_);
}

QString PXPHelpWindow::defaultManualPath()
{
    const QString name = QString::fromUtf8(kManualFileName);
    QStringList candidates;
    // applicationDirPath needs an application object, so this candidate is left out when there is
    // none.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(name);
#ifdef PELLIX_HELP_PDF_PATH
    candidates << QString::fromUtf8(PELLIX_HELP_PDF_PATH);
#endif
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

bool PXPHelpWindow::loadTheHelpFile(const QString& path)
{
    // Detached before loading, so that each failure below leaves an empty view and not the
    // previous manual.
    view_->setDocument(nullptr);
    if (path.isEmpty()) {
        logLine("help manual not found");
        return false;
    }
    const QPdfDocument::Error error = document_->load(path);
    // A file that loads but has no pages counts as a failure too.
    if (error != QPdfDocument::Error::None || document_->pageCount() < 1) {
        logf("help manual {} could not be opened", path.toStdString());
        return false;
    }
    view_->setDocument(document_);
    return true;
}

void PXPHelpWindow::openTheHelpFile()
{
    show();
    raise();
}

} // namespace pellix
