/*
 * Shows audio tracks and their channels as two check-box tables and silences the players behind
 * them. A click reaches its handler through itemChanged and the handler sets the players' silence
 * flags. The players' notices then come back through observeChannel to channelSilenceChanged,
 * which works out the track's state again and redraws. The flags held by the players are thus the
 * truth for channels, and the tables only mirror them. Row numbers in the track table are indices
 * into tracks_, so both must grow and empty together, on the window's thread.
 */
#include "app/ui/PXPAudioWindowController.h"

#include "base/AllocatorArenas.h"
#include "base/GlobalQueue.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThread>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace pellix {

namespace {

// Builds an empty one-column list whose Base colour is transparent, so that the window's own
// background shows behind the rows.
QTableWidget* makeTable(const QString& title, QAbstractItemView::SelectionMode mode, QWidget* parent)
{
    auto* table = new QTableWidget(0, 1, parent);
    table->setHorizontalHeaderLabels({title});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(mode);
    // Names cannot be typed over, so a user's itemChanged can only come from a check box.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    table->setPalette(palette);
    table->viewport()->setAutoFillBackground(false);
    return table;
}

// Makes the item on a row's first use and reuses it afterwards. Setting the text or the check
// state can emit itemChanged, so callers block the table's signals first.
void setRow(QTableWidget* table, int row, const std::string& name, bool checked)
{
    QTableWidgetItem* item = table->item(row, 0);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        table->setItem(row, 0, item);
    }
    item->setText(QString::fromStdString(name));
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Asks the players themselves, not the stored enabled flag. A track without channels gives false,
// which addTrack has to treat apart.
bool anyAudible(const PXPAudioTracksCollectionInterface& track)
{
    return std::any_of(track.audioChannelInterfaces.begin(), track.audioChannelInterfaces.end(),
                       [](const auto& channel) { return !channel->channelPlayer->silencePlayback(); });
}

} // namespace

PXPAudioWindowController::PXPAudioWindowController(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Audio Tracks"));
    resize(360, 240);
    auto* layout = new QHBoxLayout(this);
    tableAudioTracks_ = makeTable(tr("Tracks"), QAbstractItemView::ExtendedSelection, this);
    tableAudioChannels_ = makeTable(tr("Channels"), QAbstractItemView::SingleSelection, this);
    layout->addWidget(tableAudioTracks_);
    layout->addWidget(tableAudioChannels_);

    // itemChanged does not tell a click from a change made in code. Every redraw therefore runs
    // under a QSignalBlocker, or it would be taken for a click.
    connect(tableAudioTracks_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        trackEnabledButtonClicked(item->row(), item->checkState() == Qt::Checked);
    });
    connect(tableAudioChannels_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        channelAudibleButtonClicked(item->row(), item->checkState() == Qt::Checked);
    });
    // The channel list follows the current cell, not the selection: with several tracks selected
    // it still shows one track's channels.
    connect(tableAudioTracks_, &QTableWidget::currentCellChanged, this,
            [this] { showSelectedTrackChannels(); });
}

// Ends the observations while the whole object still exists. A notice already queued finds its
// QPointer null and does nothing.
PXPAudioWindowController::~PXPAudioWindowController()
{
    subscriptions_.clear();
}

void PXPAudioWindowController::removeAllTrackRepresentations()
{
    // Observations end first, so that letting go of the tracks below brings no more notices to
    // this window.
    subscriptions_.clear();
    // The rows may hold the last references to the unloaded clip's channel players, whose sound
    // outputs take a while to close: they go on the global queue, not in the way of the next
    // clip's first picture. Their sound (thousands of small blocks, tens of MiB with many
    // tracks) is freed only then, often after the trim that followed the unload: it is handed
    // back once more, or the next clip's sound is laid out beside it.
    GlobalQueue::shared().async([gone = std::exchange(tracks_, {})]() mutable {
        // Cleared by hand, not left to the closure's end, so that the players are let go before
        // the freed memory is handed back.
        gone.clear();
        returnFreedHeapMemorySoon();
    });
    // With signals blocked, emptying the track table does not refresh the channel table through
    // currentCellChanged, so both are emptied here.
    const QSignalBlocker trackBlocker(tableAudioTracks_);
    const QSignalBlocker channelBlocker(tableAudioChannels_);
    tableAudioTracks_->setRowCount(0);
    tableAudioChannels_->setRowCount(0);
}

