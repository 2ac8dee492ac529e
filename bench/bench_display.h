#pragma once
// A display for the benchmarks that show the real windows: Xvfb (1920x1200, software
// rendering) and openbox when there is none, so windows can be maximised and
// minimised as on a desktop. Both are stopped again at exit.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "support/x_display.h"

namespace bench {

// Xvfb and openbox when there is no display (tests/support/x_display.h): a display of
// the benchmark's own, and openbox managing it before any window is shown. Call before
// the process starts any thread; `ownNetwork` false when the process already has a
// network namespace that it must stay in.
struct XDisplay {
    OwnXDisplay own;
    bool start(bool ownNetwork = true)
    {
        if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
            return true;
        OwnXDisplay::Options options;
        options.screen = QStringLiteral("1920x1200x24");
        options.ownNetwork = ownNetwork;
        const QString why = own.start(options);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "no display: %s\n", qPrintable(why));
            return false;
        }
        std::printf("display: Xvfb %s 1920x1200x24, %s; %s\n", own.display.constData(),
                    own.windowManager.constData(), qPrintable(own.sockets));
        return true;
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
