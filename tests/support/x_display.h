#pragma once
// An X display of the process's own: Xvfb with openbox on it, both stopped again when
// the object goes away. start() returns only once openbox has taken over the screen,
// so no window is mapped before a window manager can manage it.
//
// As root the X server's sockets are kept apart from every other display: the process
// gets a network namespace (the abstract sockets) and a mount namespace with a tmpfs
// on /tmp/.X11-unix of its own, so copies started at the same moment never meet
// there. Without root Xvfb picks a free display itself (-displayfd): its lock files
// in /tmp are taken by link(), so two servers never share a display, though the loser
// of a race may wait a few seconds before it tries the next one.
//
// The namespaces belong to the calling thread and to what it starts afterwards: call
// start() before the process starts any thread. Needs libxcb (pkg-config xcb).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include "support/loopback_up.h"
#include "support/patience.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// An atom by its name; XCB_ATOM_NONE when the server gives none.
inline xcb_atom_t XAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The bytes of a window's property of the given type (its first 4 KB), "" when it has none.
inline QByteArray XProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    QByteArray value;
    if (reply && reply->type == type)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

struct OwnXDisplayOptions {
    QString screen = QStringLiteral("1280x1024x24");
    // False when the process already has a network namespace of its own that it must
    // stay in (a server of the program lives there).
    bool ownNetwork = true;
    int limitMs = kPatienceMs; // for each step: Xvfb naming its display, openbox taking over
};

class OwnXDisplay {
public:
    using Options = OwnXDisplayOptions;

    OwnXDisplay() = default;
    OwnXDisplay(const OwnXDisplay&) = delete;
    OwnXDisplay& operator=(const OwnXDisplay&) = delete;
    ~OwnXDisplay() { stop(); }

    // Empty once the display is up, DISPLAY names it and openbox manages its screen;
    // otherwise which condition was not met.
    QString start(const Options& options = Options())
    {
        const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString wmPath = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfbPath.isEmpty() || wmPath.isEmpty()) {
            missingPrograms = true;
            return QStringLiteral("Xvfb or openbox is not installed (scripts/install-deps installs both)");
        }
        const QString apart = KeepSocketsApart(options.ownNetwork);
        sockets = apart.isEmpty() ? QStringLiteral("sockets in namespaces of the process's own")
                                  : QStringLiteral("shared /tmp/.X11-unix, a display picked by Xvfb (") + apart +
                                        QStringLiteral(")");
        log = Log();
        QString why;
        // Only where displays are shared can another server take the one Xvfb tried.
        for (int attempt = 0; attempt < (apart.isEmpty() ? 1 : 3); ++attempt) {
            why = StartServer(xvfbPath, options);
            if (why.isEmpty())
                break;
        }
        if (!why.isEmpty())
            return why;
        ::setenv("DISPLAY", display.constData(), 1);
        // Not the session manager of a desktop the developer may be running it from.
        wm = Spawn({wmPath, QStringLiteral("--sm-disable")}, -1);
        if (wm < 0)
            return Errno("fork for openbox");
        return WaitForWindowManager(options.limitMs);
    }

    void stop()
    {
        for (pid_t* pid : {&wm, &xvfb})
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                ::waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
        if (log >= 0)
            ::close(log);
        log = -1;
    }

    QByteArray display;       // ":N"
    QString sockets;          // where the display's sockets are, for the test's log
    QByteArray windowManager; // its _NET_WM_NAME
    bool missingPrograms = false;

