#pragma once
// The address of the first "href=" of a page line, as the scan takes it: up to the
// first quote or ">", blanks trimmed, and dropped (empty result) when it cannot lead
// to a page: too short, a script or mail link, a file type that is no page, a local
// file, or an anchor.

#include <QString>

QString ExtractHrefLink(const QString& line);
