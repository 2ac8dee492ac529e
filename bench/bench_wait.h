#pragma once
// Waiting in the benchmarks that show the real windows: events run until something
// is so, and how late a timer comes while the window works.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace bench {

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
