// The main window and its automation window as a window manager handles them: the
// test starts its own Xvfb and openbox (support/x_display.h), clicks and drags
// through the X server's XTEST extension, and reads the window manager's view of the
// windows from the root window over a connection of its own.

#include <QtTest>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/test_hooks.h"
#include "controls/skin.h"
#include "windows/form1.h"
#include "windows/form4.h"
#include "support/settings_stores.h"
#include "support/patience.h"
#include "support/window_hooks.h"
#include "support/x_display.h"

namespace {

OwnXDisplay* gDisplay = nullptr;
QString gDisplayProblem;

QString Hex(quint32 window) { return QStringLiteral("0x%1").arg(window, 0, 16); }

QString HexList(const QList<xcb_window_t>& windows)
{
    QStringList names;
    for (xcb_window_t w : windows)
        names << Hex(w);
    return names.join(u' ');
}

// The X server and the window manager as any other client sees them.
class XView {
public:
    ~XView()
    {
        if (c)
            xcb_disconnect(c);
    }
    QString open()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return QStringLiteral("no connection to the display");
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
        if (!xtest || !xtest->present)
            return QStringLiteral("the X server has no XTEST extension");
        return {};
    }

    xcb_atom_t atom(const char* name) { return XAtom(c, name); }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        return XProperty(c, window, property, type);
    }

    QList<quint32> cardinals(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        const QByteArray bytes = property(window, atom(name), type);
        QList<quint32> values(bytes.size() / 4);
        if (!values.isEmpty())
            std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * 4);
        return values;
    }

    xcb_window_t active()
    {
        const QList<quint32> w = cardinals(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return w.isEmpty() ? 0 : w.first();
    }

    // The managed windows, bottom to top.
    QList<xcb_window_t> stacking() { return cardinals(root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW); }

    // True when both are managed and `upper` stands above `lower`.
    bool above(xcb_window_t upper, xcb_window_t lower)
    {
        const QList<xcb_window_t> order = stacking();
        const qsizetype u = order.indexOf(upper), l = order.indexOf(lower);
        return u >= 0 && l >= 0 && u > l;
    }

    QList<xcb_window_t> children(xcb_window_t window)
    {
        xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        QList<xcb_window_t> list;
        if (reply) {
            const xcb_window_t* kids = xcb_query_tree_children(reply);
            list = QList<xcb_window_t>(kids, kids + xcb_query_tree_children_length(reply));
        }
        std::free(reply);
        return list;
    }

    bool viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    QString name(xcb_window_t window)
    {
        const QByteArray net = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        return net.isEmpty() ? QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                             : QString::fromUtf8(net);
    }

    // Every viewable window on the screen, at any depth, whose name `wanted` accepts:
    // what a desktop automation tool's search by name finds.
    QList<xcb_window_t> search(const std::function<bool(const QString&)>& wanted)
    {
        QList<xcb_window_t> found, queue{root};
        while (!queue.isEmpty()) {
            const xcb_window_t w = queue.takeFirst();
            for (xcb_window_t child : children(w)) {
                queue << child;
                if (viewable(child) && wanted(name(child)))
                    found << child;
            }
        }
        return found;
    }

    QStringList allowedActions(xcb_window_t window)
    {
        QStringList actions;
        for (quint32 a : cardinals(window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM)) {
            xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
            if (reply)
                actions << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply))
                               .remove(QStringLiteral("_NET_WM_ACTION_"));
            std::free(reply);
        }
        return actions;
    }

    // The window manager's frame around a window: left, right, top, bottom.
    QMargins frame(xcb_window_t window)
    {
        const QList<quint32> e = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        return e.size() == 4 ? QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])) : QMargins();
    }

    // A request to the window manager, as a pager or a tool sends it (source 2).
    void request(xcb_window_t window, const char* type, quint32 a = 2, quint32 b = XCB_CURRENT_TIME, quint32 d = 0)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(type);
        event.data.data32[0] = a;
        event.data.data32[1] = b;
        event.data.data32[2] = d;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    // The pointer, moved and pressed through the X server as a real mouse would be.
    void moveTo(QPoint p)
    {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(c);
    }
    void button(bool down)
    {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(c);
    }
    void click(QPoint p)
    {
        moveTo(p);
        button(true);
        button(false);
    }

    // Where a window's top left corner is on the screen.
    QPoint position(xcb_window_t window)
    {
        xcb_translate_coordinates_reply_t* reply =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        const QPoint p = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
        std::free(reply);
        return p;
    }

    // What the screen shows in `area` (root coordinates).
    QImage shot(const QRect& area)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0U),
            nullptr);
        QImage image;
        if (reply && reply->depth == 24 &&
            xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
            image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                           QImage::Format_RGB32)
                        .copy();
        std::free(reply);
        return image;
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
};

