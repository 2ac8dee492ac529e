#pragma once
// The automation window's long steps let other events run at fixed points. The
// window hands them this function: it runs pending events and answers whether the
// step may go on (false once the window is closing or gone).

#include <functional>

using AutomationYield = std::function<bool()>;

// Runs the yield when there is one; no yield means "go on".
inline bool YieldAndGoOn(const AutomationYield& yield) { return !yield || yield(); }
