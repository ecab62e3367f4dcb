/*
 * Loads an HTML file into a text document and prints that through a PDF writer into a QSaveFile. A
 * failed step logs one line to stderr and returns false, and a target that was not committed
 * leaves an existing PDF as it was.
 */
#include "app/ui/manual/PXPManualPdfWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

namespace pellix {

namespace {

void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

bool PXPManualPdfWriter::writeManual(const QString& htmlPath, const QString& pdfPath)
{
    QFile source(htmlPath);
    if (!source.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("manual: cannot read %1").arg(htmlPath));
        return false;
    }
    QTextDocument document;
    // Relative image paths in the HTML resolve against its own folder. The trailing slash marks
    // the last component as a directory.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(htmlPath).absolutePath() + QLatin1Char('/')));
    document.setHtml(QString::fromUtf8(source.readAll()));

    QSaveFile target(pdfPath);
    if (!target.open(QIODevice::WriteOnly)) {
        report(QStringLiteral("manual: cannot write %1").arg(pdfPath));
        return false;
    }
    {
        // The writer lives in its own block so that it is finished with the file before the
        // commit.
        QPdfWriter writer(&target);
        writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Pellix2 Player"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        document.print(&writer);
    }
    // Fails also when an earlier write to the file failed during printing.
    if (!target.commit()) {
        report(QStringLiteral("manual: cannot write %1").arg(pdfPath));
        return false;
    }
    return true;
}

} // namespace pellix
