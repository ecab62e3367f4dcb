/*
 * Drives the audio window through its two tables and through the players' silence flags, and
 * checks that both sides agree. A channel is a shared AVPAudioPlayer, so a test can change its
 * silence directly and the window must follow, or tick a table box and read the flag back. A track
 * counts as enabled while at least one of its channels is audible. Changes made on the window's
 * own thread show at once; those from another thread are seen only after posted events have been
 * delivered.
 */
#include "app/ui/PXPAudioWindowController.h"
#include "UiTestApp.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace pellix {
namespace {

using Channels = std::vector<std::shared_ptr<AVPAudioPlayer>>;

Channels makeChannels(size_t n)
{
    Channels channels;
    for (size_t i = 0; i < n; ++i)
        channels.push_back(std::make_shared<AVPAudioPlayer>());
    return channels;
}

// Selects the channel indexes 0 to n - 1, so all(3) is {0, 1, 2}; the window makes the selected
// channels audible and silences the rest.
std::set<size_t> all(size_t n)
{
    std::set<size_t> s;
    for (size_t i = 0; i < n; ++i)
        s.insert(i);
    return s;
}

// Reads the flags in channel order, where true means silent, so one comparison checks a whole
// track.
std::vector<bool> silences(const Channels& channels)
{
    std::vector<bool> v;
    for (const auto& c : channels)
        v.push_back(c->silencePlayback());
    return v;
}

// The member order matters: the application must exist before the window, because Qt allows no
// widget without one.
struct AudioWindowFixture : ::testing::Test {
    // The row must exist, since item() returns null for a cell without an item; tests check or set
    // up the rows first.
    bool trackBox(int row) const
    {
        return window.tableAudioTracks()->item(row, 0)->checkState() == Qt::Checked;
    }
    QApplication& app = test::uiTestApp();
    PXPAudioWindowController window;
};

TEST_F(AudioWindowFixture, TrackRowsLabelTheirChannelsAndSetTheirSilence)
{
    const Channels four = makeChannels(4);
    four[2]->setSilencePlayback(true); // selected channels are made audible
    window.addTrackRepresentationForAudioTrackNumber(2, four, all(4));
    const Channels one = makeChannels(1);
    window.addTrackRepresentationForAudioTrackNumber(3, one, all(1));
    const Channels partly = makeChannels(3);
    // Only index 1 of the three is selected, which is why the silences expected below are true,
    // false, true.
    window.addTrackRepresentationForAudioTrackNumber(4, partly, {1});

    const auto& tracks = window.trackInterfaces();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0]->trackNumber, 2u);
    EXPECT_EQ(tracks[0]->name, "Track 2");
    EXPECT_TRUE(tracks[0]->enabled);
    ASSERT_EQ(tracks[0]->audioChannelInterfaces.size(), 4u);
    // Names count from 1 while indexes count from 0, so index 3 is "Channel 4".
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tracks[0]->audioChannelInterfaces[i]->name, "Channel " + std::to_string(i + 1));
        EXPECT_EQ(tracks[0]->audioChannelInterfaces[i]->channelPlayer, four[i]);
    }
    EXPECT_EQ(silences(four), (std::vector<bool>{false, false, false, false}));
    ASSERT_EQ(tracks[1]->audioChannelInterfaces.size(), 1u);
    EXPECT_EQ(tracks[1]->audioChannelInterfaces[0]->name, "Channel 1");
    EXPECT_EQ(silences(partly), (std::vector<bool>{true, false, true}));

    // The tables show the tracks and the first track's channels.
    ASSERT_EQ(window.tableAudioTracks()->rowCount(), 3);
    EXPECT_EQ(window.tableAudioTracks()->item(0, 0)->text(), QStringLiteral("Track 2"));
    EXPECT_TRUE(trackBox(0));
    ASSERT_EQ(window.tableAudioChannels()->rowCount(), 4);
    EXPECT_EQ(window.tableAudioChannels()->item(3, 0)->text(), QStringLiteral("Channel 4"));
}

