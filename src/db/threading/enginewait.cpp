#include "db/threading/enginewait.h"

#include "db/threading/busycursor.h"
#include "db/threading/waitnews.h"

#include <QCoreApplication>

void EngineWait::exec()
{
    if (finished_)
        return;
    BusyCursor busy;
    emit WaitNews::instance().waitBegan();
    loop_.exec();
    // The application quitting ends every event loop; the work still runs
    // and refers to its caller's objects, so the wait goes on.
    while (!finished_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    emit WaitNews::instance().waitEnded();
}

void EngineWait::finish()
{
    QMetaObject::invokeMethod(this, [this] {
        finished_ = true;
        loop_.quit();
    }, Qt::QueuedConnection);
}
