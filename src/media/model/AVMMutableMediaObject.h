// Marks the media objects that their builders may still change (compositions, tracks, channels).
#pragma once

namespace pellix {

class AVMMutableMediaObject {
public:
    virtual ~AVMMutableMediaObject() = default;
};

} // namespace pellix
