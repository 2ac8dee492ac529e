#pragma once
// A display for the benchmarks that show the real windows: Xvfb (1920x1200, software
// rendering) and openbox when there is none, so windows can be maximised and
// minimised as on a desktop. Both are stopped again at exit.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Xvfb and a window manager when there is no display; stopped again at exit.
struct XDisplay {
    pid_t xvfb = -1, wm = -1;
    bool start()
    {
        if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
            return true;
        const std::string xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
        if (xvfbPath.empty()) {
            std::fprintf(stderr, "no display and no Xvfb (scripts/install-deps installs it)\n");
            return false;
        }
        const std::string name = ":" + std::to_string(90 + ::getpid() % 500);
        xvfb = Spawn({xvfbPath, name, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
        ::setenv("DISPLAY", name.c_str(), 1);
        const std::string socket = "/tmp/.X11-unix/X" + name.substr(1);
        for (int i = 0; i < 100 && ::access(socket.c_str(), F_OK) != 0; ++i)
            ::usleep(50000);
        const std::string wmPath = QStandardPaths::findExecutable(QStringLiteral("openbox")).toStdString();
        if (!wmPath.empty()) {
            wm = Spawn({wmPath});
            ::usleep(500000);
        } else {
            std::printf("no openbox: the window cannot be maximised or minimised\n");
        }
        std::printf("display: Xvfb %s 1920x1200x24%s\n", name.c_str(), wmPath.empty() ? "" : ", openbox");
        return true;
    }
    ~XDisplay()
    {
        for (pid_t pid : {wm, xvfb})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
    }
    static pid_t Spawn(const std::vector<std::string>& args)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            FILE* null = std::fopen("/dev/null", "w");
            if (null) {
                ::dup2(fileno(null), STDOUT_FILENO);
                ::dup2(fileno(null), STDERR_FILENO);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
};

// Runs events until `done` or `timeoutMs`.
inline void WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// How late a 10 ms timer comes: the longest time the window did not answer.
struct StallWatch {
    double maxMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    StallWatch()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            maxMs = std::max(maxMs, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0);
            sinceTick.start();
        });
    }
    void start()
    {
        sinceTick.start();
        ticker.start();
    }
    void stop() { ticker.stop(); }
};

} // namespace bench
