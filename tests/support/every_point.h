#pragma once
// While one lives, work done in time slices takes a turn at every point where it may,
// however quickly it went: a test that needs a turn inside such work, or counts its
// turns, gets the same ones on any machine.

#include "app/test_hooks.h"

struct TurnAtEveryPoint {
    TurnAtEveryPoint() { SetTurnAtEveryPointForTests(true); }
    ~TurnAtEveryPoint() { SetTurnAtEveryPointForTests(false); }
    TurnAtEveryPoint(const TurnAtEveryPoint&) = delete;
    TurnAtEveryPoint& operator=(const TurnAtEveryPoint&) = delete;
};
