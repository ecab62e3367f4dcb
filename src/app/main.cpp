// pellix2-player REGISTRATION-NAME: started by the parent application, which then sends it load
// requests on the session bus.
#include "app/PXPAppDelegate.h"
#include "base/MainQueue.h"

#include <QApplication>

#include <malloc.h>

#include <memory>

int main(int argc, char** argv)
{
    // Every load starts decoding and queue threads; with glibc's default of eight heaps per core,
    // each new thread may take a heap of its own that keeps its freed memory, and the resident
    // size climbs load after load although nothing is kept. A few shared heaps reuse it.
    mallopt(M_ARENA_MAX, 4);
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
