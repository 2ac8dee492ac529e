#pragma once
// A small reader for the rich text the program ships (its help file): groups,
// paragraphs and line breaks, tabs, bold, italic, underline, font sizes, fonts
// from the font table, colours from the colour table, paragraph alignment and
// indents, Windows-1252 bytes (\'hh and raw) and Unicode characters (\uN with
// the \ucN fallback skip). Destinations it does not show (\*\..., font and
// colour tables, style sheet, document info, pictures, headers and footers)
// are read over. Malformed input (unbalanced braces, a truncated file, stray
// bytes) gives whatever text could be read; the reader never loops and never
// reads past its input.

#include <QByteArray>
#include <QChar>
#include <QString>

class QTextDocument;

// Replaces the document's contents with the RTF data. False when the data does
// not start with "{\rtf" (leading blanks and line breaks aside): the document
// is then left empty.
bool ReadRtf(const QByteArray& data, QTextDocument* document);

// ReadRtf on a file's bytes. False when the file cannot be read or holds no RTF.
bool ReadRtfFile(const QString& path, QTextDocument* document);

// The character a Windows-1252 byte stands for (the five unassigned bytes give
// themselves, as Windows does).
QChar Cp1252ToUnicode(unsigned char byte);
