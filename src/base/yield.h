#pragma once
// The automation window's long steps let other events run at fixed points. The
// window hands them this function: it runs pending events and answers whether the
// step may go on (false once the window is closing or gone).

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

using AutomationYield = std::function<bool()>;

// A text (or bytes) this long takes a millisecond or more to copy or convert: work over
// a longer one goes a piece of this many at a time, asking a SlicedYield between the
// pieces whether the window is due a turn. A shorter one goes through at once.
inline constexpr qsizetype kLongTextChars = qsizetype(1) << 20;

// Runs the yield when there is one; no yield means "go on".
inline bool YieldAndGoOn(const AutomationYield& yield) { return !yield || yield(); }

// The slice that work done in time slices (SlicedYield, a body's inflate) works with:
// `sliceMs`, or none while a test has every point take a turn
// (SetTurnAtEveryPointForTests).
qint64 SliceMsInUse(qint64 sliceMs);

// For loops over long input with no natural stopping points: runs the yield once a
// time slice has passed, so the window stays responsive without paying for an event
// round at every step. goOn() is cheap enough to call per item.
class SlicedYield {
public:
    explicit SlicedYield(const AutomationYield& yield, qint64 sliceMs = 10)
        : m_yield(yield), m_sliceMs(SliceMsInUse(sliceMs))
    {
        if (m_yield)
            m_clock.start();
    }
    // No yield: goOn() always goes on, for the callers that take no turns.
    SlicedYield() : SlicedYield(NoYield()) {}
    SlicedYield(const SlicedYield&) = delete;
    SlicedYield& operator=(const SlicedYield&) = delete;
    bool goOn()
    {
        if (!m_yield || m_clock.elapsed() < m_sliceMs)
            return true;
        m_clock.restart();
        return m_yield();
    }

private:
    static const AutomationYield& NoYield()
    {
        static const AutomationYield none;
        return none;
    }
    const AutomationYield& m_yield;
    qint64 m_sliceMs;
    QElapsedTimer m_clock;
};
