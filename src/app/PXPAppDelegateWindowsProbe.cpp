// The test probe's view of the registry chain, the snapshot and open actions, and the
// audio-tracks and metadata windows.
#include "app/PXPAppDelegate.h"

#include "app/ui/PXPAudioWindowController.h"
#include "app/ui/PXPMetadataWindowController.h"

#include <QTableWidget>

namespace pellix {

namespace {

// Sets the check box of a table row (the row's first checkable cell), as a click would.
bool setRowChecked(QTableWidget* table, int row, bool checked)
{
    if (row < 0 || row >= table->rowCount())
        return false;
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* item = table->item(row, column);
        if (item && (item->flags() & Qt::ItemIsUserCheckable)) {
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

} // namespace

void PXPAppDelegate::addWindowsTestState(QVariantMap& state) const
{
    state.insert(QStringLiteral("registryKey"), QString::fromStdString(keyForCurrentMultiplePlaybackEntry_));
    QStringList rows;
    for (const PXPMetadataPair& pair : metadataWindowController_->metadataPairs())
        rows << QString::fromStdString(pair.key + "|" + pair.value);
    state.insert(QStringLiteral("metadataRows"), rows);
    state.insert(QStringLiteral("metadataTitle"), metadataWindowController_->windowTitle());
    state.insert(QStringLiteral("metadataVisible"), metadataWindowController_->isVisible());
    state.insert(QStringLiteral("audioWindowVisible"), audioWindowController_->isVisible());
    // "Track n|1" then one "Channel i|0/1" per channel (1 = audible).
    QStringList tracks;
    for (const auto& track : audioWindowController_->trackInterfaces()) {
        QStringList entry{QString::fromStdString(track->name) + (track->enabled ? "|1" : "|0")};
        for (const auto& channel : track->audioChannelInterfaces)
            entry << QString::fromStdString(channel->name) +
                             (channel->channelPlayer && !channel->channelPlayer->silencePlayback() ? "|1"
                                                                                                   : "|0");
        tracks << entry.join(QLatin1Char(','));
    }
    state.insert(QStringLiteral("audioTracks"), tracks);
}

bool PXPAppDelegate::performWindowsTestControl(const QString& control, double value)
{
    // "open:PATH" opens the item as the open panel would after the user chose it.
    if (control.startsWith(QLatin1String("open:"))) {
        openChosenVideoItem(control.mid(5).toStdString());
        return true;
    }
    const int row = static_cast<int>(value);
    if (control == QLatin1String("snapshot"))
        takeSnapshotOfCurrentFrame();
    else if (control == QLatin1String("toggleAudioWindow"))
        toggleVisibilityForWindow(audioWindowController_.get());
    else if (control == QLatin1String("toggleMetadataWindow"))
        toggleVisibilityForWindow(metadataWindowController_.get());
    else if (control == QLatin1String("selectTrack"))
        audioWindowController_->tableAudioTracks()->setCurrentCell(row, 0);
    // The row is the value's whole part; the fraction .5 ticks the box, none unticks it.
    else if (control == QLatin1String("checkTrack"))
        return setRowChecked(audioWindowController_->tableAudioTracks(), row, value - row > 0.25);
    else if (control == QLatin1String("checkChannel"))
        return setRowChecked(audioWindowController_->tableAudioChannels(), row, value - row > 0.25);
    else
        return false;
    return true;
}

} // namespace pellix
