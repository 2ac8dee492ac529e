#pragma once
// Whether the event loop kept turning: a short timer whose longest gap between two
// ticks is the longest the program did not answer.
//
// A busy machine leaves the thread ready to run with no processor free, for as long
// as the other programs' turns last; that is the machine's load, not the program's
// doing, and the kernel counts it for each thread. It is left out of every gap, so that
// a gap is what the program spent working or waiting. Where the kernel keeps no such
// count, gaps are taken whole.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// Milliseconds the calling thread has spent ready to run without a processor since it
// started; 0 where the kernel does not say.
inline qint64 ThreadRunQueueMs()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "re");
    if (!file)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
    std::fclose(file);
    return read ? qint64(waiting / 1000000) : 0;
}

// A moment on both of ProgramClock's clocks; -1 on both until it is taken.
struct Moment {
    qint64 wall = -1;
    qint64 program = -1;
    bool taken() const { return wall >= 0; }
};

// A clock for the calling thread that stops while the thread waits for a processor:
// how long something took there, less the machine's load. For upper bounds only;
// what has to last at least so long is measured on the wall clock beside it.
class ProgramClock {
public:
    void start()
    {
        wall.start();
        queuedAtStart = ThreadRunQueueMs();
    }
    qint64 elapsed() const { return wall.elapsed() - (ThreadRunQueueMs() - queuedAtStart); }
    qint64 wallElapsed() const { return wall.elapsed(); }
    Moment now() const { return {wall.elapsed(), elapsed()}; }

private:
    QElapsedTimer wall;
    qint64 queuedAtStart = 0;
};

class FreezeWatch {
public:
    FreezeWatch()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        since.start();
        queued = ThreadRunQueueMs();
        timer.start();
    }
    // Call on the thread that made the watch.
    qint64 longestGapMs()
    {
        tick();
        return longest;
    }

private:
    void tick()
    {
        const qint64 now = ThreadRunQueueMs();
        longest = std::max(longest, since.restart() - (now - queued));
        queued = now;
    }
    QTimer timer;
    QElapsedTimer since;
    qint64 queued = 0;
    qint64 longest = 0;
};
