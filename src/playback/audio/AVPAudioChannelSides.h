// Where a file's channels are heard within a load of several files: its mono tracks go left and
// right by turns after those of the files before it, and a load of one channel in all plays
// centred.
#pragma once

#include "media/model/AVMAsset.h"

#include <cstddef>
#include <vector>

namespace pellix {

struct AVPAudioChannelSides {
    // The mono tracks of the files before it, and every channel of the load (0: the file is the
    // whole load).
    size_t monoTracksBefore = 0;
    size_t channelsOfLoad = 0;

    // The sides of each file, in order, from its audio tracks, after what `load` says: the files
    // before them (monoTracksBefore) and, when known, the whole load's channels.
    static std::vector<AVPAudioChannelSides> ofFiles(const std::vector<AVMAsset::TrackList>& files,
                                                     AVPAudioChannelSides load);
    static std::vector<AVPAudioChannelSides> ofFiles(const std::vector<AVMAsset::TrackList>& files)
    {
        return ofFiles(files, AVPAudioChannelSides{});
    }
    static size_t channelsOf(const AVMAsset::TrackList& tracks);
    static size_t monoTracksOf(const AVMAsset::TrackList& tracks);
};

} // namespace pellix
