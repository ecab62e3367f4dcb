/*
 * Turns a card folder or a single clip file into a path and a metadata map ready for D-Bus. The
 * listing and the choice both start from a scan of the folder, and the choice then asks the clip's
 * own format utility for its metadata. A single file goes through the clip recognizer instead,
 * whose callback is turned into a blocking call. On both ways the values are gathered in a
 * Dictionary and converted in the last step.
 */
#include "ParentCardFolder.h"

#include "app/PXPClipRecognizer.h"
#include "app/PXPDBusValues.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFFolderClips.h"
#include "formats/HDFNodeType.h"

#include <QDir>

#include <algorithm>
#include <future>
#include <memory>

namespace pellix {

namespace {

// For the folder "/card", the clip "/card/CLIP/a.mxf" becomes "CLIP/a.mxf".
QString relativeName(const QString& folder, const HDFURL& clip)
{
    return QDir(folder).relativeFilePath(QString::fromStdString(clip.string()));
}

void addAudioFiles(Dictionary& metadata, const std::vector<std::filesystem::path>& audioFiles)
{
    List files;
    for (const auto& file : audioFiles)
        files.emplace_back(file.string());
    // Without audio files the key is left out, so a receiver never sees an empty list.
    if (!files.empty())
        metadata.set("audioURLs", std::move(files));
}

QVariantMap discoveredMetadata(const HDFFolderClips::Clip& clip)
{
    if (!clip.utility)
        return {}; // unreadable: the player finds out for itself and says so
    Dictionary metadata = clip.utility->metadataDictionaryForFileAtURL(clip.url);
    metadata.set("Format Utility", clip.utility->name());
    // A folder of frames is decoded by the utility that found it.
    if (clip.nodeType == kHDFNodeTypeImageSequence)
        metadata.set("Decoder Utility", clip.utility->name());
    // The cast gives null for a utility that does not handle separate audio files, and the step is
    // then skipped.
    if (const auto* audio = dynamic_cast<const HDFExternalAudioUtility*>(clip.utility.get()))
        addAudioFiles(metadata, audio->associatedExternalAudioURLsForVideoFileAtURL(clip.url));
    return PXPDBusValues::toBus(metadata);
}

// The clip named, or with no name the first that can be played; when none can, the first
// listed, so that the player says it cannot play it.
const HDFFolderClips::Clip* chosenClip(const QString& folder, const std::vector<HDFFolderClips::Clip>& clips,
                                       const QString& named)
{
    // The pointer returned refers into the caller's vector, which must live as long as the pointer
    // is used.
    if (named.isEmpty()) {
        const auto playable = std::find_if(clips.begin(), clips.end(),
                                           [](const HDFFolderClips::Clip& clip) { return !clip.unreadable; });
        return playable != clips.end() ? &*playable : clips.empty() ? nullptr : &clips.front();
    }
    // Clips are tried in listed order, each by relative path and then by file name. If two
    // subfolders hold a file of the same name, the bare name picks the first listed, and the
    // relative path reaches the other.
    for (const auto& clip : clips) {
        const QString relative = relativeName(folder, clip.url);
        const QString name = QString::fromStdString(clip.url.filename().string());
        if (relative.compare(named, Qt::CaseInsensitive) == 0 ||
            name.compare(named, Qt::CaseInsensitive) == 0)
            return &clip;
    }
    return nullptr;
}

} // namespace

QStringList ParentCardFolder::listing(const QString& folder)
{
    QStringList lines;
    // The utility is read only for clips not marked unreadable, so such clips must have one.
    for (const auto& clip : HDFFolderClips::clipsInFolder(folder.toStdString()))
        lines << relativeName(folder, clip.url) + QLatin1Char('\t') +
                         (clip.unreadable ? QStringLiteral("unreadable")
                                          : QString::fromStdString(clip.utility->name()));
    return lines;
}

std::optional<ParentClip> ParentCardFolder::choose(const QString& folder, const QString& named,
                                                   QString& error)
{
    const auto clips = HDFFolderClips::clipsInFolder(folder.toStdString());
    if (const auto* clip = chosenClip(folder, clips, named))
        return ParentClip{QString::fromStdString(clip->url.string()), discoveredMetadata(*clip)};
    // With clips present and no name given a clip is always chosen, so the second message always
    // has a name to show.
    error = clips.empty() ? QStringLiteral("no clip found in %1").arg(folder)
                          : QStringLiteral("no clip named %1 in %2").arg(named, folder);
    return std::nullopt;
}

std::optional<ParentClip> ParentCardFolder::recognise(const QString& file)
{
    // A promise can only be moved; sharing it lets the callback be copied and keeps the promise
    // alive until the callback has run.
    auto found = std::make_shared<std::promise<PXPClipRecognition>>();
    auto recognition = found->get_future();
    PXPClipRecognizer::recognise(file.toStdString(), {},
                                 [found](PXPClipRecognition clip) { found->set_value(std::move(clip)); });
    // Waits without a time limit. The callback must therefore come during the call above or on
    // another thread; one queued for this thread would never run.
    PXPClipRecognition clip = recognition.get();
    if (!clip.formatUtility)
        return std::nullopt;
    Dictionary metadata = std::move(clip.metadata);
    metadata.set("Format Utility", clip.formatUtility->name());
    if (clip.coreUtility)
        metadata.set("Decoder Utility", clip.coreUtility->name());
    addAudioFiles(metadata, clip.audioFiles);
    return ParentClip{file, PXPDBusValues::toBus(metadata)};
}

} // namespace pellix