void PXPAudioWindowController::addTrackRepresentationForAudioTrackNumber(
        uint64_t trackNumber, std::vector<std::shared_ptr<AVPAudioPlayer>> players,
        std::set<size_t> selectedChannels)
{
    // On the window's own thread the row exists when the call returns; from another thread it
    // appears once the event loop runs the queued call. The window is the call's context, so Qt
    // drops the call if the window is destroyed first.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
                this,
                [this, trackNumber, players = std::move(players),
                 selected = std::move(selectedChannels)]() mutable {
                    addTrack(trackNumber, std::move(players), selected);
                },
                Qt::QueuedConnection);
        return;
    }
    addTrack(trackNumber, std::move(players), selectedChannels);
}

// Sets the silence flags before observing, so the initial values raise no notices here, and stores
// the track before observing, so that any later notice finds it in tracks_.
void PXPAudioWindowController::addTrack(uint64_t trackNumber,
                                        std::vector<std::shared_ptr<AVPAudioPlayer>> players,
                                        const std::set<size_t>& selectedChannels)
{
    auto track = std::make_shared<PXPAudioTracksCollectionInterface>();
    track->trackNumber = trackNumber;
    track->name = fmt::format("Track {}", trackNumber);
    for (size_t i = 0; i < players.size(); ++i) {
        // A null player gets no row, yet numbering and selection still count its place: players
        // {A, null, C} with selection {0} give "Channel 1" audible and "Channel 3" silent.
        if (!players[i])
            continue;
        auto channel = std::make_shared<PXPAudioChannelInterface>();
        channel->name = fmt::format("Channel {}", i + 1);
        channel->channelPlayer = std::move(players[i]);
        channel->channelPlayer->setSilencePlayback(selectedChannels.count(i) == 0);
        track->audioChannelInterfaces.push_back(channel);
    }
    // A track with no channels starts as on, although anyAudible finds nothing audible in it.
    track->enabled = track->audioChannelInterfaces.empty() || anyAudible(*track);
    tracks_.push_back(track);
    for (const auto& channel : track->audioChannelInterfaces)
        observeChannel(channel);

    const int row = static_cast<int>(tracks_.size()) - 1;
    {
        const QSignalBlocker blocker(tableAudioTracks_);
        tableAudioTracks_->setRowCount(row + 1);
    }
    showTrackRow(row);
    // Only when no row is current does the new one become so, which leaves a user's choice alone.
    // This call is made with signals unblocked, because currentCellChanged is what fills the
    // channel list.
    if (tableAudioTracks_->currentRow() < 0)
        tableAudioTracks_->setCurrentCell(row, 0);
}

// The observer is held by the player, and the channel holds the player. A strong reference to the
// channel in the observer would close a cycle and keep both alive, hence the weak one.
void PXPAudioWindowController::observeChannel(const std::shared_ptr<PXPAudioChannelInterface>& channel)
{
    QPointer<PXPAudioWindowController> self(this);
    std::weak_ptr<PXPAudioChannelInterface> weakChannel = channel;
    subscriptions_.push_back(channel->channelPlayer->observeSilencePlayback([self, weakChannel](const bool&) {
        auto deliver = [self, weakChannel] {
            const auto channel = weakChannel.lock();
            if (self && channel)
                self->channelSilenceChanged(channel.get());
        };
        // Without an application object there is no GUI thread to deliver to, and the notice is
        // dropped.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The call is posted to the application, not to the window, because the window may be gone
        // by then; the QPointer is tested only inside deliver, on the thread where widgets live.
        if (QThread::currentThread() == app->thread())
            deliver();
        else
            QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
    }));
}