private:
    pid_t xvfb = -1, wm = -1;
    int log = -1; // what Xvfb and openbox write on stderr, for the messages

    static QString Errno(const char* what)
    {
        return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }

    // Empty when the sockets are the process's own, otherwise why not.
    static QString KeepSocketsApart(bool ownNetwork)
    {
        if (::geteuid() != 0)
            return QStringLiteral("not root");
        if (::unshare(CLONE_NEWNS | (ownNetwork ? CLONE_NEWNET : 0)) != 0)
            return Errno("unshare");
        // Nothing mounted here may reach the rest of the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("private mounts");
        if (ownNetwork) {
            // Loopback stays usable for servers a test starts.
            if (!BringLoopbackUp())
                return Errno("lo up");
        }
        if (::mkdir("/tmp/.X11-unix", 01777) != 0 && errno != EEXIST)
            return Errno("mkdir /tmp/.X11-unix");
        if (::mount("tmpfs", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=1777") != 0)
            return Errno("tmpfs on /tmp/.X11-unix");
        return {};
    }

    // An unnamed file that both programs write their messages to.
    static int Log()
    {
        char path[] = "/tmp/lt-x-display-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd >= 0) {
            ::unlink(path);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        return fd;
    }

    QString LogTail() const
    {
        if (log < 0)
            return {};
        const off_t size = ::lseek(log, 0, SEEK_END);
        const off_t from = size > 2000 ? size - 2000 : 0;
        QByteArray text(int(size - from), '\0');
        const ssize_t got = ::pread(log, text.data(), size_t(text.size()), from);
        text.truncate(got > 0 ? int(got) : 0);
        return text.trimmed().isEmpty() ? QString() : QStringLiteral("\nXvfb and openbox said:\n") + text.trimmed();
    }

    // The program, its output going to the log; `keepFd` stays open in it as fd 3.
    pid_t Spawn(const QStringList& args, int keepFd)
    {
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Not left behind when the process is killed (a test's time limit).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(log >= 0 ? log : null, STDOUT_FILENO);
            ::dup2(log >= 0 ? log : null, STDERR_FILENO);
            if (keepFd >= 0)
                ::dup2(keepFd, 3);
            ::close_range(keepFd >= 0 ? 4 : 3, ~0U, 0);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    static QString ExitStatus(int status)
    {
        if (WIFEXITED(status))
            return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return QStringLiteral("signal %1").arg(WTERMSIG(status));
        return QStringLiteral("status %1").arg(status);
    }

    QString StartServer(const QString& path, const Options& options)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return Errno("pipe");
        xvfb = Spawn({path, QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                      QStringLiteral("0"), options.screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                     fds[1]);
        ::close(fds[1]);
        // Xvfb writes the number once it takes connections; the pipe ends if it dies.
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        bool ended = false;
        while (!ended && !number.endsWith('\n')) {
            const qint64 left = options.limitMs - clock.elapsed();
            if (left <= 0)
                break;
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
                break;
            char buffer[16];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got > 0)
                number.append(buffer, int(got));
            else if (got == 0)
                ended = true;
        }
        ::close(fds[0]);
        number = number.trimmed();
        bool isNumber = false;
        number.toUInt(&isNumber);
        if (isNumber) {
            display = ":" + number;
            return {};
        }
        QString why;
        int status = 0;
        if (::waitpid(xvfb, &status, WNOHANG) == xvfb)
            why = QStringLiteral("Xvfb ended (%1) before it named its display").arg(ExitStatus(status));
        else {
            why = QStringLiteral("Xvfb named no display within %1 s").arg(options.limitMs / 1000);
            ::kill(xvfb, SIGTERM);
            ::waitpid(xvfb, nullptr, 0);
        }
        xvfb = -1;
        return why + QStringLiteral(" (") + sockets + QStringLiteral(")") + LogTail();
    }

    static xcb_window_t WindowIn(const QByteArray& value)
    {
        xcb_window_t window = XCB_WINDOW_NONE;
        if (value.size() == sizeof window)
            std::memcpy(&window, value.constData(), sizeof window);
        return window;
    }

    // The screen is openbox's once the root names a live check window that names itself
    // and carries the manager's name (the EWMH handshake).
    QString WaitForWindowManager(int limitMs)
    {
        xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return QStringLiteral("no connection to the display %1 that Xvfb named").arg(QString::fromLatin1(display)) +
                   LogTail();
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
        const xcb_atom_t check = XAtom(c, "_NET_SUPPORTING_WM_CHECK"), name = XAtom(c, "_NET_WM_NAME"),
                         utf8 = XAtom(c, "UTF8_STRING");
        QElapsedTimer clock;
        clock.start();
        QString state, why;
        for (;;) {
            const xcb_window_t named = WindowIn(XProperty(c, root, check, XCB_ATOM_WINDOW));
            if (named == XCB_WINDOW_NONE) {
                state = QStringLiteral("the root window has no _NET_SUPPORTING_WM_CHECK");
            } else if (WindowIn(XProperty(c, named, check, XCB_ATOM_WINDOW)) != named) {
                state = QStringLiteral("_NET_SUPPORTING_WM_CHECK names 0x%1, which is gone or does not name itself")
                            .arg(named, 0, 16);
            } else {
                windowManager = XProperty(c, named, name, utf8);
                if (!windowManager.isEmpty())
                    break;
                state = QStringLiteral("the check window 0x%1 has no _NET_WM_NAME").arg(named, 0, 16);
            }
            int status = 0;
            if (::waitpid(wm, &status, WNOHANG) == wm) {
                wm = -1;
                why = QStringLiteral("openbox ended (%1) before it took over the screen: ").arg(ExitStatus(status));
                break;
            }
            const qint64 left = limitMs - clock.elapsed();
            if (left <= 0) {
                why = QStringLiteral("openbox did not take over the screen within %1 s: ").arg(limitMs / 1000);
                break;
            }
            // A property change on the root wakes this; the bound only lets it notice
            // that openbox has ended.
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&p, 1, int(qMin<qint64>(left, 100)));
            while (xcb_generic_event_t* event = xcb_poll_for_event(c))
                std::free(event);
            if (xcb_connection_has_error(c)) {
                why = QStringLiteral("the display %1 went away while waiting for openbox: ")
                          .arg(QString::fromLatin1(display));
                break;
            }
        }
        xcb_disconnect(c);
        return why.isEmpty() ? QString() : why + state + LogTail();
    }
};
