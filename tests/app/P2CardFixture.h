// A P2 card for the end-to-end tests: clip 0001AB, its picture in CONTENTS/VIDEO and one mono PCM
// file per channel in CONTENTS/AUDIO, each channel its own tone.
#pragma once

#include <filesystem>
#include <vector>

namespace pellix::test {

// Makes the card under `root` (lower-case root folder): 320x180 MPEG-2 picture, 25 fps, from
// 10:00:00:00, and channel file 0001AB0<n>.MXF of tones[n] Hz, all `seconds` long; false when
// ffmpeg cannot make it here.
bool makeP2Card(const std::filesystem::path& root, const std::vector<int>& tones, int seconds = 8);

} // namespace pellix::test
