// The stand-in parent: owns the parent's bus name, starts the player with a registration name,
// waits for it to publish itself, sends it the load request, and ends (releasing its name) when
// the player ends.
#pragma once

#include "ParentOptions.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QTimer>

namespace pellix {

class PellixParent : public QObject {
    Q_OBJECT
public:
    static constexpr int kPlayerStartTimeoutMs = 30000;

    PellixParent(ParentOptions options, QDBusConnection bus);
    ~PellixParent() override;

    // Takes the parent's name and starts the player; false (with a line on stderr) when the name
    // is taken or the player cannot start.
    bool start();

signals:
    void finished(int status);

private:
    void playerPublished();
    void sendLoad();
    void finish(int status);

    ParentOptions options_;
    QDBusConnection bus_;
    QString parentName_;
    QString playerName_;
    QProcess player_;
    QTimer poll_;
    int waitedMs_ = 0;
    bool loadSent_ = false;
};

} // namespace pellix
