// The audio-tracks window: one row per audio track with a check box, and for the selected
// track its channels, each with a check box that silences its player. A track's check box is
// kept in step with its channels: on while any channel is audible, off when all are silent.
#pragma once

#include "app/ui/PXPAudioTracksCollectionInterface.h"
#include "base/Subscription.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace pellix {

class PXPAudioWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PXPAudioWindowController(QWidget* parent = nullptr);
    ~PXPAudioWindowController() override;

    // Appends the row "Track n" with one channel row "Channel i" per player (from 1); the
    // channels in selectedChannels are made audible, the others silent. Any audio player serves:
    // a channel player, an audio-file player (one channel) or a track switch. May be called from any
    // thread: the work then moves to the window's thread.
    void addTrackRepresentationForAudioTrackNumber(uint64_t trackNumber,
                                                   std::vector<std::shared_ptr<AVPAudioPlayer>> players,
                                                   std::set<size_t> selectedChannels);

    // Drops every row and lets go of their players (a new load replaces the clip's tracks).
    void removeAllTrackRepresentations();

    // The track check box of a row was set: every selected track row, and the clicked one,
    // takes its own state to all of its channels (on = audible).
    void trackEnabledButtonClicked(int trackRow, bool enabled);
    // A channel check box of the selected track was set (on = audible).
    void channelAudibleButtonClicked(int channelRow, bool audible);

    const std::vector<std::shared_ptr<PXPAudioTracksCollectionInterface>>& trackInterfaces() const
    {
        return tracks_;
    }
    QTableWidget* tableAudioTracks() const { return tableAudioTracks_; }
    QTableWidget* tableAudioChannels() const { return tableAudioChannels_; }

private:
    void addTrack(uint64_t trackNumber, std::vector<std::shared_ptr<AVPAudioPlayer>> players,
                  const std::set<size_t>& selectedChannels);
    void observeChannel(const std::shared_ptr<PXPAudioChannelInterface>& channel);
    void channelSilenceChanged(const PXPAudioChannelInterface* channel);
    void showTrackRow(int row);
    void showSelectedTrackChannels();
    int selectedTrackRow() const;

    QTableWidget* tableAudioTracks_ = nullptr;
    QTableWidget* tableAudioChannels_ = nullptr;
    std::vector<std::shared_ptr<PXPAudioTracksCollectionInterface>> tracks_;
    bool refreshing_ = false;
    // Last, so observations end before anything they reach goes away.
    std::vector<Subscription> subscriptions_;
};

} // namespace pellix
