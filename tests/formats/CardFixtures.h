// Camera-card trees for the card tests, built in a fresh temporary folder with a lower-case root:
// short media made by the ffmpeg command, hand-written sidecar XML, and AVCHD transport streams
// whose video carries the HDMV registration and a maker's "MDPM" SEI timecode.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pellix {
class HDFUtility;
}

namespace pellix::test {

// What a utility's playback level and node-type probes report (waiting up to 10 s for an answer
// that arrives on another thread; 999 when none comes, 998 when more than one does).
uint64_t levelOf(const HDFUtility& utility, const std::filesystem::path& url);
uint64_t nodeTypeOf(const HDFUtility& utility, const std::filesystem::path& url);

// An SEI NAL unit (with its start code and emulation-prevention bytes) as AVCHD cameras write it:
// user data with the MDPM UUID, count entries, the first tagged 0x13 holding the timecode bytes
// frames, seconds, minutes, hours.
std::string mdpmSEI(uint8_t payloadSize, uint8_t count, std::array<uint8_t, 4> timecode, bool shortStartCode);
// The SEI of each maker with the given timecode bytes.
std::string sonySEI(std::array<uint8_t, 4> timecode);
std::string panasonicSEI(std::array<uint8_t, 4> timecode);
std::string canonSEI(std::array<uint8_t, 4> timecode);

// A short H.264 transport stream (25 fps) with the SEI before its first picture; hdmv adds the
// HDMV registration to the video stream. false when the installed ffmpeg cannot make it.
bool writeAVCHDStream(const std::filesystem::path& path, const std::string& sei, bool hdmv = true);

// A Sony NXCAM card beneath root as the camera lays it out (AVF_INFO beside PRIVATE/AVCHD), its
// index files empty (AVIN0001.BNP, .INP and .INT, BDMV's index, movie object, playlist and
// clip-information files) and one clip file in STREAM for each entry of readable, from
// 00000.MTS on: a short stream (Sony SEI timecode 10:00:00:00), or an empty file (a failed copy)
// where the entry is false. false when the installed ffmpeg cannot make a stream.
bool writeNXCAMCard(const std::filesystem::path& root, const std::vector<bool>& readable);

// Copies a fixture file to path, making the folders on the way; false when the fixture is missing.
bool placeCopy(const std::filesystem::path& source, const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);
// A copy of the tree at from whose every name is passed through rename (folders and files).
std::filesystem::path copyTreeRenamed(const std::filesystem::path& from, const std::filesystem::path& to,
                                      const std::function<std::string(const std::string&)>& rename);
// Where file lies in the renamed copy of the tree from.
std::filesystem::path renamedPath(const std::filesystem::path& file, const std::filesystem::path& from,
                                  const std::filesystem::path& to,
                                  const std::function<std::string(const std::string&)>& rename);
std::string lowerCase(const std::string& text);
// The files' names, separated by spaces.
std::string names(const std::vector<std::filesystem::path>& files);
std::string upperCase(const std::string& text);

// The XDCAM clip sidecar with the frames-first LTC value and the LTC rate.
std::string xdcamSidecar(const std::string& ltcValue, const std::string& tcFps, bool increment = true);

} // namespace pellix::test
