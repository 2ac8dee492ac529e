#pragma once
// Turns the address of an "href=" into the scan's form of a page address: a host,
// then an optional path, no scheme. These are plain text rules, applied in a fixed
// order; they are deliberately not a general URL parser.

#include <QString>
#include <optional>

#include "base/yield.h"

// Resolves `link` against the page being read: `strHost` is its host (no scheme, no
// "/"), `strCurDir` its folder (no scheme, ending in "/"). Returns the resolved
// address and leaves the same text in `link`.
QString ResolveLink(QString& link, const QString& strHost, const QString& strCurDir);
// The same, the parts put in front of the link copied in pieces (JoinInSlices);
// nothing once goOn() said no, `link` then as it stood before that copy.
std::optional<QString> ResolveLink(QString& link, const QString& strHost, const QString& strCurDir,
                                   SlicedYield& slices);

// The parent folder of an address, ending in "/": "host/dir/page.html" gives
// "host/dir/", "host/dir/" gives "host/", a bare host gives the host and "/".
QString backDir(QString address);

// Completes the endings that link extraction cuts short (".as", ".ht", ".ph") and drops
// stray attribute remnants ("/hre", "/href", "/http:", "/http"), in that order.
void RepairLinkEnding(QString& link);

// Removes every "http://" and "https://" from a link; true when one was there, so the
// link names its own host.
bool StripLinkSchemes(QString& link);

// True when the link holds one of the texts that mark an address with a host of its
// own ("ww2.", ".com", "www.", ".net", ".edu", ".gov"), ignoring case.
bool HasHostMark(const QString& link);
