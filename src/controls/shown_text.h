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
