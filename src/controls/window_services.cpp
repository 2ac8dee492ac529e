#include "controls/window_services.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#endif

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

#if QT_CONFIG(xcb)
namespace {

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The bytes of a window's property, "" when it has none.
QByteArray WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 256), nullptr);
    QByteArray value;
    if (reply && reply->type == type)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// The running window manager's own name (_NET_WM_NAME of its check window).
QByteArray WindowManagerName(xcb_connection_t* c, xcb_window_t root)
{
    const QByteArray check = WindowProperty(c, root, InternAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t wm = 0;
    std::memcpy(&wm, check.constData(), sizeof wm);
    return WindowProperty(c, wm, InternAtom(c, "_NET_WM_NAME"), InternAtom(c, "UTF8_STRING"));
}

} // namespace
#endif

void OfferOnlyCloseButton(QWidget* window)
{
#if QT_CONFIG(xcb)
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (WindowManagerName(c, root) != "Openbox")
        return;
    // Normal stays behind it, for whatever reads only the second type.
    const xcb_atom_t types[] = {InternAtom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), InternAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), InternAtom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
#else
    (void)window;
#endif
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
