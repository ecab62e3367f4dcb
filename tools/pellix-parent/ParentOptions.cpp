#include "ParentOptions.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QFileInfo>

namespace pellix {

namespace {

QVariant sizeValue(double width, double height)
{
    // Writes the two sides as a D-Bus structure of two doubles, so the value travels as one
    // argument.
    QDBusArgument argument;
    argument.beginStructure();
    argument << width << height;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

} // namespace

QString ParentOptions::usage()
{
    return QStringLiteral(
            "usage: pellix-parent [--player PATH] [--name NAME] [--lut PATH] [--sizing "
            "actualSize|halfSize|fitToScreen]\n"
            "                     [--time-display N] [--loop] [--start-timecode HH:MM:SS:FF] [--drop-frame "
            "yes|no]\n"
            "                     [--meta KEY=[s|b|i|d|size|as:]VALUE]... [--no-metadata] CLIP\n"
            "       pellix-parent [options] [--clip NAME] CARD-FOLDER   plays the card's first clip, or the "
            "one named\n"
            "       pellix-parent --list CARD-FOLDER                    lists the clips found in the "
            "folder\n");
}

std::optional<QVariant> ParentOptions::typedValue(const QString& text, QString& error)
{
    // The text before the first colon is taken as the type: "i:25" becomes the integer 25. An
    // unknown type leaves the text whole, so the timecode "01:00:00:00" needs no prefix. Text that
    // happens to begin like a type can be sent with "s:" in front.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString type = colon > 0 ? text.left(colon) : QString();
    const QString value = colon > 0 ? text.mid(colon + 1) : text;
    bool ok = true;
    // This never fails: apart from "true", "yes" and "1", in lower case, every value means false.
    if (type == QLatin1String("b"))
        return QVariant(value == QLatin1String("true") || value == QLatin1String("yes") ||
                        value == QLatin1String("1"));
    if (type == QLatin1String("i")) {
        const qlonglong n = value.toLongLong(&ok);
        if (ok)
            return QVariant(n);
    } else if (type == QLatin1String("d")) {
        const double d = value.toDouble(&ok);
        if (ok)
            return QVariant(d);
    } else if (type == QLatin1String("size")) {
        const QStringList sides = value.split(QLatin1Char('x'));
        bool okW = false;
        bool okH = false;
        // "1920x1080" splits into two sides. One side, three sides or a side that is not a number
        // end in the error below.
        if (sides.size() == 2) {
            const double w = sides[0].toDouble(&okW);
            const double h = sides[1].toDouble(&okH);
            if (okW && okH)
                return sizeValue(w, h);
        }
        ok = false;
    } else if (type == QLatin1String("as")) {
        // Empty parts are dropped, so "as:a,,b" gives two entries and "as:" an empty list.
        return QVariant(value.split(QLatin1Char(','), Qt::SkipEmptyParts));
    } else if (type == QLatin1String("s")) {
        return QVariant(value);
    } else {
        return QVariant(text);
    }
    // Reached when a number or size could not be read; the other types have already returned.
    error = QStringLiteral("cannot read \"%1\"").arg(text);
    return std::nullopt;
}

std::optional<ParentOptions> ParentOptions::parse(const QStringList& arguments, QString& error)
{
    ParentOptions options;
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Bound to the option itself, so it still names the option after the helper below has
        // moved the index on.
        const QString& a = arguments[i];
        // Moves the loop index past the value it returns. The value is taken as it stands, even if
        // it looks like an option: "--name --loop" sets the name to "--loop".
        auto next = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return std::nullopt;
            }
            return arguments[++i];
        };
        std::optional<QString> v;
        if (a == QLatin1String("--player")) {
            if (!(v = next()))
                return std::nullopt;
            options.playerPath = *v;
        } else if (a == QLatin1String("--name")) {
            if (!(v = next()))
                return std::nullopt;
            options.registrationName = *v;
        } else if (a == QLatin1String("--lut")) {
            if (!(v = next()))
                return std::nullopt;
            // Made absolute so that the path means the same to a process with another working
            // directory.
            options.metadata.insert(QStringLiteral("colorTransformer"), QFileInfo(*v).absoluteFilePath());
        } else if (a == QLatin1String("--sizing")) {
            if (!(v = next()))
                return std::nullopt;
            options.metadata.insert(QStringLiteral("playbackSizing"), *v);
        } else if (a == QLatin1String("--time-display")) {
            if (!(v = next()))
                return std::nullopt;
            bool ok = false;
            const qlonglong type = v->toLongLong(&ok);
            if (!ok) {
                error = QStringLiteral("--time-display takes a number");
                return std::nullopt;
            }
            options.metadata.insert(QStringLiteral("timeDisplayKey"), type);
        } else if (a == QLatin1String("--loop")) {
            options.metadata.insert(QStringLiteral("loopPlaybackKey"), true);
        } else if (a == QLatin1String("--start-timecode")) {
            if (!(v = next()))
                return std::nullopt;
            options.metadata.insert(QStringLiteral("Start Timecode"), *v);
        } else if (a == QLatin1String("--drop-frame")) {
            if (!(v = next()))
                return std::nullopt;
            // Anything other than "yes" is stored as false; the key is present either way.
            options.metadata.insert(QStringLiteral("Drop Frame"), *v == QLatin1String("yes"));
        } else if (a == QLatin1String("--meta")) {
            if (!(v = next()))
                return std::nullopt;
            const qsizetype eq = v->indexOf(QLatin1Char('='));
            // Refuses a missing "=" as well as an empty key. The split is at the first "=", so the
            // value may contain more of them: "Rate=d:23.976" stores a double under "Rate".
            if (eq <= 0) {
                error = QStringLiteral("--meta takes KEY=VALUE");
                return std::nullopt;
            }
            auto value = typedValue(v->mid(eq + 1), error);
            if (!value)
                return std::nullopt;
            options.metadata.insert(v->left(eq), *value);
        } else if (a == QLatin1String("--list")) {
            // The folder still arrives as the clip argument, so --list on its own ends in "no clip
            // named".
            options.listClips = true;
        } else if (a == QLatin1String("--clip")) {
            if (!(v = next()))
                return std::nullopt;
            options.clipName = *v;
        } else if (a == QLatin1String("--no-metadata")) {
            options.sendMetadata = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        } else if (options.clip.isEmpty()) {
            // Option-like words were dealt with above, so a clip whose name begins with "--" has
            // to be written with a path, such as "./--x".
            options.clip = QFileInfo(a).absoluteFilePath();
        } else {
            error = QStringLiteral("only one clip can be named");
            return std::nullopt;
        }
    }
    if (options.clip.isEmpty()) {
        error = QStringLiteral("no clip named");
        return std::nullopt;
    }
    // Fills in the clip's path only if --meta has not already given this key a value.
    if (options.sendMetadata && !options.metadata.contains(QStringLiteral("Media File")))
        options.metadata.insert(QStringLiteral("Media File"), options.clip);
    // Empties the whole map, including what --lut, --loop and --meta put there, wherever
    // --no-metadata stood.
    if (!options.sendMetadata)
        options.metadata.clear();
    return options;
}

} // namespace pellix
