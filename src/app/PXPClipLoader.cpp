/*
 * Takes load requests through checks, an optional LUT, optional recognition and the making of a
 * player. Slow work runs on other queues and comes back through the main queue, where a load
 * number decides whether the result still counts. Path requests and opened items share loadNumber_
 * and end in loadPlayersForPlaybackItems; URL requests have their own number and hold and end in
 * the media players' hooks. The loader must be owned by a shared_ptr, since the queued steps find
 * it again through weak_from_this.
 */
#include "app/PXPClipLoader.h"

#include "app/PXPClipRecognizer.h"
#include "base/AllocatorArenas.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/RegularFile.h"
#include "color/CCFColorTransformer.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/HDFMetadataKeys.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <utility>

namespace pellix {

namespace {

// Keys only a recognition of the clip produces: a request with none of them brought no clip facts.
constexpr const char* kClipFactKeys[] = {kHDFMediaFormatUtility,
                                         kHDFMediaMetadataMediaFormat,
                                         kHDFMediaMetadataManufacturer,
                                         kHDFMediaMetadataFrameRate,
                                         kHDFMediaMetadataDuration,
                                         kHDFMediaMetadataDimensions,
                                         kHDFMediaMetadataTotalFrames,
                                         kHDFMediaMetadataTextualStartTimecode,
                                         kHDFMediaMetadataAdditionalMetadata};

// A null family, meaning that no reader was picked, counts as no file route.
bool isFileRoute(const ReaderFamily* family)
{
    return family && !family->readsFolders;
}

ErrorStatus audioPathRefusal(const std::string& audio)
{
    return {ErrorStatus::Outcome::invalidArgument,
            fmt::format("the audio file path {} is neither absolute nor a file:// URI", audio)};
}

// The LUT's transformer, read here (never on the main thread); null when the file yields none.
std::shared_ptr<CCFColorTransformer> transformerFromLUT(const std::filesystem::path& lut)
{
    // The callback writes to this local by reference and the result is read right after the call,
    // so this relies on the builder calling back before it returns.
    std::shared_ptr<CCFColorTransformer> built;
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            lut,
            [&built](std::shared_ptr<CCFColorTransformer> transformer) { built = std::move(transformer); });
    if (!built)
        logf("LUT file {} yields no colour transformer; the clip plays uncorrected", lut.string());
    return built;
}

} // namespace

// What the background steps of one load produce. Both fields are written before finish posts to
// the main queue and read only after that, so they need no lock.
struct PXPClipLoader::Pending {
    std::shared_ptr<CCFColorTransformer> transformer;
    std::optional<PXPClipRecognition> recognition;
};

PXPClipLoader::PXPClipLoader(Outcome outcome) : outcome_(std::move(outcome)) {}

std::optional<std::filesystem::path> PXPClipLoader::clipPathOfRequest(const std::string& path)
{
    if (auto fromURI = pathFromFileURI(path))
        return fromURI;
    std::filesystem::path clip = path;
    if (clip.is_absolute())
        return clip;
    return std::nullopt;
}

std::optional<std::string> PXPClipLoader::unacceptedAudioPath(const List& audioFiles)
{
    for (const Value& entry : audioFiles) {
        const std::string text = entry.stringValue();
        if (!text.empty() && !clipPathOfRequest(text))
            return text;
    }
    return std::nullopt;
}

// One fact key is enough to skip recognition, whatever its value; an empty dictionary lacks them
// all and gives true.
bool PXPClipLoader::lacksClipMetadata(const Dictionary& metadata)
{
    for (const char* key : kClipFactKeys)
        if (metadata.contains(key))
            return false;
    return true;
}

void PXPClipLoader::holdClip(const std::filesystem::path& clip)
{
    heldClip_ = HeldFiles::hold(clip);
    RegularFile::countOpensOf(clip);
}

// Reports at once, inside the caller's own call, with a null player and an item that carries only
// the path. The composition player in place is left alone.
void PXPClipLoader::refuse(const std::filesystem::path& clip, ErrorStatus status)
{
    logf("could not play {}: {}", clip.string(), status.description());
    PXPPlaybackItem item;
    item.videoURL = clip;
    outcome_(nullptr, item, status);
}

