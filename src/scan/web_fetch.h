#pragma once
// The blocking web fetch (libcurl's multi interface, run from the calling thread) and
// the form-style URL encoding.
// Web text is read in the single-byte code page of base/code_page.h.

#include <QString>
#include <functional>

// Fetches one address and returns its body as text (Windows-1252). When the address
// has no scheme the caller's variable gets "http://" in front first and keeps it.
// The HTTP status is not looked at: an error page's body comes back like any other. Returns "" when the address cannot be opened (bad host, refused
// connection); a transfer that breaks off returns what arrived until then.
//
// Blocks the calling thread, but processes pending events between 256-byte chunks of
// the body (not after the first) and, while it waits for the server (connecting, the
// header, the next bytes), at least every 20 ms; so the caller must cope with
// re-entrant events. After each such turn `goOn` (when given) is asked: false gives
// the transfer up at once, and what arrived is returned. Redirects are followed; no
// proxy, no cache. Gives up when the connection is not made within 30 seconds, when
// less than 1 byte per second arrives for 60 seconds, or, with a `timeLimitSeconds`
// above 0, once the whole fetch has taken that long. Honours the test endpoint
// override (net_endpoint.h).
QString GetUrlSource(QString& address, const std::function<bool()>& goOn = {}, int timeLimitSeconds = 0);

// The client behind GetUrlSource, for callers that must tell a failed request from
// one that answered nothing.
struct UrlFetch {
    QString body;           // what arrived (Windows-1252), also for a failure
    bool ok = false;         // the transfer ran to its end
    bool stopped = false;    // `between` asked to give up
    bool truncated = false;  // the body passed `maxBytes` and was cut off
    int httpStatus = 0;      // 0 when no response came
    QString error;           // the client's reason when the transfer did not end well
};
// Same address rule, client settings and time limits as GetUrlSource. `between` runs
// where GetUrlSource lets events in (between 256-byte chunks of the body but not
// after the first, and every 20 ms of waiting); when it answers false the transfer is
// given up.
UrlFetch FetchUrl(QString& address, const std::function<bool()>& between, qsizetype maxBytes,
                  int timeLimitSeconds = 0);

// Form-style encoding of an address before it is handed on: every "http://" (any
// case) is removed from the caller's variable; A-Z a-z 0-9 . - _ * stay, a blank
// becomes "+", every other character "%XX" of its Windows-1252 code (upper-case
// hex). When "http://" was removed, the result gets "http://" in front.
QString UrlEncode(QString& text);
