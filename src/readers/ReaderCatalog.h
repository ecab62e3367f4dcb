// What the platform player asks of the readers beside a family's file pipeline (ReaderFamilies):
// the decoding libraries set up, and the facts of a file it plays whole. No FFmpeg in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace pellix {

class ReaderCatalog {
public:
    ReaderCatalog() = delete;

    // Sets the decoding libraries up; safe any number of times, from any thread.
    static void registerCodecs();

    struct MovieVideoFormat {
        // The file is a movie of the QuickTime/ISO family with a moving-picture track.
        bool hasVideoTrack = false;
        // That track's sample-description code, first character in the most significant byte.
        uint32_t sampleDescriptionCode = 0;
    };
    // What the platform player sees of a file's first video track; nothing for other files.
    static MovieVideoFormat movieVideoFormatOfFile(const std::filesystem::path& url);

    struct AudioFileFormat {
        // The file opened as media.
        bool opened = false;
        size_t audioTrackCount = 0;
        // Its first audio track is AAC.
        bool firstAudioTrackIsAAC = false;
        // The file's duration in seconds (0 when not known) and the units per second it is
        // counted in (those of the first audio track, else the first track; 0 when none).
        double durationInSeconds = 0.0;
        int64_t durationTimescale = 0;
    };
    // What the platform player sees of a file's sound.
    static AudioFileFormat audioFileFormatOfFile(const std::filesystem::path& url);
};

} // namespace pellix
