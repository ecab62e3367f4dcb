// The stand-in parent's command line: the player program, the registration name, the clip and
// the metadata to send with it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace pellix {

struct ParentOptions {
    QString playerPath;
    QString registrationName = QStringLiteral("Pellix2 Player");
    QString clip;
    QVariantMap metadata;
    bool sendMetadata = true;
    // For a card folder: list its clips instead of playing, or play the one named.
    bool listClips = false;
    QString clipName;

    // --player PATH, --name NAME, --lut PATH, --sizing actualSize|halfSize|fitToScreen,
    // --time-display N, --loop, --start-timecode HH:MM:SS:FF, --drop-frame yes|no,
    // --meta KEY=[TYPE:]VALUE (TYPE one of s, b, i, d, size (WxH), as (comma-separated)),
    // --no-metadata, --list, --clip NAME, then the clip or card folder. Sets `error` and returns nothing on a bad command line.
    static std::optional<ParentOptions> parse(const QStringList& arguments, QString& error);
    static QString usage();
    // A value in the --meta form.
    static std::optional<QVariant> typedValue(const QString& text, QString& error);
};

} // namespace pellix
