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

    // The bus form of a dictionary of plain values (strings, numbers, booleans, sizes, nested
    // dictionaries); other kinds are left out.
    static QVariantMap toBus(const Dictionary& dictionary);
};

} // namespace pellix
