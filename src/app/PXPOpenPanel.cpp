/*
 * A Qt file dialog set up to open existing items, whose accept is overridden so that a selected
 * folder can be the result instead of being entered. runModal shows it and turns the first
 * selected item into a path.
 */
#include "app/PXPOpenPanel.h"

#include <QFileInfo>
#include <QLabel>

namespace pellix {

PXPOpenPanel::PXPOpenPanel(QWidget* parent) : QFileDialog(parent)
{
    setWindowTitle(QStringLiteral("Select a video file"));
    // The platform's own dialogs cannot pick files and folders in one panel.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Several items may be selected, but runModal returns the first and accept decides by the
    // first.
    setFileMode(QFileDialog::ExistingFiles);
    setOption(QFileDialog::ReadOnly, true); // no new folders
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::FileName, QStringLiteral("Please select a video file to watch"));
}

std::optional<std::filesystem::path> PXPOpenPanel::runModal()
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    hide();
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return std::filesystem::path(chosen.first().toStdString());
}

void PXPOpenPanel::accept()
{
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty()) {
        const QFileInfo first(chosen.first());
        // QFileDialog::accept would enter the folder, so the base class QDialog is called to close
        // the panel with it. The folder being displayed does not count as a choice and takes the
        // normal route below.
        if (first.isDir() && first.absoluteFilePath() != directory().absolutePath()) {
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

} // namespace pellix
