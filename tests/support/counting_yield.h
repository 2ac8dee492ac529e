#pragma once
// A yield for work done a slice at a time: counts how often it ran, and from its
// `stopAt`-th run on (0: never) answers stop.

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
