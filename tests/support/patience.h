#pragma once
// How long a test waits, at most, for something that is bound to happen: many times
// what it takes on an idle machine, so that a loaded one (a sanitizer build on two
// cores beside other suites) still sees it happen. A fault still fails, only later.

inline constexpr int kPatienceMs = 60000;
