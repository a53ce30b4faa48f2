#include "db/threading/enginecancel.h"

#include <QCoreApplication>
#include <QKeyEvent>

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

bool isEscape(const QEvent* event)
{
    return event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

bool isWindowClose(const QObject* watched, const QEvent* event)
{
    return event->type() == QEvent::Close && watched->isWidgetType()
        && static_cast<const QWidget*>(watched)->isWindow();
}

} // namespace

EngineCancel::EngineCancel(std::function<void()> interrupt, std::function<void()> sever)
    : interrupt_(std::move(interrupt)), sever_(std::move(sever))
{
    severTimer_.setSingleShot(true);
    severTimer_.setInterval(severAfterMs);
    connect(&severTimer_, &QTimer::timeout, this, [this] { sever_(); });
    exitTimer_.setSingleShot(true);
    exitTimer_.setInterval(closeGraceMs);
    connect(&exitTimer_, &QTimer::timeout, this, [] {
        // The engine did not stop: end without touching it again.
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

EngineCancel::~EngineCancel() = default;

EngineCancel::Wait::Wait(EngineCancel& cancel, Stops stops)
    : cancel_(cancel), stops_(stops), outer_(cancel.wait_)
{
    cancel_.wait_ = this;
    cancel_.watchInput();
}

EngineCancel::Wait::~Wait()
{
    cancel_.wait_ = outer_;
    if (cancelled_)
        cancel_.severTimer_.stop();
    if (closing_) {
        cancel_.exitTimer_.stop();
        cancel_.closeAfterWait(closing_);
    }
    cancel_.watchInput();
}

void EngineCancel::readingStarted()
{
    ++readers_;
    watchInput();
}

void EngineCancel::readingEnded()
{
    --readers_;
    watchInput();
}

void EngineCancel::watchInput()
{
    if (wait_ || readers_ > 0)
        qApp->installEventFilter(this); // again: a wait's watcher goes first
    else
        qApp->removeEventFilter(this);
}

bool EngineCancel::eventFilter(QObject* watched, QEvent* event)
{
    if (!wait_) {
        if (readers_ > 0 && isEscape(event))
            emit stopReading();
        return false;
    }
    if (isWindowClose(watched, event)) {
        event->ignore();
        requestClose(static_cast<QWidget*>(watched));
        return true;
    }
    if (!isInput(event->type()))
        return false;
    if (isEscape(event) && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        cancel();
    return true;
}

// The first step, once per wait: stop the work, and cut the connection a
// second later should the wait go on.
void EngineCancel::cancel()
{
    if (wait_->cancelled_)
        return;
    wait_->cancelled_ = true;
    ++cancels_;
    if (wait_->stops_ == Stops::Reading)
        emit stopReading();
    else
        interrupt_();
    severTimer_.start();
}

void EngineCancel::requestClose(QWidget* window)
{
    if (wait_->closing_)
        return;
    wait_->closing_ = window;
    cancel();
    exitTimer_.start();
}

// Carries out the close request once the failure of the interrupted work
// has unwound; the error display stays silent for it.
void EngineCancel::closeAfterWait(QWidget* window)
{
    windowClosing_ = true;
    QMetaObject::invokeMethod(window, [window = QPointer<QWidget>(window)] {
        windowClosing_ = false;
        if (window)
            window->close();
    }, Qt::QueuedConnection);
}
