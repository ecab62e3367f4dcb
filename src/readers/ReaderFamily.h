// One reader family as the rest of the system meets it, as a row of the family table
// (ReaderFamilies): its identity, the format utilities that recognise its clips and where they
// stand in discovery order, the file pipeline that opens its clips, and the route the engine plays
// them by. Nothing here names a family's own classes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pellix {

class AVMAssetFileIOPipeline;
class AVMFrameFolderFamily;

// The numbers are those the application's test probe reports as a load's route; 3 stands for a
// frame folder no family reads.
enum class ReaderFamilyID {
    arriRaw = 0,
    cinemaDNG = 1,
    imageSequence = 2,
    red = 4,
    platform = 5,
    ffmpeg = 6,
};

// The names of the format utilities that recognise the families' clips, spelled here once: the
// family table's probes and the utilities' own identities (formats) both take them from here.
namespace ReaderFamilyRecogniser {
inline constexpr char kARRIRaw[] = "ARRI Alexa Raw";
inline constexpr char kCinemaDNG[] = "Adobe CinemaDNG";
inline constexpr char kRED[] = "RED";
inline constexpr char kREDOne[] = "RED ONE";
inline constexpr char kImageSequence[] = "Raw Image Sequence";
inline constexpr char kDPX[] = "DPX";
inline constexpr char kPlatform[] = "Apple";
inline constexpr char kFFmpeg[] = "FFmpeg Utility";
} // namespace ReaderFamilyRecogniser

// A format utility (by its name) that recognises the family's clips, and its place in discovery
// order: lower ranks are asked first; the card utilities stand at kCardDiscoveryRank.
struct ReaderFamilyProbe {
    const char* utilityName;
    int discoveryRank;
};

inline constexpr int kCardDiscoveryRank = 100;

// How the engine plays the family's clips.
struct ReaderFamilyRoute {
    enum class Kind {
        // The family's file pipeline reads the clip; a frame player plays its first video track.
        file,
        // The family's frame-folder code opens the folder's volume.
        frameFolder,
        // The application hands the engine the picture sequence's image volume.
        imageVolume,
        // The engine's platform player reads the clip through its asset reader, at half size.
        platformReader,
    };
    // The size the frame player shows: the reader's facts turned by the stream's rotation (an
    // unopened stream plays nothing), the reader's facts as they stand, or the first picture.
    enum class PictureSize { rotatedFacts, facts, firstPicture };

    Kind kind = Kind::file;
    PictureSize pictureSize = PictureSize::rotatedFacts;
    // The route serves only loads with a colour transformer.
    bool needsColorTransformer = false;
    // The pictures are corrected with a load's colour transformer; raw frames are not (their
    // readers keep the transformer and the clip plays uncorrected).
    bool correctsColors = true;
    // Without a transformer, a QuickTime file is offered to the platform media player first.
    bool offersQuickTimeToPlatformPlayer = false;
    // The load's external audio files play beside the clip.
    bool playsExternalAudio = true;
    // When set, a clip the pipeline reads no picture from fails with this reason.
    const char* noPictureReason = nullptr;
    // The frame-folder code of a frameFolder route.
    const AVMFrameFolderFamily* frameFolder = nullptr;
    // The file pipeline a platformReader route reads the clip with.
    std::shared_ptr<AVMAssetFileIOPipeline> (*readerPipeline)() = nullptr;
};

struct ReaderFamily {
    ReaderFamilyID id;
    const char* name;
    // The family's clips are folders of frames rather than files.
    bool readsFolders = false;
    // A general playback engine (tried after the card utilities), not a camera format.
    bool isPlaybackEngine = false;
    // The first is the family's own recogniser; a family may have more (DPX folders are picture
    // sequences too).
    std::vector<ReaderFamilyProbe> probes;
    // Other utilities whose clips the family plays though they take no part in discovery.
    std::vector<const char*> alsoPlays;
    // The file pipeline of a file route; null for folder families, whose volume brings its own.
    std::shared_ptr<AVMAssetFileIOPipeline> (*filePipeline)() = nullptr;
    ReaderFamilyRoute route;

    // The family knows the utility of this name.
    bool recognisedBy(const std::string& utilityName) const;
};

} // namespace pellix
