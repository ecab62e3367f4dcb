// pellix2-player REGISTRATION-NAME: started by the parent application, which then sends it load
// requests on the session bus.
#include "app/PXPAppDelegate.h"
#include "base/AllocatorArenas.h"
#include "base/MainQueue.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    pellix::limitAllocatorArenas();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellix2 Player"));
    pellix::MainQueue::bind([](std::function<void()> task) {
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    });
    int status = 0;
    {
        auto delegate = std::make_shared<pellix::PXPAppDelegate>(QApplication::arguments());
        delegate->awakeFromNib();
        delegate->applicationDidFinishLaunching();
        status = QApplication::exec();
    }
    pellix::MainQueue::bind({});
    return status;
}
