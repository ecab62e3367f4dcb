#include "app/PXPDBusValues.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QMetaType>
#include <QStringList>

namespace pellix {

namespace {

constexpr int kMaximumNesting = 32;

std::optional<Dictionary> readDictionary(const QDBusArgument& argument, QString& error, int depth)
{
    if (depth > kMaximumNesting) {
        error = QStringLiteral("dictionaries nested too deeply");
        return std::nullopt;
    }
    if (argument.currentSignature() != QLatin1String("a{sv}")) {
        error = QStringLiteral("expected a{sv}, got %1").arg(argument.currentSignature());
        return std::nullopt;
    }
    // Every map begun is ended, on refusal too: an open one keeps the whole received message.
    std::optional<Dictionary> dictionary(std::in_place);
    argument.beginMap();
    while (!argument.atEnd()) {
        QString key;
        QDBusVariant content;
        argument.beginMapEntry();
        argument >> key >> content;
        argument.endMapEntry();
        auto value = PXPDBusValues::value(content.variant(), error, depth + 1);
        if (!value) {
            error = QStringLiteral("\"%1\": %2").arg(key, error);
            dictionary.reset();
            break;
        }
        dictionary->set(key.toStdString(), std::move(*value));
    }
    argument.endMap();
    return dictionary;
}

List listOfStrings(const QStringList& strings)
{
    List list;
    list.reserve(static_cast<size_t>(strings.size()));
    for (const QString& s : strings)
        list.emplace_back(s.toStdString());
    return list;
}

std::optional<Value> readComposite(const QDBusArgument& argument, QString& error, int depth)
{
    const QString signature = argument.currentSignature();
    if (signature == QLatin1String("a{sv}")) {
        auto dictionary = readDictionary(argument, error, depth);
        if (!dictionary)
            return std::nullopt;
        return Value(std::move(*dictionary));
    }
    if (signature == QLatin1String("(dd)")) {
        double width = 0;
        double height = 0;
        argument.beginStructure();
        argument >> width >> height;
        argument.endStructure();
        return Value(Size{width, height});
    }
    if (signature == QLatin1String("as")) {
        QStringList strings;
        argument >> strings;
        return Value(listOfStrings(strings));
    }
    error = QStringLiteral("values of type %1 are not accepted").arg(signature);
    return std::nullopt;
}

} // namespace

std::optional<Value> PXPDBusValues::value(const QVariant& content, QString& error, int depth)
{
    switch (content.metaType().id()) {
    case QMetaType::Bool:
        return Value(content.toBool());
    case QMetaType::Int:
        return Value(static_cast<int64_t>(content.toInt()));
    case QMetaType::UInt:
        return Value(static_cast<uint64_t>(content.toUInt()));
    case QMetaType::LongLong:
        return Value(static_cast<int64_t>(content.toLongLong()));
    case QMetaType::ULongLong:
        return Value(static_cast<uint64_t>(content.toULongLong()));
    case QMetaType::Double:
        return Value(content.toDouble());
    case QMetaType::QString:
        return Value(content.toString().toStdString());
    case QMetaType::QStringList:
        return Value(listOfStrings(content.toStringList()));
    default:
        break;
    }
    if (content.metaType() == QMetaType::fromType<QDBusArgument>())
        return readComposite(qvariant_cast<QDBusArgument>(content), error, depth);
    error = QStringLiteral("values of type %1 are not accepted")
                    .arg(QString::fromLatin1(content.metaType().name()));
    return std::nullopt;
}

std::optional<Dictionary> PXPDBusValues::dictionary(const QVariant& argument, QString& error)
{
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
        return readDictionary(qvariant_cast<QDBusArgument>(argument), error, 0);
    if (argument.metaType() == QMetaType::fromType<QVariantMap>()) {
        // Already unpacked (a call made inside this process).
        Dictionary dictionary;
        const QVariantMap map = argument.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            auto value = PXPDBusValues::value(it.value(), error, 1);
            if (!value)
                return std::nullopt;
            dictionary.set(it.key().toStdString(), std::move(*value));
        }
        return dictionary;
    }
    error = QStringLiteral("expected a{sv}");
    return std::nullopt;
}

std::optional<Dictionary> PXPDBusValues::registry(const QVariant& argument, QString& error)
{
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>()) {
        error = QStringLiteral("expected a{sa{sv}}");
        return std::nullopt;
    }
    const QDBusArgument outer = qvariant_cast<QDBusArgument>(argument);
    if (outer.currentSignature() != QLatin1String("a{sa{sv}}")) {
        error = QStringLiteral("expected a{sa{sv}}, got %1").arg(outer.currentSignature());
        return std::nullopt;
    }
    std::optional<Dictionary> registry(std::in_place);
    outer.beginMap();
    while (!outer.atEnd()) {
        QString key;
        outer.beginMapEntry();
        outer >> key;
        auto entry = readDictionary(outer, error, 1);
        outer.endMapEntry();
        if (!entry) {
            error = QStringLiteral("\"%1\": %2").arg(key, error);
            registry.reset();
            break;
        }
        registry->set(key.toStdString(), std::move(*entry));
    }
    outer.endMap();
    return registry;
}

std::optional<List> PXPDBusValues::stringList(const QVariant& argument, QString& error)
{
    if (argument.metaType() == QMetaType::fromType<QStringList>())
        return listOfStrings(argument.toStringList());
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument list = qvariant_cast<QDBusArgument>(argument);
        if (list.currentSignature() == QLatin1String("as")) {
            QStringList strings;
            list >> strings;
            return listOfStrings(strings);
        }
    }
    error = QStringLiteral("expected as");
    return std::nullopt;
}

QVariantMap PXPDBusValues::toBus(const Dictionary& dictionary)
{
    QVariantMap map;
    for (const auto& [key, value] : dictionary) {
        const QString name = QString::fromStdString(key);
        switch (value.kind()) {
        case Value::Kind::Bool:
            map.insert(name, value.boolValue());
            break;
        case Value::Kind::Int:
            map.insert(name, static_cast<qlonglong>(value.integerValue()));
            break;
        case Value::Kind::UInt:
            map.insert(name, static_cast<qulonglong>(value.unsignedIntegerValue()));
            break;
        case Value::Kind::Double:
            map.insert(name, value.doubleValue());
            break;
        case Value::Kind::String:
        case Value::Kind::Path:
            map.insert(name, QString::fromStdString(value.stringValue()));
            break;
        case Value::Kind::Dictionary:
            map.insert(name, toBus(*value.dictionary()));
            break;
        case Value::Kind::Size: {
            QDBusArgument size;
            size.beginStructure();
            size << value.size()->width << value.size()->height;
            size.endStructure();
            map.insert(name, QVariant::fromValue(size));
            break;
        }
        case Value::Kind::List: {
            QStringList strings;
            for (const Value& entry : *value.list())
                strings << QString::fromStdString(entry.stringValue());
            map.insert(name, strings);
            break;
        }
        case Value::Kind::Date:
            map.insert(name, static_cast<qlonglong>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                            value.date()->time_since_epoch())
                                                            .count()));
            break;
        default:
            break;
        }
    }
    return map;
}

QVariant PXPDBusValues::registryToBus(const Dictionary& registry)
{
    QDBusArgument argument;
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
    for (const auto& [key, entry] : registry) {
        if (const Dictionary* dictionary = entry.dictionary()) {
            argument.beginMapEntry();
            argument << QString::fromStdString(key) << toBus(*dictionary);
            argument.endMapEntry();
        }
    }
    argument.endMap();
    return QVariant::fromValue(argument);
}

} // namespace pellix
