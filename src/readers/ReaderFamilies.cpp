/*
 * Builds the family table once and answers lookups in it by identity or by utility name. Rows hold
 * plain function pointers, so building the table creates no pipeline; one is made when
 * filePipelineOf calls the pointer. Each lookup scans the rows from the top and hands out a
 * reference or pointer into the one shared table, which is not changed after it is built.
 */
#include "readers/ReaderFamilies.h"

#include "readers/arri/ARRFrameFolderFamily.h"
#include "readers/dng/ADBFrameFolderFamily.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/platform/AVPAppleAssetFileIOPipeline.h"
#include "readers/red/REDAssetIOPipeline.h"

#include <algorithm>
#include <cstdlib>

namespace pellix {

namespace {

// Gives every pipeline class a creator of the same signature, whose address can stand in a table
// row.
template <class Pipeline>
std::shared_ptr<AVMAssetFileIOPipeline> make()
{
    return std::make_shared<Pipeline>();
}

// The rows keep the addresses of these two objects, so they need static storage; a copy local to
// makeTable would leave the routes dangling.
const ARRFrameFolderFamily kArriRawFolders;
const ADBFrameFolderFamily kCinemaDNGFolders;

using Route = ReaderFamilyRoute;

std::vector<ReaderFamily> makeTable()
{
    // Rows follow the rank of their first probe: 10, 20, 40, 50, 200, 210. Row order alone does
    // not give the full discovery order, because the image sequence's second probe, DPX at 30, is
    // asked before RED at 40. The last two ranks are offsets from kCardDiscoveryRank, which keeps
    // both general engines behind the card utilities at 100. Fields a route leaves out keep their
    // defaults from ReaderFamilyRoute, such as correctsColors = true for the image sequence.
    return {
            {ReaderFamilyID::arriRaw,
             "ARRIRAW",
             true,
             false,
             {{ReaderFamilyRecogniser::kARRIRaw, 10}},
             {},
             nullptr,
             {.kind = Route::Kind::frameFolder,
              .pictureSize = Route::PictureSize::firstPicture,
              .correctsColors = false,
              .frameFolder = &kArriRawFolders}},
            {ReaderFamilyID::cinemaDNG,
             "CinemaDNG",
             true,
             false,
             {{ReaderFamilyRecogniser::kCinemaDNG, 20}},
             {},
             nullptr,
             {.kind = Route::Kind::frameFolder,
              .pictureSize = Route::PictureSize::firstPicture,
              .correctsColors = false,
              .frameFolder = &kCinemaDNGFolders}},
            {ReaderFamilyID::red,
             "RED",
             false,
             false,
             {{ReaderFamilyRecogniser::kRED, 40}},
             {ReaderFamilyRecogniser::kREDOne},
             &make<REDAssetIOPipeline>,
             {.kind = Route::Kind::file,
              .pictureSize = Route::PictureSize::facts,
              .correctsColors = false,
              .playsExternalAudio = false,
              .noPictureReason = "no RED decoder opens it"}},
            {ReaderFamilyID::imageSequence,
             "image sequence",
             true,
             false,
             {{ReaderFamilyRecogniser::kImageSequence, 50}, {ReaderFamilyRecogniser::kDPX, 30}},
             {},
             nullptr,
             {.kind = Route::Kind::imageVolume, .pictureSize = Route::PictureSize::firstPicture}},
            // The platform decodes the QuickTime/ISO family; beneath the platform player, the multimedia
            // reader opens its files.
            {ReaderFamilyID::platform,
             "platform",
             false,
             true,
             {{ReaderFamilyRecogniser::kPlatform, kCardDiscoveryRank + 100}},
             {},
             &make<FFMAssetFileIOPipeline>,
             {.kind = Route::Kind::platformReader,
              .pictureSize = Route::PictureSize::facts,
              .needsColorTransformer = true,
              .readerPipeline = &make<AVPAppleAssetFileIOPipeline>}},
            {ReaderFamilyID::ffmpeg,
             "FFmpeg",
             false,
             true,
             {{ReaderFamilyRecogniser::kFFmpeg, kCardDiscoveryRank + 110}},
             {},
             &make<FFMAssetFileIOPipeline>,
             {.kind = Route::Kind::file,
              .pictureSize = Route::PictureSize::rotatedFacts,
              .offersQuickTimeToPlatformPlayer = true}},
    };
}

} // namespace

bool ReaderFamily::recognisedBy(const std::string& utilityName) const
{
    // Names are compared by content with exact case. "RED ONE" matches the RED row through
    // alsoPlays although it has no rank there, so a match does not imply a place in discovery.
    return std::any_of(probes.begin(), probes.end(),
                       [&](const ReaderFamilyProbe& probe) { return utilityName == probe.utilityName; }) ||
           std::any_of(alsoPlays.begin(), alsoPlays.end(),
                       [&](const char* name) { return utilityName == name; });
}

const std::vector<ReaderFamily>& ReaderFamilies::all()
{
    // Allocated once and never freed, so references into the table stay valid even while other
    // static objects are destroyed at exit. Initialisation of a local static is thread-safe.
    static const auto* table = new std::vector<ReaderFamily>(makeTable());
    return *table;
}

const ReaderFamily& ReaderFamilies::of(ReaderFamilyID id)
{
    for (const ReaderFamily& family : all()) {
        if (family.id == id) {
            return family;
        }
    }
    // There is no row to refer to here, so an identity added to the enum without a table row stops
    // the process on its first lookup.
    std::abort(); // every identity has its row
}

const ReaderFamily* ReaderFamilies::recognisedBy(const std::string& utilityName)
{
    // The first matching row wins, so a utility name listed under two families would go to the
    // upper one.
    for (const ReaderFamily& family : all()) {
        if (family.recognisedBy(utilityName)) {
            return &family;
        }
    }
    return nullptr;
}

std::shared_ptr<AVMAssetFileIOPipeline> ReaderFamilies::filePipelineOf(ReaderFamilyID id)
{
    const ReaderFamily& family = of(id);
    // Each call makes a separate pipeline. Image-volume and frame-folder rows have a null creator,
    // which must be tested before the call.
    return family.filePipeline ? family.filePipeline() : nullptr;
}

} // namespace pellix
