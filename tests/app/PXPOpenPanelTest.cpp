/*
 * Drives the open panel without a user: a folder and a file are made in the temporary directory,
 * each is selected in a fresh panel, and the panel is accepted. A helper first sees to it that the
 * process has a widget application.
 */
#include "app/PXPOpenPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pellix {
namespace {

// The panel needs a widget application; a program that already runs a plain one skips.
bool ensureWidgetApplication()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (!std::getenv("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

TEST(PXPOpenPanel, PicksFilesAndFoldersAlike)
{
    if (!ensureWidgetApplication())
        GTEST_SKIP() << "no widget application in this process";
    // The process id keeps runs side by side apart; the removal clears leftovers under the same
    // name.
    const QString root = QDir::temp().filePath(QStringLiteral("pellix-open-panel-%1").arg(::getpid()));
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/CARD/CONTENTS")));
    QFile clip(root + QStringLiteral("/clip.mov"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();

    // Accepting with a folder selected must close the panel with that folder, not browse into it.
    for (const QString& chosen : {QStringLiteral("CARD"), QStringLiteral("clip.mov")}) {
        PXPOpenPanel panel;
        EXPECT_EQ(panel.windowTitle(), QStringLiteral("Select a video file"));
        panel.setDirectory(root);
        panel.selectFile(chosen);
        panel.accept();
        EXPECT_EQ(panel.result(), QDialog::Accepted) << chosen.toStdString();
        EXPECT_EQ(QDir::cleanPath(panel.selectedFiles().value(0)), QDir(root).filePath(chosen))
                << chosen.toStdString();
    }
    QDir(root).removeRecursively();
}

} // namespace
} // namespace pellix
