// A file as the platform framework opens it: a movie of the QuickTime/ISO family, opened through
// FFmpeg's demuxer for as long as the object lives. Any other file does not open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

struct AVStream;

namespace pellix {

class FFMFileProbe;

class HDFPlatformMovie {
public:
    explicit HDFPlatformMovie(const std::filesystem::path& path, bool findStreamInfo = false);
    ~HDFPlatformMovie();

    bool ok() const { return probe_ != nullptr; }
    // Only when ok().
    const FFMFileProbe& probe() const { return *probe_; }

    // How many header-only opens (findStreamInfo false: the node-type probes) this process made.
    static uint64_t headerProbeCount();

    // The stream's decoder exists and opens on its parameters.
    static bool canReadTrack(const AVStream* stream);

private:
    std::unique_ptr<FFMFileProbe> probe_;
};

} // namespace pellix
