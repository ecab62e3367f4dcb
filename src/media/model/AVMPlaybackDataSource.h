// What presentation asks of every data source it pulls from.
#pragma once

namespace pellix {

class AVMPlaybackDataSource {
public:
    virtual ~AVMPlaybackDataSource() = default;
    // True while the source wants silence (audio) or no new picture (video).
    virtual bool suppressPlayback() = 0;
};

} // namespace pellix
