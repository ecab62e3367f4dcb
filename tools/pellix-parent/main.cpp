// pellix-parent [options] CLIP: plays a clip in the player the way the parent application does.
#include "ParentOptions.h"
#include "PellixParent.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>

#include <cstdio>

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