// Applies to the clicked row and all selected rows, each with its own state. With row 0 selected
// and on, but one of its channels silent, switching row 1 off silences row 1 and makes every
// channel of row 0 audible.
void PXPAudioWindowController::trackEnabledButtonClicked(int trackRow, bool enabled)
{
    if (trackRow < 0 || trackRow >= static_cast<int>(tracks_.size()))
        return;
    // Stored before the targets are gathered, since they read the clicked row's new state from
    // here.
    tracks_[trackRow]->enabled = enabled;
    std::set<int> rows = {trackRow};
    for (const QModelIndex& index : tableAudioTracks_->selectionModel()->selectedRows())
        rows.insert(index.row());
    // Each row's own state, taken before its channels' notices start to change it.
    std::vector<std::pair<std::shared_ptr<PXPAudioTracksCollectionInterface>, bool>> targets;
    for (int row : rows) {
        if (row < static_cast<int>(tracks_.size()))
            targets.emplace_back(tracks_[row], tracks_[row]->enabled);
    }
    for (const auto& [track, audible] : targets) {
        for (const auto& channel : track->audioChannelInterfaces)
            channel->channelPlayer->setSilencePlayback(!audible);
    }
    // A track without channels gets no notice that would redraw it, so the clicked row is drawn
    // here in any case.
    showTrackRow(trackRow);
}

// Changes the player alone; the track's check box follows through the player's notice.
void PXPAudioWindowController::channelAudibleButtonClicked(int channelRow, bool audible)
{
    const int trackRow = selectedTrackRow();
    if (trackRow < 0)
        return;
    const auto& channels = tracks_[trackRow]->audioChannelInterfaces;
    if (channelRow < 0 || channelRow >= static_cast<int>(channels.size()))
        return;
    channels[channelRow]->channelPlayer->setSilencePlayback(!audible);
}

void PXPAudioWindowController::channelSilenceChanged(const PXPAudioChannelInterface* channel)
{
    for (size_t row = 0; row < tracks_.size(); ++row) {
        auto& track = *tracks_[row];
        const bool holds =
                std::any_of(track.audioChannelInterfaces.begin(), track.audioChannelInterfaces.end(),
                            [channel](const auto& c) { return c.get() == channel; });
        if (!holds)
            continue;
        // With two audible channels, silencing one leaves the track on, and silencing the second
        // turns it off.
        track.enabled = anyAudible(track);
        showTrackRow(static_cast<int>(row));
        if (static_cast<int>(row) == selectedTrackRow())
            showSelectedTrackChannels();
    }
}

// Unblocked, this redraw would run trackEnabledButtonClicked and push the track's state onto all
// its channels: a track with one of two channels audible would end with both audible.
void PXPAudioWindowController::showTrackRow(int row)
{
    const QSignalBlocker blocker(tableAudioTracks_);
    setRow(tableAudioTracks_, row, tracks_[row]->name, tracks_[row]->enabled);
}

void PXPAudioWindowController::showSelectedTrackChannels()
{
    const QSignalBlocker blocker(tableAudioChannels_);
    const int trackRow = selectedTrackRow();
    if (trackRow < 0) {
        tableAudioChannels_->setRowCount(0);
        return;
    }
    const auto& channels = tracks_[trackRow]->audioChannelInterfaces;
    tableAudioChannels_->setRowCount(static_cast<int>(channels.size()));
    for (int row = 0; row < static_cast<int>(channels.size()); ++row)
        setRow(tableAudioChannels_, row, channels[row]->name,
               !channels[row]->channelPlayer->silencePlayback());
}

// Gives -1 for no current row and for a row that tracks_ does not have, so callers may index with
// any other result.
int PXPAudioWindowController::selectedTrackRow() const
{
    const int row = tableAudioTracks_->currentRow();
    return row >= 0 && row < static_cast<int>(tracks_.size()) ? row : -1;
}

} // namespace pellix
