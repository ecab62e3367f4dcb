// Build step: makes the help manual PDF from its HTML text.
// Usage: pellix_manual_pdf <manual.html> <manual.pdf>
#include "app/ui/manual/PXPManualPdfWriter.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <manual.html> <manual.pdf>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    return pellix::PXPManualPdfWriter::writeManual(QString::fromLocal8Bit(argv[1]),
                                                   QString::fromLocal8Bit(argv[2]))
                   ? 0
                   : 1;
}
