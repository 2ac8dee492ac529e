#pragma once
// A display for the benchmarks that show the real windows: Xvfb (1920x1200, software
// rendering) and openbox when there is none, so windows can be maximised and
// minimised as on a desktop. Both are stopped again at exit.

#include <QString>

#include <cstdio>
#include <cstdlib>

#include "support/x_display.h"

namespace bench {

// Xvfb and openbox when there is no display (tests/support/x_display.h): a display of
// the benchmark's own, and openbox managing it before any window is shown. Call before
// the process starts any thread; `ownNetwork` false when the process already has a
// network namespace that it must stay in.
struct XDisplay {
    OwnXDisplay own;
    bool start(bool ownNetwork = true)
    {
        if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
            return true;
        OwnXDisplay::Options options;
        options.screen = QStringLiteral("1920x1200x24");
        options.ownNetwork = ownNetwork;
        const QString why = own.start(options);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "no display: %s\n", qPrintable(why));
            return false;
        }
        std::printf("display: Xvfb %s 1920x1200x24, %s; %s\n", own.display.constData(),
                    own.windowManager.constData(), qPrintable(own.sockets));
        return true;
    }
};

} // namespace bench
