#pragma once
// Files set up and read back from outside the routines under test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <functional>
#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The file's bytes; "<unreadable>" when it cannot be opened, which no test writes.
inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces the file with `bytes`, making its folder first; false when any of it fails.
[[nodiscard]] inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Root may write any file, so what a user may not write can only be tried as another
// user: when the tests run as root, `step` runs in a child process with the ids of
// "nobody" (65534), after the given entries were handed to that user. Returns what
// `step` returned, or -1 when the child could not run it.
inline int AsPlainUser(const std::function<int()>& step, const QStringList& entries = {})
{
    if (::geteuid() != 0)
        return step();
    for (const QString& entry : entries)
        if (::lchown(QFile::encodeName(entry).constData(), 65534, 65534) != 0)
            return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(step() & 0x7f);
    }
    // Bounded: a child stuck on a lock another thread held at the fork must not hang
    // the suite.
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if ((done < 0 && errno != EINTR) || waited == 3000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}
