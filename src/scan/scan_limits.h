#pragma once
// The bounds of a scan, each set here once.

#include <QtGlobal>

// Size of the page history: indices 0 to 99999.
inline constexpr qint32 kPageHistorySize = 100000;

// The most of one page that is kept, by the scan and by the web fetch alike; the rest
// is dropped.
inline constexpr qsizetype kMaxPageBytes = qsizetype(32) << 20;
