#include "controls/window_services.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void SetRedraw(bool lock, QWidget* control)
{
    if (!control)
        return;
    if (lock) {
        control->setUpdatesEnabled(false);
    } else {
        control->setUpdatesEnabled(true);
        control->repaint();
    }
}

namespace {
// The window that holds the update lock; cleared by itself if that window goes away.
QPointer<QWidget>& LockedWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void LockUpdate(QWidget* window, bool lock)
{
    if (!window || window->window()->isMinimized())
        return;
    QPointer<QWidget>& locked = LockedWindow();
    if (lock) {
        // Only one window can hold the lock; a second request is refused.
        if (locked)
            return;
        window->setUpdatesEnabled(false);
        locked = window;
    } else if (locked) {
        QWidget* held = locked;
        locked = nullptr;
        held->setUpdatesEnabled(true); // queues a repaint of what was held back
    }
}

void SetTopMost(QWidget* window, bool onTop)
{
    if (!window)
        return;
    window = window->window();
    const Qt::WindowFlags flags = window->windowFlags();
    const Qt::WindowFlags wanted = onTop ? flags | Qt::WindowStaysOnTopHint
                                         : flags & ~Qt::WindowStaysOnTopHint;
    if (wanted == flags)
        return;

    if (QWindow* handle = window->windowHandle()) {
        // Already on screen (or created): change the flag in place. Going
        // through setWindowFlags() would recreate the native window, hiding it
        // and losing its place in the stacking order.
        window->overrideWindowFlags(wanted);
        handle->setFlags(wanted);
        return;
    }

    // Not created yet: nothing on screen to disturb; the flag is used when it
    // is first shown (setWindowFlags() keeps a position that was set).
    window->setWindowFlags(wanted);
}

QWidget* DialogOwner(QWidget* requested)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    return requested;
}

void PrepareDialogWindow(QWidget* dialog)
{
    if (!dialog)
        return;
    bool ownWindowOnTop = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != dialog && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
            ownWindowOnTop = true;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowCloseButtonHint;
    if (ownWindowOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    dialog->setWindowFlags(flags);
}

bool WaitWhile(const std::function<bool()>& busy, QObject* watched, int limitMs, int pollMs)
{
    QPointer<QObject> guard(watched);
    const bool watching = watched != nullptr;
    auto gone = [&] { return watching && !guard; };
    if (gone())
        return false;
    if (!busy())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (gone() || !busy())
            loop.quit();
    });
    if (watched)
        QObject::connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Precise: a coarse timer may fire up to 5 % early.
    QTimer::singleShot(limitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    loop.exec();
    return !gone() && !busy();
}