void PXPClipLoader::loadVideoFileAtPathWithMetaData(const std::string& path, const Dictionary& metadata)
{
    if (path.empty()) {
        logf("load request without a path ignored");
        return;
    }
    // The number is taken before the checks, so even a request that is then refused supersedes an
    // earlier one. If load 1 is still being recognised when request 2 is refused, load 1 later
    // finds 1 != 2 and stops. An empty path takes no number and disturbs nothing.
    const uint64_t load = ++loadNumber_;
    const auto clip = clipPathOfRequest(path);
    if (!clip)
        return refuse(path, {ErrorStatus::Outcome::invalidArgument,
                             "the path is neither absolute nor a file:// URI"});
    if (ErrorStatus status = RegularFile::check(*clip, true); !status)
        return refuse(*clip, std::move(status));
    // Entries that name no acceptable path are refused here, before the loop below touches the
    // file system for the others.
    if (const List* audioFiles = metadata.list(kPXPAudioURLsKey))
        if (const auto audio = unacceptedAudioPath(*audioFiles))
            return refuse(*clip, audioPathRefusal(*audio));
    for (const Value& audio : PXPPlaybackItem::audioFilePaths(metadata.find(kPXPAudioURLsKey))) {
        // A missing audio file is skipped by the engine; a special one is never opened.
        ErrorStatus status = RegularFile::check(*audio.path(), false);
        if (!status && std::filesystem::exists(*audio.path()))
            return refuse(*clip, std::move(status));
    }
    holdClip(*clip);
    auto pending = std::make_shared<Pending>();
    const auto lut = PXPPlaybackItem::lutFileIn(&metadata);
    const bool recognise = lacksClipMetadata(metadata);
    // With nothing to prepare, the load goes on within this call, so the outcome of a refusal may
    // arrive before the method returns.
    if (!lut && !recognise)
        return continueLoad(load, *clip, metadata, pending);
    // Only a weak reference travels with the queued work: a loader destroyed meanwhile is not kept
    // alive, and its load simply ends.
    std::weak_ptr<PXPClipLoader> weakSelf = weak_from_this();
    const auto finish = [weakSelf, load, clip = *clip, metadata, pending] {
        MainQueue::async([weakSelf, load, clip, metadata, pending] {
            if (auto self = weakSelf.lock())
                self->continueLoad(load, clip, metadata, pending);
        });
    };
    // The LUT comes first and recognition second, and finish runs after whichever was needed last,
    // so continueLoad finds both results in pending.
    GlobalQueue::shared().async([lut, recognise, clip = *clip, metadata, pending, finish] {
        if (lut)
            pending->transformer = transformerFromLUT(*lut);
        if (!recognise)
            return finish();
        PXPClipRecognizer::recognise(clip, metadata, [pending, finish](PXPClipRecognition found) {
            pending->recognition = std::move(found);
            finish();
        });
    });
}

void PXPClipLoader::continueLoad(uint64_t load, const std::filesystem::path& clip, const Dictionary& metadata,
                                 std::shared_ptr<Pending> pending)
{
    // Compared on the main thread, where the number is also raised, so no newer request can slip
    // in between this test and the making of the player.
    if (load != loadNumber_) {
        logf("load of {} superseded by a later request", clip.string());
        return;
    }
    const HDFUtilityList utilities =
            HDFFormatAggregate::sharedInstance()->orderedUtilitiesByFormatDiscoverySpeed();
    // Null pointers stand for "no metadata sent" and "not recognised", which keeps both apart from
    // an empty result.
    PXPPlaybackItem item =
            PXPPlaybackItem::fromRequest(clip, metadata.empty() ? nullptr : &metadata, utilities,
                                         pending->recognition ? &*pending->recognition : nullptr);
    // Null when the request named no LUT or the LUT could not be used; the clip is loaded either
    // way.
    item.colorTransformer = std::move(pending->transformer);
    loadPlayersForPlaybackItems(item);
}

bool PXPClipLoader::loadRegistryEntry(const Dictionary& registry, const std::string& key)
{
    const Dictionary* entry = registry.dictionary(key);
    const auto path = entry ? entry->string(kAVMPlaybackFilePathKey) : std::nullopt;
    if (!path) {
        logf("registry entry \"{}\" names no clip; nothing loaded", key);
        return false;
    }
    loadVideoFileAtPathWithMetaData(*path, *entry);
    // True means only that the entry was handed on; a refusal of its clip is reported through
    // outcome_.
    return true;
}

