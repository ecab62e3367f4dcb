/*
 * Builds a PXPPlaybackItem from one of three sources and writes it out as an option dictionary.
 * fromRequest weighs what the metadata says against what recognition found, fromOpenPanel fills in
 * fixed options, and fromMediaPlayersRequest takes most values as recognised. Optional fields
 * carry the difference between a choice not sent and a choice of zero or false, and options keeps
 * it by leaving absent ones out. route reads the finished item, including the colour transformer,
 * which none of the three builders sets.
 */
#include "app/PXPPlaybackItem.h"

#include "app/PXPPlayerChoice.h"
#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/io/AVMOptionKeys.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace pellix {

namespace {

constexpr int64_t kOpenPanelSecondsToBuffer = 3;
constexpr double kOpenPanelScaleFactor = 0.125;

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The characters are taken as unsigned since std::tolower is undefined for negative values.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The parent's typed choices, each read as the engine reads it.
void readChoices(PXPPlaybackItem& item, const Dictionary& sent)
{
    // Tested for presence first, so that a missing key leaves the field empty instead of storing a
    // default number.
    if (sent.contains(kAVMScaleFactorKey))
        item.scaleFactor = sent.doubleValue(kAVMScaleFactorKey);
    // Already optional, so no presence test is needed.
    item.playbackSizing = sent.string(kAVMPlaybackSizingKey);
    if (sent.contains(kAVMTimeDisplayTypeKey))
        item.timeDisplay = sent.unsignedIntegerValue(kAVMTimeDisplayTypeKey);
    if (sent.contains(kAVMLoopPlaybackKey))
        item.loopPlayback = sent.boolValue(kAVMLoopPlaybackKey);
}

List pathList(const std::vector<std::filesystem::path>& paths)
{
    List list;
    for (const auto& path : paths)
        list.emplace_back(path);
    return list;
}

} // namespace

std::optional<std::filesystem::path> PXPPlaybackItem::lutFileIn(const Dictionary* metadata)
{
    const auto lut = metadata ? metadata->path(kAVMColorTransformerKey) : std::nullopt;
    if (!lut) {
        // Only absolute paths and file URIs name a LUT (as they name clips); anything else is said.
        const auto text = metadata ? metadata->string(kAVMColorTransformerKey) : std::nullopt;
        // A missing or empty entry is the ordinary case of no LUT and is passed over without a log
        // line.
        if (text && !text->empty())
            logf("LUT path \"{}\" is not an absolute path or file URI; playing without it", *text);
        return std::nullopt;
    }
    std::error_code ec;
    // The error_code form does not throw: a missing file, a folder or an unreadable path all end
    // in the log line below.
    if (std::filesystem::is_regular_file(*lut, ec))
        return lut;
    logf("LUT file {} not found; playing without it", lut->string());
    return std::nullopt;
}

HDFUtilityRef PXPPlaybackItem::utilityNamed(const HDFUtilityList& utilities,
                                            const std::optional<std::string>& name)
{
    HDFUtilityRef found;
    if (!name)
        return found;
    // There is no early exit, so a later match replaces an earlier one: with "Raw" and then "RAW"
    // in the list, the name "raw" gives the second.
    for (const auto& utility : utilities)
        if (utility && equalIgnoringCase(utility->name(), *name))
            found = utility;
    return found;
}

List PXPPlaybackItem::audioFilePaths(const Value* audioURLs)
{
    List paths;
    // A null value and a value that is not a list both give an empty result.
    const List* list = audioURLs ? audioURLs->list() : nullptr;
    if (!list)
        return paths;
    for (const Value& entry : *list) {
        // One-entry dictionary: the same reading of paths and file URIs as every option.
        const Dictionary holder{{"path", entry}};
        if (auto path = holder.path("path"); path && !path->empty())
            paths.emplace_back(*path);
        else
            logf("audio file entry is not a file path; skipped");
    }
    return paths;
}