// How many pixels of two shots of one area differ.
qsizetype DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return qsizetype(std::max(a.width() * a.height(), b.width() * b.height()));
    qsizetype n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
    TempSettingsStores settingsStores;
    QTemporaryDir programFolder;
    QStringList messages;
    XView x;
    std::unique_ptr<Form1> main;

    xcb_window_t mainWindow() const { return xcb_window_t(main->winId()); }

    // The automation window as the main window's "Automation" button opens it, once the
    // window manager has it in front and focused and the program knows. Qt asks for the
    // activation once the window is mapped, before it sees the focus: from then on no
    // late request of the program's own can undo what the test does.
    Form4* openAutomation()
    {
        main->Command7_Click();
        Form4* form = main->form4;
        if (!form)
            return nullptr;
        const xcb_window_t w = xcb_window_t(form->winId());
        if (!QTest::qWaitFor(
                [&] { return x.active() == w && x.above(w, mainWindow()) && QApplication::activeWindow() == form; },
                kPatienceMs)) {
            qWarning("the automation window %s did not become active and above the main window %s (active %s, "
                     "stacking %s, active in the program: %s)",
                     qPrintable(Hex(w)), qPrintable(Hex(mainWindow())), qPrintable(Hex(x.active())),
                     qPrintable(HexList(x.stacking())),
                     QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "none");
            return nullptr;
        }
        return form;
    }

    QImage StatusDrawn() const
    {
        return main->statusBar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // True when the screen shows `area` (the status bar) as the main window draws it now;
    // `shown` gets what the screen shows.
    bool ShowsAsDrawn(const QRect& area, QImage* shown)
    {
        *shown = x.shot(area);
        return DifferentPixels(*shown, StatusDrawn()) == 0;
    }

    // Drags `window` by its title bar by `by`. Openbox starts a move on the first
    // motion past its threshold and moves the window on the motions it sees after that
    // (by the pointer's way from where it was pressed); motions and a release queued up
    // before the move started are lost. So the pointer nudges on until the window
    // follows, and then every step waits until the window is where the pointer put it.
    bool drag(xcb_window_t window, QPoint grip, QPoint by)
    {
        const QPoint start = x.position(window);
        auto follows = [&](QPoint pointer) {
            x.moveTo(pointer);
            return QTest::qWaitFor([&] { return x.position(window) == start + pointer - grip; }, kPatienceMs);
        };
        x.moveTo(grip);
        x.button(true);
        QElapsedTimer clock;
        clock.start();
        bool moving = false;
        for (int nudge = 0; !moving && clock.elapsed() < kPatienceMs; ++nudge) {
            // To and fro by a pixel: a busy openbox may be a nudge behind.
            x.moveTo(grip + QPoint(20, 20 + nudge % 2));
            moving = QTest::qWaitFor(
                [&] {
                    const QPoint p = x.position(window) - start;
                    return p == QPoint(20, 20) || p == QPoint(20, 21);
                },
                250);
        }
        constexpr int steps = 8;
        for (int i = 1; i <= steps && moving; ++i)
            moving = follows(grip + by * i / steps);
        x.button(false);
        if (!moving)
            qWarning("the window %s did not follow the pointer: it is at %d,%d, it was at %d,%d", qPrintable(Hex(window)),
                     x.position(window).x(), x.position(window).y(), start.x(), start.y());
        return moving;
    }

    // Waits until `w` is the active window; false (with a message) when it is not.
    bool waitActive(xcb_window_t w, const char* what)
    {
        if (QTest::qWaitFor([&] { return x.active() == w; }, kPatienceMs))
            return true;
        qWarning("%s %s did not become the active window within %d s (active %s)", what, qPrintable(Hex(w)),
                 kPatienceMs / 1000, qPrintable(Hex(x.active())));
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!gDisplay || !gDisplayProblem.isEmpty()) {
            if (gDisplay && gDisplay->missingPrograms)
                QSKIP(qPrintable(gDisplayProblem));
            QFAIL(qPrintable(QStringLiteral("no X display of the test's own: ") + gDisplayProblem));
        }
        qInfo("display %s, %s, window manager %s", gDisplay->display.constData(), qPrintable(gDisplay->sockets),
              gDisplay->windowManager.constData());
        const QString why = x.open();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        CollectMessages(messages);
        SetAppPathForTests(programFolder.path());
        LoadBranding();
        settingsStores.renew();
        main = std::make_unique<Form1>();
        main->Form_Load();
        main->show();
        QVERIFY2(QTest::qWaitFor([&] { return x.stacking().contains(mainWindow()); }, kPatienceMs),
                 "openbox did not manage the main window");
        QVERIFY(waitActive(mainWindow(), "the main window"));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), main.get(), kPatienceMs);
    }
    void cleanup()
    {
        if (QPointer<Form4> form = main ? main->form4.data() : nullptr) {
            form->close();
            QVERIFY2(QTest::qWaitFor([&] { return form.isNull(); }, kPatienceMs),
                     "the automation window was not destroyed after its close");
        }
    }
    void cleanupTestCase()
    {
        main.reset();
        ClearWindowHooks();
        SetSettingsFoldersForTests(QString(), QString());
        SetAppPathForTests(QString());
    }

    // What the automation window asks of any window manager: a title with a close
    // button, no minimise or maximise button, one fixed size. Openbox leaves the
    // minimise button there by design, so only what it must honour is checked of it.
    void automationWindowAsksForCloseOnly()
    {
        Form4* form = openAutomation();
        QVERIFY(form);
        QVERIFY(!QApplication::activeModalWidget());
        const Qt::WindowFlags flags = form->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        for (Qt::WindowType wanted : {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint})
            QVERIFY2(flags.testFlag(wanted), qPrintable(QString::number(int(flags), 16)));
        for (Qt::WindowType unwanted : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                        Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
            QVERIFY2(!flags.testFlag(unwanted), qPrintable(QString::number(int(flags), 16)));
        QCOMPARE(form->minimumSize(), form->maximumSize());

        // The Motif hints that carry the wish: functions given, no minimise, no maximise.
        const xcb_window_t w = xcb_window_t(form->winId());
        const QList<quint32> motif = x.cardinals(w, "_MOTIF_WM_HINTS", x.atom("_MOTIF_WM_HINTS"));
        QVERIFY2(motif.size() >= 2, qPrintable(QString::number(motif.size())));
        constexpr quint32 kFunctionsGiven = 1, kAll = 1, kMinimize = 8, kMaximize = 16, kClose = 32;
        QVERIFY(motif[0] & kFunctionsGiven);
        QVERIFY2(!(motif[1] & (kAll | kMinimize | kMaximize)) && (motif[1] & kClose),
                 qPrintable(QString::number(motif[1], 16)));

        const QStringList actions = x.allowedActions(w);
        for (const char* offered : {"CLOSE", "MOVE"})
            QVERIFY2(actions.contains(QLatin1String(offered)), qPrintable(actions.join(u' ')));
        for (const char* refused : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
            QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions.join(u' ')));
    }

    // A real click on the main window brings it in front of the automation window, and
    // one on the automation window's title brings that back: neither keeps the other
    // down. The main window stays usable while the automation window is open.
    void clickBringsEitherWindowInFront()
    {
        Form4* form = openAutomation();
        QVERIFY(form);
        const xcb_window_t automation = xcb_window_t(form->winId());
        // Half beside the main window, so that its title bar can be clicked while the
        // main window is in front.
        const QPoint beside(main->frameGeometry().right() - form->width() / 2, form->geometry().y());
        form->setGeometry(QRect(beside, form->size()));
        QVERIFY2(QTest::qWaitFor([&] { return x.position(automation) == beside; }, kPatienceMs),
                 "the automation window did not move beside the main window");
        // The empty end of the menu bar: nothing there reacts to a click.
        const QRect bar = GlobalRect(main->menuBar());
        const QPoint onMain(bar.right() - 10, bar.center().y());
        QVERIFY2(!form->frameGeometry().contains(onMain), "the automation window covers the spot clicked");
        x.click(onMain);
        QVERIFY(waitActive(mainWindow(), "the main window clicked"));
        QVERIFY2(QTest::qWaitFor([&] { return x.above(mainWindow(), automation); }, kPatienceMs),
                 qPrintable(QStringLiteral("the clicked main window %1 stays below the automation window %2: "
                                           "stacking %3")
                                .arg(Hex(mainWindow()), Hex(automation), HexList(x.stacking()))));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), main.get(), kPatienceMs);

        const QMargins frame = x.frame(automation);
        QVERIFY2(frame.top() > 0, "openbox gives the automation window no title bar");
        const QPoint title((main->frameGeometry().right() + form->frameGeometry().right()) / 2,
                           beside.y() - frame.top() / 2);
        x.click(title);
        QVERIFY(waitActive(automation, "the automation window clicked"));
        QVERIFY2(QTest::qWaitFor([&] { return x.above(automation, mainWindow()); }, kPatienceMs),
                 qPrintable(QStringLiteral("the clicked automation window stays below: stacking %1")
                                .arg(HexList(x.stacking()))));
    }

    // The automation window dragged over the main window's status bar and closed leaves
    // nothing of itself there: the screen shows the status bar as the main window draws
    // it (which is what it showed before, unless a message came meanwhile).
    void closedAutomationWindowLeavesNothing()
    {
        const QRect status = GlobalRect(main->statusBar());
        QImage before;
        QVERIFY2(QTest::qWaitFor([&] { return ShowsAsDrawn(status, &before); }, kPatienceMs),
                 "the screen never showed the main window's status bar as the window draws it");

        QPointer<Form4> form = openAutomation();
        QVERIFY(form);
        const xcb_window_t automation = xcb_window_t(form->winId());
        const QPoint at = x.position(automation);
        const QPoint grip = at + QPoint(form->width() / 2, -x.frame(automation).top() / 2);
        // Its lower edge well below the status bar, over the progress bar at the right.
        const QPoint target(status.right() - form->width() - 20, status.bottom() + 40 - form->height());
        QVERIFY(drag(automation, grip, target - at));
        QVERIFY2(QTest::qWaitFor([&] { return DifferentPixels(x.shot(status), before) > 0; }, kPatienceMs),
                 "the automation window never covered the status bar");
        // Away from both windows, so that nothing shows the pointer hovering over it.
        x.moveTo(QPoint(status.right() + 50, status.bottom() + 50));

        x.request(automation, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2);
        QVERIFY2(QTest::qWaitFor([&] { return form.isNull(); }, kPatienceMs),
                 "the automation window did not close on the window manager's request");
        QImage after;
        QVERIFY2(QTest::qWaitFor([&] { return ShowsAsDrawn(status, &after); }, kPatienceMs),
                 qPrintable(QStringLiteral("%1 pixels of the status bar differ from what the main window draws "
                                           "there")
                                .arg(DifferentPixels(x.shot(status), StatusDrawn()))));
    }

    // The program's X windows are its top-level windows alone: the main window's
    // controls are plain widgets, and a search for the windows by name finds the two
    // windows and nothing else.
    void onlyTopLevelWindowsAreNative()
    {
        Form4* form = openAutomation();
        QVERIFY(form);
        for (QWidget* window : {static_cast<QWidget*>(main.get()), static_cast<QWidget*>(form)}) {
            const QList<xcb_window_t> kids = x.children(xcb_window_t(window->winId()));
            QVERIFY2(kids.isEmpty(), qPrintable(QStringLiteral("%1 has native child windows %2")
                                                    .arg(window->objectName(), HexList(kids))));
            QStringList native;
            for (QWidget* w : window->findChildren<QWidget*>())
                if (!w->isWindow() && (w->testAttribute(Qt::WA_NativeWindow) || w->internalWinId() != 0))
                    native << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
            QVERIFY2(native.isEmpty(), qPrintable(native.join(u", ")));
        }
        const QString program = QApplication::applicationName(), automationTitle = form->windowTitle();
        const QList<xcb_window_t> found = x.search(
            [&](const QString& name) { return name.contains(program) || name == automationTitle; });
        QCOMPARE(HexList(found), HexList({mainWindow(), xcb_window_t(form->winId())}));
    }

    // A tool's or a pager's request to activate either window takes effect.
    void activationRequestsTakeEffect()
    {
        Form4* form = openAutomation();
        QVERIFY(form);
        const xcb_window_t automation = xcb_window_t(form->winId());
        const struct {
            const char* what;
            xcb_window_t window;
            QWidget* widget;
        } steps[] = {{"the main window", mainWindow(), main.get()},
                     {"the automation window", automation, form},
                     {"the main window again", mainWindow(), main.get()}};
        for (const auto& step : steps) {
            x.request(step.window, "_NET_ACTIVE_WINDOW");
            QVERIFY(waitActive(step.window, step.what));
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), step.widget, kPatienceMs);
        }
    }
};

int main(int argc, char** argv)
{
    // Before any thread: the display's namespaces are this thread's.
    OwnXDisplay display;
    gDisplayProblem = display.start();
    gDisplay = &display;
    if (gDisplayProblem.isEmpty())
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The browser engine refuses to run as root with its sandbox on.
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
#ifdef __SANITIZE_ADDRESS__
    // Mesa's GL driver, which draws the browser view, is unloaded before the leak check
    // and leaves blocks that LeakSanitizer can then name no library for (so no
    // suppression can take them). The sanitizer build draws the view without GL; the
    // normal build keeps the program's own way.
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(LT_PRODUCT_NAME));
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_manager.moc"
