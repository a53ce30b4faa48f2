#include "db/threading/enginewait.h"

#include "db/widgets/application.h"
#include "db/widgets/busycursor.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

EngineWait::EngineWait(std::function<void()> interrupt, std::function<void()> sever)
    : interrupt_(std::move(interrupt)), sever_(std::move(sever))
{
}

EngineWait::~EngineWait() = default;

void EngineWait::exec()
{
    if (finished_)
        return;
    BusyCursor busy;
    qApp->installEventFilter(this);
    loop_.exec();
    // The application quitting ends every event loop; the work still runs
    // and refers to its caller's objects, so the wait goes on.
    while (!finished_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qApp->removeEventFilter(this);
    if (closing_)
        closeAfterWait();
}

void EngineWait::finish()
{
    QMetaObject::invokeMethod(this, [this] {
        finished_ = true;
        loop_.quit();
    }, Qt::QueuedConnection);
}

void EngineWait::interrupt()
{
    if (interrupted_)
        return;
    interrupted_ = true;
    if (interrupt_)
        interrupt_();
    if (sever_)
        QTimer::singleShot(severAfterMs, this, [this] { sever_(); });
}

bool EngineWait::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        event->ignore();
        if (!closing_) {
            closing_ = static_cast<QWidget*>(watched);
            interrupt();
            QTimer::singleShot(closeGraceMs, this, [] {
                // The engine did not stop: end without touching it again.
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return true;
    }
    if (!isInput(event->type()))
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        interrupt();
    return true;
}

// Carries out the close request once the failure of the interrupted work
// has unwound; the error display stays silent for it.
void EngineWait::closeAfterWait()
{
    auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
    if (application)
        application->setClosing(true);
    QMetaObject::invokeMethod(closing_.data(), [window = closing_, application] {
        if (application)
            application->setClosing(false);
        if (window)
            window->close();
    }, Qt::QueuedConnection);
}
