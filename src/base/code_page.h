#pragma once
// The single-byte code page the program reads and writes web text and older files in.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "base/yield.h"

// Windows-1252 text, one character per byte. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the
// same number, so every byte survives a round trip.
QString DecodeAnsi(QByteArrayView bytes);
// The same into `out`, which has room for bytes.size() characters.
void DecodeAnsiTo(QByteArrayView bytes, QChar* out);
// The same, `piece` bytes at a time with slices.goOn() between them, for a text big
// enough to hold the window up; nothing when goOn() said no.
std::optional<QString> DecodeAnsi(QByteArrayView bytes, SlicedYield& slices, qsizetype piece = kLongTextChars);
// The reverse; a character the code page cannot hold becomes "?".
QByteArray EncodeAnsi(const QString& text);
// The same into `out`, which has room for text.size() bytes.
void EncodeAnsiTo(QStringView text, char* out);
// One character of that code page: its byte, or "?".
uchar AnsiCode(QChar c);
