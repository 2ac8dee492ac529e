#pragma once
// One GET of a script on the user's web server, for result posting. Unlike the
// plain web fetch it tells a request that failed from one that answered nothing.

#include <QString>

#include "base/yield.h"

struct ScriptAnswer {
    bool ok = false;     // a complete answer; not after no connection, a broken transfer,
                         // an HTTP error status, or when the caller stopped it
    int httpStatus = 0;  // 0 when no response came
    QString error;       // why it failed, for the log
    QString body;        // what arrived (Windows-1252), also for a failure
};

// Requests `address`. An address without any scheme gets "http://" in front, in the
// caller's variable too. Same client rules as the web fetch (no proxy, no cache,
// redirects followed, connect and stall time limits, the test endpoint override).
// `yield` runs between 256-byte pieces of the answer (not after the first); when it
// answers false the transfer is given up.
ScriptAnswer RequestScript(QString& address, const AutomationYield& yield = {});
