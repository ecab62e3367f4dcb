// A home folder of a test's own: players started while it lives find their Desktop (where
// snapshots go) and their settings there. The variables come back when it goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <utility>
#include <vector>

namespace pellix::test {

class HomeFolder {
public:
    explicit HomeFolder(const QString& path) : path_(path)
    {
        QDir(path_).removeRecursively();
        QDir().mkpath(path_ + QStringLiteral("/config"));
        save("HOME");
        save("XDG_CONFIG_HOME");
        ::setenv("HOME", path_.toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (path_ + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    }
    ~HomeFolder()
    {
        for (const auto& [name, value] : saved_)
            value.isNull() ? ::unsetenv(name) : ::setenv(name, value.constData(), 1);
        QDir(path_).removeRecursively();
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    QStringList pictures(const QString& folder) const
    {
        return QDir(path_ + QLatin1Char('/') + folder)
                .entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }
    const QString& path() const { return path_; }

private:
    void save(const char* name)
    {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? QByteArray(value) : QByteArray());
    }
    QString path_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

} // namespace pellix::test
