// Windows as a window manager shows them: the test starts its own Xvfb and openbox
// (both installed by scripts/install-deps) and reads what openbox offers for each
// window. Skipped when either is missing.

#include <QtTest>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/test_hooks.h"
#include "base/list_items.h"
#include "windows/form4.h"
#include "support/settings_stores.h"

namespace {

pid_t Spawn(const QStringList& args, int keepFd = -1)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Xvfb on a display it picks itself, and openbox on it; both stopped at the end.
struct XServer {
    pid_t xvfb = -1, wm = -1;
    QString why;

    bool start()
    {
        const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wmPath = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfbPath.isEmpty() || wmPath.isEmpty()) {
            why = QStringLiteral("Xvfb or openbox is not installed");
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        xvfb = Spawn({xvfbPath, QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")},
                     fds[1]);
        ::close(fds[1]);
        QByteArray number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty()) {
            why = QStringLiteral("Xvfb did not start");
            return false;
        }
        ::setenv("DISPLAY", (":" + number).constData(), 1);
        wm = Spawn({wmPath});
        return true;
    }
    ~XServer()
    {
        for (pid_t pid : {wm, xvfb})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
    }
};

XServer* gServer = nullptr;

xcb_connection_t* Connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = Connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QString AtomName(xcb_atom_t atom)
{
    xcb_connection_t* c = Connection();
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    QString name;
    if (reply)
        name = QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

QList<quint32> Cardinals(xcb_window_t window, const char* property, xcb_atom_t type)
{
    xcb_connection_t* c = Connection();
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, Atom(property), type, 0, 64), nullptr);
    QList<quint32> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    std::free(reply);
    return values;
}

// What the window manager lets the user do with the window: "MINIMIZE", "CLOSE", …
QStringList AllowedActions(QWidget* window)
{
    QStringList actions;
    for (quint32 atom : Cardinals(xcb_window_t(window->winId()), "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM))
        actions << AtomName(atom).remove(QStringLiteral("_NET_WM_ACTION_"));
    return actions;
}

xcb_window_t ActiveWindow()
{
    xcb_connection_t* c = Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const QList<quint32> active = Cardinals(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return active.isEmpty() ? 0 : active.first();
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
    TempSettingsStores settingsStores;
    std::unique_ptr<QTemporaryDir> programFolder;
    ListItems List1, List3;

private slots:
    void initTestCase()
    {
        if (!gServer || !Connection())
            QSKIP(qPrintable(QStringLiteral("no X display of the test's own: ") + (gServer ? gServer->why : QString())));
        settingsStores.renew();
        programFolder = std::make_unique<QTemporaryDir>();
        SetAppPathForTests(programFolder->path());
    }
    void cleanupTestCase()
    {
        SetSettingsFoldersForTests(QString(), QString());
        SetAppPathForTests(QString());
    }

    // The automation window can only be moved and closed, and still takes the focus
    // when it opens; an ordinary window beside it shows that openbox offers the
    // buttons unless told otherwise.
    void automationWindowOffersOnlyClose()
    {
        QWidget ordinary(nullptr, Qt::Window);
        ordinary.setFixedSize(300, 200);
        ordinary.show();
        QTRY_VERIFY_WITH_TIMEOUT(!AllowedActions(&ordinary).isEmpty(), 10000);
        QVERIFY2(AllowedActions(&ordinary).contains(QStringLiteral("MINIMIZE")),
                 qPrintable(AllowedActions(&ordinary).join(u' ')));

        QPointer<Form4> slot;
        Form4* form = Form4::Open(slot, List1, List3, {}, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!AllowedActions(form).isEmpty(), 10000);
        const QStringList actions = AllowedActions(form);
        for (const char* offered : {"CLOSE", "MOVE"})
            QVERIFY2(actions.contains(QLatin1String(offered)), qPrintable(actions.join(u' ')));
        for (const char* refused : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE", "FULLSCREEN"})
            QVERIFY2(!actions.contains(QLatin1String(refused)), qPrintable(actions.join(u' ')));
        QTRY_COMPARE_WITH_TIMEOUT(ActiveWindow(), xcb_window_t(form->winId()), 10000);
        form->close();
        QTRY_VERIFY(slot.isNull());
    }
};

int main(int argc, char** argv)
{
    XServer server;
    if (server.start()) {
        gServer = &server;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    QApplication app(argc, argv);
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_manager.moc"
