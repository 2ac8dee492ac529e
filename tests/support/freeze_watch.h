#pragma once
// Whether the event loop kept turning: a short timer whose longest gap between two
// ticks is the longest the program did not answer.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class FreezeWatch {
public:
    FreezeWatch()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        since.start();
        timer.start();
    }
    qint64 longestGapMs()
    {
        tick();
        return longest;
    }

private:
    void tick() { longest = std::max(longest, since.restart()); }
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
};