PXPPlaybackItem PXPPlaybackItem::fromRequest(const std::filesystem::path& clip, const Dictionary* metadata,
                                             const HDFUtilityList& utilities,
                                             const PXPClipRecognition* recognition)
{
    PXPPlaybackItem item;
    item.videoURL = clip;
    if (metadata)
        item.metadata = *metadata;
    // The recognised metadata replaces the request's as a whole, since it already contains it.
    // Without recognition the request's own copy stays.
    if (recognition)
        item.metadata = recognition->metadata;
    // A reference into the item, so it sees whichever metadata was chosen above; the metadata must
    // not be replaced after this line.
    const Dictionary& sent = item.metadata;
    // Dereferencing is sound because audioFilePaths puts nothing but paths into its list.
    for (const Value& path : audioFilePaths(sent.find(kPXPAudioURLsKey)))
        item.audioURLs.push_back(*path.path());
    // Recognised audio is a fallback and is not mixed in: one usable path in the request is enough
    // to ignore it. A request whose entries were all skipped counts as having none.
    if (item.audioURLs.empty() && recognition)
        item.audioURLs = recognition->audioFiles;
    // GPU use stays on unless the metadata says otherwise.
    item.gpuAcceleration = sent.boolValue(kAVMUseGPUAccelerationKey, true);
    item.playbackUtility = utilityNamed(utilities, sent.string(kPXPDecoderUtilityNameKey));
    item.mediaUtility = utilityNamed(utilities, sent.string(kPXPFormatUtilityNameKey));
    // This also covers a name that was sent but matched no utility, as both cases leave a null
    // reference. The named utilities must therefore be looked up first.
    if (recognition && !item.playbackUtility)
        item.playbackUtility = recognition->coreUtility;
    if (recognition && !item.mediaUtility)
        item.mediaUtility = recognition->formatUtility;
    // A frame folder whose format alone is known (the core search passes over DPX) still plays.
    item.playbackUtility = PXPPlayerChoice::playbackUtilityFor(item.playbackUtility, item.mediaUtility);
    readChoices(item, sent);
    return item;
}

PXPPlaybackItem PXPPlaybackItem::fromOpenPanel(const std::filesystem::path& url,
                                               const PXPClipRecognition& found)
{
    PXPPlaybackItem item;
    item.videoURL = url;
    item.audioURLs = found.audioFiles;
    // The metadata is passed on, but readChoices is not called, so a scale or sizing inside it
    // does not override the fixed values below. Time display and looping stay absent.
    item.metadata = found.metadata;
    item.mediaUtility = found.formatUtility;
    item.playbackUtility = PXPPlayerChoice::playbackUtilityFor(found.coreUtility, item.mediaUtility);
    item.secondsToBuffer = kOpenPanelSecondsToBuffer;
    item.scaleFactor = kOpenPanelScaleFactor;
    item.gpuAcceleration = false;
    item.playbackSizing = kAVMFitToScreenSizingValue;
    return item;
}

PXPPlaybackItem PXPPlaybackItem::fromMediaPlayersRequest(const std::filesystem::path& clip,
                                                         std::vector<std::filesystem::path> audioFiles,
                                                         const PXPClipRecognition& found)
{
    PXPPlaybackItem item;
    item.videoURL = clip;
    item.audioURLs = std::move(audioFiles);
    item.metadata = found.metadata;
    item.mediaUtility = found.formatUtility;
    // Taken as found, without the playbackUtilityFor step of the other two builders, so it may be
    // null even when the format is known.
    item.playbackUtility = found.coreUtility;
    // The time display is the one choice read from the metadata here; scale, sizing and looping
    // stay absent, and GPU use keeps its default of true.
    if (item.metadata.contains(kAVMTimeDisplayTypeKey))
        item.timeDisplay = item.metadata.unsignedIntegerValue(kAVMTimeDisplayTypeKey);
    return item;
}

Dictionary PXPPlaybackItem::options() const
{
    Dictionary options;
    options.set(kPXPVideoURLKey, videoURL);
    // Written even when there is no external audio, as an empty list.
    options.set(kPXPAudioURLsKey, pathList(audioURLs));
    if (!metadata.empty())
        options.set(kPXPMetadataKey, metadata);
    options.set(kAVMUseGPUAccelerationKey, gpuAcceleration);
    options.set(kAVMConfigureForVideoPlaybackKey, true);
    if (playbackUtility)
        options.set(kPXPPlaybackUtilityKey, playbackUtility);
    if (mediaUtility)
        options.set(kPXPMediaUtilityKey, mediaUtility);
    if (secondsToBuffer)
        options.set(kAVMTotalNumberOfSecondsToBufferKey, *secondsToBuffer);
    // The test is for presence, not for the value: a scale of 0 or a loop choice of false is still
    // written, while an unset one leaves no key.
    if (scaleFactor)
        options.set(kAVMScaleFactorKey, *scaleFactor);
    if (playbackSizing)
        options.set(kAVMPlaybackSizingKey, *playbackSizing);
    if (timeDisplay)
        options.set(kAVMTimeDisplayTypeKey, *timeDisplay);
    if (loopPlayback)
        options.set(kAVMLoopPlaybackKey, *loopPlayback);
    return options;
}

const ReaderFamily* PXPPlaybackItem::route() const
{
    // The answer depends on whether a transformer is set, so ask after colorTransformer has been
    // filled in; before that it is the route for a clip without one.
    return PXPPlayerChoice::readerFamily(playbackUtility.get(), mediaUtility.get(),
                                         colorTransformer != nullptr);
}

} // namespace pellix
