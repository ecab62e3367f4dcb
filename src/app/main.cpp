// pellix2-player REGISTRATION-NAME: started by the parent application, which then sends it load
// requests on the session bus.
#include "app/PXPAppDelegate.h"
#include "base/AllocatorArenas.h"
#include "base/MainQueue.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    pellix::limitAllocatorArenas();
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Pellix2 Player"));
        pellix::MainQueue::bind([](std::function<void()> task) {
            QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
        });
        {
            auto delegate = std::make_shared<pellix::PXPAppDelegate>(QApplication::arguments());
            delegate->awakeFromNib();
            delegate->applicationDidFinishLaunching();
            status = QApplication::exec();
        }
        pellix::MainQueue::bind({});
    }
    // A quit can come in the middle of a load: the shared queues' threads may still be reading a
    // clip. Returning from main would destroy the statics they read (the metadata keys, the format
    // utilities) under them, and a thread copying a destroyed string ends the player with
    // std::bad_alloc instead of status 0. So the process ends here, its statics left as they are.
    std::fflush(nullptr);
    std::quick_exit(status);
}