TEST_F(AudioWindowFixture, TrackBoxSwitchesAllItsChannels)
{
    const Channels channels = makeChannels(3);
    window.addTrackRepresentationForAudioTrackNumber(1, channels, all(3));
    // Starts from a mixed state: switching the track must give all channels one value, not flip
    // each of them, which would leave the second channel different from the others.
    channels[1]->setSilencePlayback(true);

    // Unticking through the table silences every channel; ticking makes every one audible.
    window.tableAudioTracks()->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(silences(channels), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(window.trackInterfaces()[0]->enabled);
    EXPECT_FALSE(trackBox(0));
    window.tableAudioTracks()->item(0, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(silences(channels), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(trackBox(0));
}

TEST_F(AudioWindowFixture, TrackBoxFollowsItsChannels)
{
    const Channels channels = makeChannels(3);
    window.addTrackRepresentationForAudioTrackNumber(1, channels, all(3));
    const Channels other = makeChannels(2);
    window.addTrackRepresentationForAudioTrackNumber(2, other, all(2));

    // Through the channel table of the selected first track, and from elsewhere.
    window.tableAudioChannels()->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(channels[0]->silencePlayback());
    // Two of three channels are now silent, and the third alone keeps the track enabled. Silencing
    // that one turns the track off, and making the second audible again turns it back on.
    channels[1]->setSilencePlayback(true);
    EXPECT_TRUE(window.trackInterfaces()[0]->enabled);
    EXPECT_TRUE(trackBox(0));
    channels[2]->setSilencePlayback(true);
    EXPECT_FALSE(window.trackInterfaces()[0]->enabled);
    EXPECT_FALSE(trackBox(0));
    EXPECT_EQ(window.tableAudioChannels()->item(2, 0)->checkState(), Qt::Unchecked);
    channels[1]->setSilencePlayback(false);
    EXPECT_TRUE(window.trackInterfaces()[0]->enabled);
    EXPECT_TRUE(trackBox(0));
    EXPECT_TRUE(window.trackInterfaces()[1]->enabled) << "another track is left alone";
}

TEST_F(AudioWindowFixture, SelectedTrackRowsEachTakeTheirOwnState)
{
    const Channels a = makeChannels(2), b = makeChannels(2), c = makeChannels(2);
    window.addTrackRepresentationForAudioTrackNumber(1, a, all(2));
    window.addTrackRepresentationForAudioTrackNumber(2, b, all(2));
    window.addTrackRepresentationForAudioTrackNumber(3, c, all(2));
    b[0]->setSilencePlayback(true);
    b[1]->setSilencePlayback(true); // track 2 now off

    // Rows 1 and 2 are selected while the box of row 0, outside the selection, is changed. The
    // change must not spread its new state over the selection: track 2 stays silent and track 3
    // stays audible.
    auto* selection = window.tableAudioTracks()->selectionModel();
    selection->clearSelection();
    for (int row : {1, 2})
        selection->select(window.tableAudioTracks()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.tableAudioTracks()->item(0, 0)->setCheckState(Qt::Unchecked);

    EXPECT_EQ(silences(a), (std::vector<bool>{true, true})) << "the clicked row";
    EXPECT_EQ(silences(b), (std::vector<bool>{true, true})) << "selected and off";
    EXPECT_EQ(silences(c), (std::vector<bool>{false, false})) << "selected and on";
}

TEST_F(AudioWindowFixture, SilenceChangesOnOtherThreadsReachTheWindowOnItsOwn)
{
    const Channels channels = makeChannels(1);
    // Joining at once means the call has returned before the checks run, so the still empty track
    // list shows that the work was handed over and not done on the calling thread.
    std::thread([&] { window.addTrackRepresentationForAudioTrackNumber(5, channels, all(1)); }).join();
    EXPECT_TRUE(window.trackInterfaces().empty());
    // No event loop runs in the test, so calls queued for this thread are delivered by hand.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(window.trackInterfaces().size(), 1u);

    std::thread([&] { channels[0]->setSilencePlayback(true); }).join();
    EXPECT_TRUE(window.trackInterfaces()[0]->enabled) << "not before the window's thread runs";
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window.trackInterfaces()[0]->enabled);
    EXPECT_FALSE(trackBox(0));
}

} // namespace
} // namespace pellix
