/*
 * Loads the manual into the help window and checks the document, the view and the log. A
 * successful load attaches the window's document to the PDF view, while a failed one leaves the
 * view without a document and writes a log line.
 */
#include "app/ui/PXPHelpWindow.h"
#include "UiTestApp.h"
#include "base/Log.h"

#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfView>

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(PXPHelpWindowTest, TheBuiltManualOpens)
{
    test::uiTestApp();
    const QString path = PXPHelpWindow::defaultManualPath();
    // Stops here when no manual is found, as the remaining checks need its path.
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Pellix 2 manual-final.pdf"));

    PXPHelpWindow window;
    ASSERT_TRUE(window.loadTheHelpFile(path));
    EXPECT_GE(window.document()->pageCount(), 1);
    EXPECT_EQ(window.helpPDFView()->document(), window.document());
    EXPECT_EQ(window.document()->metaData(QPdfDocument::MetaDataField::Title).toString(),
              QStringLiteral("Pellix 2 Player Manual"));
}

TEST(PXPHelpWindowTest, AMissingOrBrokenManualLeavesTheViewEmpty)
{
    test::uiTestApp();
    PXPHelpWindow window;
    // The capture has to start before the loads: the three failures below, a missing file, a file
    // that is not a PDF and an empty path, must log one line each.
    LogCapture log;
    EXPECT_FALSE(window.loadTheHelpFile(QStringLiteral(PELLIX_SOURCE_DIR "/no/such/manual.pdf")));
    EXPECT_EQ(window.helpPDFView()->document(), nullptr);
    EXPECT_FALSE(window.loadTheHelpFile(QStringLiteral(PELLIX_SOURCE_DIR "/resources/help/manual.html")));
    EXPECT_FALSE(window.loadTheHelpFile(QString()));
    EXPECT_EQ(window.helpPDFView()->document(), nullptr);
    EXPECT_EQ(log.lines().size(), 3u);
}

} // namespace
} // namespace pellix
