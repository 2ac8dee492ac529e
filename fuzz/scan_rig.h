#pragma once
// The tests' scan engine and window stand-in, set so that it shows nothing: every
// page the engine is given is the last one of the last site, so each step ends in
// Stop and never opens a connection of its own.

#include "support/scan_host.h"

struct ScanRig : Rig {
    ScanRig()
    {
        host.auto2 = 0;
        host.audioEmail = host.audioNext = host.audioFinished = 0;
        host.maxPages = 0; // no second page
    }
    // Drops what the stand-in recorded, so a long run does not pile it up.
    void forgetShown()
    {
        host.reports = 0;
        host.messages.clear();
        host.focus.clear();
        host.sounds.clear();
    }
};
