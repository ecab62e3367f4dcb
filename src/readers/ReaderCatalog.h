// What the engine and the application ask of the readers beside a family's file pipeline
// (ReaderFamilies): the decoding libraries set up, the facts of a file the platform player plays
// whole, and the image-sequence family's volume, which the application makes from the pictures
// format recognition lists and the engine plays. No FFmpeg in it.
#pragma once

#include "base/Size.h"
#include "media/io/AVMFrameFolderFamily.h"
#include "media/time/AVMVideoFrameRate.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace pellix {

class AVPImageVolume;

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
        // Its pictures' stored size as the header gives it (0 x 0 when it does not).
        Size dimensions;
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

    // The image volume of a picture-sequence folder: its pictures in playing order with the
    // pictures missing from a numbered run put back in their places, at the frame-rate code (0:
    // not known).
    static std::shared_ptr<AVPImageVolume>
    imageVolumeForPictures(const std::filesystem::path& folder,
                           const std::vector<std::filesystem::path>& pictures, AVMVideoFrameRate rate);
    // The volume's composition, file pipeline and folder, and the volume added to the reader
    // options it is given; false (the folder still set) when it has no pictures.
    static bool openImageVolume(const std::shared_ptr<AVPImageVolume>& imageVolume,
                                AVMFrameFolderFamily::Volume& volume);
    // The size of the volume's first picture, and its folder.
    static Size nativeSizeOfImageVolume(const AVPImageVolume& imageVolume);
    static std::filesystem::path folderOfImageVolume(const AVPImageVolume& imageVolume);
};

} // namespace pellix