void PXPClipLoader::loadVideoFileAtURL(const std::string& url, const List& audioFiles,
                                       const Dictionary& metadata)
{
    const auto clip = clipPathOfRequest(url);
    ErrorStatus status = clip ? RegularFile::check(*clip, true)
                              : ErrorStatus(ErrorStatus::Outcome::invalidArgument, "not an absolute path");
    if (!status)
        return refuse(url, std::move(status));
    if (const auto relative = unacceptedAudioPath(audioFiles))
        return refuse(url, audioPathRefusal(*relative));
    std::vector<std::filesystem::path> audio;
    for (const Value& file : audioFiles) {
        const std::string text = file.stringValue();
        const auto path = text.empty() ? std::nullopt : clipPathOfRequest(text);
        // Only entries with empty text get here, as unacceptedAudioPath has already refused other
        // unusable ones.
        if (!path)
            continue;
        // Nothing is opened that could hang the load (a FIFO, a device).
        if (ErrorStatus refused = RegularFile::check(*path, false); !refused)
            return refuse(*path, std::move(refused));
        audio.push_back(*path);
    }
    // Unlike loadNumber_ above, this number is raised after the checks: a refused request leaves
    // an earlier one that is still being recognised in force.
    const uint64_t load = ++mediaLoadNumber_;
    heldMediaClip_ = HeldFiles::hold(*clip);
    // Told before recognition starts, so accepted comes ahead of load for the same request.
    if (mediaPlayers_.accepted)
        mediaPlayers_.accepted();
    std::weak_ptr<PXPClipLoader> weakSelf = weak_from_this();
    PXPClipRecognizer::recognise(
            *clip, metadata, [weakSelf, load, clip = *clip, audio](PXPClipRecognition found) {
                MainQueue::async([weakSelf, load, clip, audio, found = std::move(found)] {
                    auto self = weakSelf.lock();
                    // A superseded result must leave before the reset below, because
                    // heldMediaClip_ by then belongs to the later request.
                    if (!self || load != self->mediaLoadNumber_)
                        return;
                    self->heldMediaClip_.reset();
                    if (self->mediaPlayers_.load)
                        self->mediaPlayers_.load(
                                PXPPlaybackItem::fromMediaPlayersRequest(clip, audio, found));
                });
            });
}

void PXPClipLoader::openChosenVideoItem(const std::filesystem::path& url)
{
    // Shares its counter with the path requests, so whichever of the two kinds came last wins.
    const uint64_t load = ++loadNumber_;
    if (ErrorStatus status = RegularFile::check(url, true); !status)
        return refuse(url, std::move(status));
    holdClip(url);
    std::weak_ptr<PXPClipLoader> weakSelf = weak_from_this();
    PXPClipRecognizer::recognise(url, Dictionary(), [weakSelf, load, url](PXPClipRecognition found) {
        MainQueue::async([weakSelf, load, url, found = std::move(found)] {
            auto self = weakSelf.lock();
            if (self && load == self->loadNumber_)
                self->loadPlayersForPlaybackItems(PXPPlaybackItem::fromOpenPanel(url, found));
        });
    });
}

void PXPClipLoader::loadPlayersForPlaybackItems(const PXPPlaybackItem& item)
{
    item_ = item;
    decodeOptions_ = item.options();
    const ReaderFamily* family = item.route();
    lastRoute_ = PXPPlayerChoice::routeNumber(family);
    // A second check, with folders-only routes and a missing route left out, because time may have
    // passed since the request was checked. No configuration follows a refusal here, so the hold
    // on the clip has to be dropped by hand.
    if (isFileRoute(family))
        if (ErrorStatus status = RegularFile::check(item.videoURL, false); !status) {
            heldClip_.reset();
            return refuse(item.videoURL, std::move(status));
        }
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    if (!player)
        return;
    // The player before goes once the new one's configuration has begun, so that handing its
    // memory back waits until that configuration is over.
    heapReturnsHeld_ = holdHeapReturns();
    // The member must name the new player before configure runs, since the completions compare
    // themselves with it. From here on, late reports of the previous player are ignored.
    const auto previous = std::exchange(compositionPlayer_, player);
    // Its clip stops now, not when the window takes the new one: its sound ends with the request
    // and its readers fill no buffers beside the new clip's (a reload's peak memory held both,
    // and their decoding slowed the new first picture). Its picture stays until the new one
    // replaces it.
    if (previous)
        previous->standDown();
    // These settings go in ahead of configure, which starts the work that depends on the options.
    player->setUseGPU(item.gpuAcceleration);
    player->forcePause();
    player->setExternalConfigurationOptions(decodeOptions_);
    configure(player, item, decodeOptions_);
}

} // namespace pellix
