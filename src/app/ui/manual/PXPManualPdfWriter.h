// Lays out the help manual's HTML text as an A4 PDF. Needs a QGuiApplication (fonts).
#pragma once

#include <QString>

namespace pellix {

class PXPManualPdfWriter {
public:
    // Reads the HTML file and writes the PDF (atomically: a temporary file, then a rename).
    // False, with a log line, when the text cannot be read or the PDF cannot be written.
    static bool writeManual(const QString& htmlPath, const QString& pdfPath);
};

} // namespace pellix
