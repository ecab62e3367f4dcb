// A folder given to the stand-in parent, as a camera card: the clips the format aggregate finds
// in it, and the one to play with the metadata its format utility discovers, as a parent sends it.
// A single clip file is recognised the same way.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace pellix {

struct ParentClip {
    QString path;
    QVariantMap metadata;
};

class ParentCardFolder {
public:
    // One line per clip: its path relative to the folder and the name of its format utility, or
    // "unreadable" for a clip file that cannot be read.
    static QStringList listing(const QString& folder);
    // The first clip that can be played (the first listed when none can), or the one whose path
    // relative to the folder or whose file name is named (any case), with "Format Utility", the
    // utility's clip metadata and, for clips that keep their audio in separate files,
    // "audioURLs"; an unreadable clip comes without metadata. Sets error when there is no such
    // clip.
    static std::optional<ParentClip> choose(const QString& folder, const QString& named, QString& error);
    // The clip file as the player's open panel recognises it through the format aggregate: its
    // metadata with "Format Utility", "Decoder Utility" and, for clips that keep their audio in
    // separate files, "audioURLs". Nothing when no format utility takes the file.
    static std::optional<ParentClip> recognise(const QString& file);
};

} // namespace pellix
