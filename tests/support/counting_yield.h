#pragma once
// A yield for work done a piece at a time: counts how often it ran, and from its
// `stopAt`-th run on (0: never) answers stop.

#include <QString>

#include "base/yield.h"

struct CountingYield {
    int calls = 0;
    int stopAt = 0;
    AutomationYield yield()
    {
        return [this] {
            ++calls;
            return stopAt == 0 || calls < stopAt;
        };
    }
};

// That yield behind a SlicedYield with no time slice, for the forms that work in pieces:
// a turn at every goOn(), so the turns follow the pieces and not the clock.
struct CountingSlices : CountingYield {
    explicit CountingSlices(int stopAt = 0) : CountingYield{0, stopAt} {}
    CountingSlices(const CountingSlices&) = delete;
    CountingSlices& operator=(const CountingSlices&) = delete;
    AutomationYield turn = yield();
    SlicedYield slices{turn, 0};
};

// What is asked of work done in pieces on a long input, given as work(slices), which
// gives its result or nothing once a turn said stop: the result of the work done at once
// (`whole`), more than one turn on the way, and a stop at the stopAt-th turn ending the
// work there, with nothing back and no turn after it. Empty when all holds, else what
// did not.
template <typename Work, typename Whole>
QString PiecesFault(const Work& work, const Whole& whole, int stopAt = 1)
{
    CountingSlices counted;
    const auto result = work(counted.slices);
    if (!result)
        return QStringLiteral("nothing back without a stop");
    if (!(*result == whole))
        return QStringLiteral("not what the work done at once gives");
    if (counted.calls < 2)
        return QStringLiteral("%1 turns on a long input").arg(counted.calls);
    CountingSlices stopped(stopAt);
    if (work(stopped.slices))
        return QStringLiteral("a result after a stop");
    if (stopped.calls != stopAt)
        return QStringLiteral("%1 turns, the stop at turn %2").arg(stopped.calls).arg(stopAt);
    return {};
}
