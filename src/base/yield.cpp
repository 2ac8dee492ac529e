/*
 * Holds a test switch that cuts slices to 0 ms, so a SlicedYield created while it is on yields at
 * every goOn().
 */
#include "base/yield.h"
#include "app/test_hooks.h"

#include <atomic>

namespace {

std::atomic<bool> turnAtEveryPoint{false};

} // namespace

void SetTurnAtEveryPointForTests(bool on) { turnAtEveryPoint.store(on, std::memory_order_relaxed); }

qint64 SliceMsInUse(qint64 sliceMs) { return turnAtEveryPoint.load(std::memory_order_relaxed) ? 0 : sliceMs; }
