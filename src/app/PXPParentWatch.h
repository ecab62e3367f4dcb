// Keeps the player alive only while its parent is: watches the parent's bus name for losing its
// owner and asks the bus every 5 seconds whether it still has one. The first check runs at
// start, so a player without a parent ends at once. A failed check counts as the parent gone.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QDBusServiceWatcher;

namespace pellix {

class PXPParentWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 5000;

    PXPParentWatch(QDBusConnection connection, QString parentBusName, std::function<void()> parentGone,
                   QObject* parent = nullptr);

    void start();

private:
    void checkOwner();
    void reportGone(const char* why);

    QDBusConnection connection_;
    QString parentBusName_;
    std::function<void()> parentGone_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer timer_;
    bool gone_ = false;
};

} // namespace pellix
