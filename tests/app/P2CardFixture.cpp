// A P2 card of one clip with a tone per channel file, made with the ffmpeg command.
#include "P2CardFixture.h"

#include "support/RunFFmpeg.h"

#include <string>

namespace pellix::test {

// Writes the picture file first, then one mono file per entry of tones, numbered from zero: tones
// {440, 660} give 0001AB00.MXF at 440 Hz and 0001AB01.MXF at 660 Hz. The first ffmpeg run that
// fails ends the work with false, and files already written stay.
bool makeP2Card(const std::filesystem::path& root, const std::vector<int>& tones, int seconds)
{
    // ffmpeg does not create missing folders for its output, so both must exist beforehand.
    std::filesystem::create_directories(root / "CONTENTS/VIDEO");
    std::filesystem::create_directories(root / "CONTENTS/AUDIO");
    const std::string duration = std::to_string(seconds);
    bool made = runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=" + duration, "-c:v",
                           "mpeg2video", "-timecode", "10:00:00:00", "-an", "-f", "mxf",
                           (root / "CONTENTS/VIDEO/0001AB.MXF").string()});
    for (size_t channel = 0; channel < tones.size() && made; ++channel) {
        made = runFFmpeg(
                {"-f", "lavfi", "-i",
                 "sine=sample_rate=48000:duration=" + duration +
                         ":frequency=" + std::to_string(tones[channel]),
                 "-ac", "1", "-c:a", "pcm_s16le", "-f", "mxf_opatom",
                 (root / "CONTENTS/AUDIO" / ("0001AB0" + std::to_string(channel) + ".MXF")).string()});
    }
    return made;
}

} // namespace pellix::test
