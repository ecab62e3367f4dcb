// pellix-parent [options] CLIP: plays a clip in the player the way the parent application does.
#include "ParentCardFolder.h"
#include "ParentOptions.h"
#include "PellixParent.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace pellix {

// What recognition found goes under the command line's own values.
void addRecognised(ParentOptions& options, const ParentClip& clip)
{
    for (auto it = clip.metadata.begin(); it != clip.metadata.end(); ++it) {
        if (!options.metadata.contains(it.key()))
            options.metadata.insert(it.key(), it.value());
    }
}

// Plays a clip of the card folder: the one chosen, with what recognition found.
bool chooseCardClip(ParentOptions& options)
{
    QString error;
    const auto clip = ParentCardFolder::choose(options.clip, options.clipName, error);
    if (!clip) {
        std::fprintf(stderr, "pellix-parent: %s\n", qPrintable(error));
        return false;
    }
    options.clip = clip->path;
    if (!options.sendMetadata)
        return true;
    options.metadata.insert(QStringLiteral("Media File"), clip->path);
    addRecognised(options, *clip);
    return true;
}

// A single clip file is sent with what recognition found, as a parent does; a file no format
// utility takes goes with the command line's values only.
void recogniseClipFile(ParentOptions& options)
{
    if (!options.sendMetadata)
        return;
    if (const auto clip = ParentCardFolder::recognise(options.clip))
        addRecognised(options, *clip);
}

} // namespace pellix

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--help"))) {
        std::printf("%s", qPrintable(pellix::ParentOptions::usage()));
        return 0;
    }
    QString error;
    auto options = pellix::ParentOptions::parse(QCoreApplication::arguments(), error);
    if (!options) {
        std::fprintf(stderr, "pellix-parent: %s\n%s", qPrintable(error),
                     qPrintable(pellix::ParentOptions::usage()));
        return 2;
    }
    if (options->listClips) {
        const QStringList clips = pellix::ParentCardFolder::listing(options->clip);
        for (const QString& line : clips)
            std::printf("%s\n", qPrintable(line));
        return clips.isEmpty() ? 1 : 0;
    }
    if (QFileInfo(options->clip).isDir()) {
        if (!pellix::chooseCardClip(*options))
            return 1;
    } else {
        pellix::recogniseClipFile(*options);
    }
    if (options->playerPath.isEmpty())
        options->playerPath = QDir(QCoreApplication::applicationDirPath())
                                      .absoluteFilePath(QStringLiteral("../../src/app/pellix2-player"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "pellix-parent: no session bus\n");
        return 1;
    }
    pellix::PellixParent parent(*options, bus);
    QObject::connect(&parent, &pellix::PellixParent::finished, &application, &QCoreApplication::exit);
    if (!parent.start())
        return 1;
    return QCoreApplication::exec();
}
