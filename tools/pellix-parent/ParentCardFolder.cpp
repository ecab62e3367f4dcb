#include "ParentCardFolder.h"

#include "app/PXPDBusValues.h"
#include "formats/HDFExternalAudioUtility.h"
#include "formats/HDFFolderClips.h"

#include <QDir>

namespace pellix {

namespace {

QString relativeName(const QString& folder, const HDFURL& clip)
{
    return QDir(folder).relativeFilePath(QString::fromStdString(clip.string()));
}

QVariantMap discoveredMetadata(const HDFFolderClips::Clip& clip)
{
    Dictionary metadata = clip.utility->metadataDictionaryForFileAtURL(clip.url);
    metadata.set("Format Utility", clip.utility->name());
    if (const auto* audio = dynamic_cast<const HDFExternalAudioUtility*>(clip.utility.get())) {
        List files;
        for (const auto& file : audio->associatedExternalAudioURLsForVideoFileAtURL(clip.url))
            files.emplace_back(file.string());
        if (!files.empty())
            metadata.set("audioURLs", std::move(files));
    }
    return PXPDBusValues::toBus(metadata);
}

} // namespace

QStringList ParentCardFolder::listing(const QString& folder)
{
    QStringList lines;
    for (const auto& clip : HDFFolderClips::clipsInFolder(folder.toStdString()))
        lines << relativeName(folder, clip.url) + QLatin1Char('\t') +
                         QString::fromStdString(clip.utility->name());
    return lines;
}

std::optional<ParentClip> ParentCardFolder::choose(const QString& folder, const QString& named,
                                                   QString& error)
{
    const auto clips = HDFFolderClips::clipsInFolder(folder.toStdString());
    for (const auto& clip : clips) {
        const QString relative = relativeName(folder, clip.url);
        const QString name = QString::fromStdString(clip.url.filename().string());
        if (named.isEmpty() || relative.compare(named, Qt::CaseInsensitive) == 0 ||
            name.compare(named, Qt::CaseInsensitive) == 0)
            return ParentClip{QString::fromStdString(clip.url.string()), discoveredMetadata(clip)};
    }
    error = clips.empty() ? QStringLiteral("no clip found in %1").arg(folder)
                          : QStringLiteral("no clip named %1 in %2").arg(named, folder);
    return std::nullopt;
}

} // namespace pellix
