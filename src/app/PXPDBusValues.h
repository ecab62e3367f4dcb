// Conversion of the values a parent sends over the session bus into dictionaries and lists:
// strings, booleans, 32- and 64-bit integers, doubles, string lists, (dd) sizes and nested
// a{sv} dictionaries. Any other type is refused with a reason, never guessed at.
#pragma once

#include "base/Dictionary.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace pellix {

class PXPDBusValues {
public:
    // An a{sv} argument.
    static std::optional<Dictionary> dictionary(const QVariant& argument, QString& error);
    // An a{sa{sv}} argument.
    static std::optional<Dictionary> registry(const QVariant& argument, QString& error);
    // An as argument, as a list of strings.
    static std::optional<List> stringList(const QVariant& argument, QString& error);
    // The content of one variant.
    static std::optional<Value> value(const QVariant& content, QString& error, int depth = 0);

    // The bus form of a dictionary of plain values (strings, paths, numbers, booleans, sizes
    // (dd), string lists, dates (x, microseconds since the Unix epoch), nested dictionaries);
    // other kinds are left out.
    static QVariantMap toBus(const Dictionary& dictionary);
    // The a{sa{sv}} form of a registry: a dictionary of dictionaries (other entries are left out).
    static QVariant registryToBus(const Dictionary& registry);
};

} // namespace pellix
