/*
 * Works out, for a load of several files, how many channels it has in all and how many mono tracks
 * come before each file.
 */
#include "playback/audio/AVPAudioChannelSides.h"

#include "media/model/AVMAssetTrack.h"

#include <algorithm>

namespace pellix {

size_t AVPAudioChannelSides::channelsOf(const AVMAsset::TrackList& tracks)
{
    size_t channels = 0;
    for (const auto& track : tracks) {
        // A null track adds nothing, here and in the mono count.
        channels += track ? track->channelRegistry().size() : 0;
    }
    return channels;
}

size_t AVPAudioChannelSides::monoTracksOf(const AVMAsset::TrackList& tracks)
{
    return size_t(std::count_if(tracks.begin(), tracks.end(), [](const auto& track) {
        return track && track->channelRegistry().size() == 1;
    }));
}

std::vector<AVPAudioChannelSides> AVPAudioChannelSides::ofFiles(const std::vector<AVMAsset::TrackList>& files,
                                                                AVPAudioChannelSides load)
{
    if (load.channelsOfLoad == 0) {
        for (const auto& tracks : files) {
            load.channelsOfLoad += channelsOf(tracks);
        }
    }
    std::vector<AVPAudioChannelSides> sides;
    for (const auto& tracks : files) {
        // Copied before the count grows, so files with 2, 1 and 3 mono tracks, starting from 0,
        // get 0, 2 and 3.
        sides.push_back(load);
        load.monoTracksBefore += monoTracksOf(tracks);
    }
    return sides;
}

} // namespace pellix
