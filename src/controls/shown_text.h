#pragma once
// Texts shown in a narrow place (a list cell, a status panel) are laid out only as
// far as any such place could show them: laying out a text costs time in its whole
// length, and a cell may hold megabytes.

#include <QString>

// More characters than the widest column or panel shows: the narrowest glyphs are a
// few pixels wide, so this many reach well past any screen.
constexpr qsizetype kShownTextChars = 4096;

// The text, or its first kShownTextChars characters (never half a surrogate pair).
QString ShownText(const QString& text);

class QFontMetrics;

// A tool tip's text that fits in `width` × `height` pixels as laid out with `metrics`:
// the text itself when it does; otherwise broken into lines no wider than the width,
// and when even those are too many, cut there and ended with "…". A character
// narrower than the font's narrowest visible ASCII one counts as an average one:
// characters that take no width (joiners, combining marks) would never fill a line,
// and a cell may hold megabytes of them; so counted, they make a tip no longer than
// ordinary text does.
QString TipText(const QString& text, const QFontMetrics& metrics, int width, int height);
