// Where snapshots go: a picture saved as a PNG file in the user's Desktop folder, named after the
// moment it was taken ("Pellix Snap Shot-<date>.png"; a taken name gets a number).
#pragma once

#include <memory>

namespace pellix {

class AVMImage;

class AVPSnapshotFile {
public:
    AVPSnapshotFile() = delete;

    // False when there is no picture or it cannot be encoded or written.
    static bool saveImage(const std::shared_ptr<AVMImage>& image);
};

} // namespace pellix
