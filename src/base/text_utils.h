#pragma once
// Text helpers shared by the shell and the scan: the program compares most texts
// ignoring case and converts numbers the way its entry fields accept them.

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include "base/yield.h"

// Every occurrence of `what`, ignoring case, replaced by `with`, left to right.
QString ReplaceNoCase(const QString& text, const QString& what, const QString& with);
bool ContainsNoCase(const QString& text, const QString& what);

// A number typed by a user as a 16-bit signed integer: blanks around it and a
// leading sign are accepted, a fraction is rounded (halves to even). Empty when
// the text holds no number or one outside -32768..32767.
std::optional<int> ToInt16(const QString& text);

// The same, for a 32-bit signed integer.
std::optional<qint32> ToInt32(const QString& text);

// At least three digits, "0" put in front: 7 -> "007", 1234 -> "1234".
QString ThreeDigits(qint64 n);

// Adds to a counter without passing the largest 32-bit value.
inline qint32 SaturatingAdd(qint32 value, qint32 add)
{
    const qint64 sum = qint64(value) + add;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return qint32(sum);
}

// The parts run together, copied kLongTextChars characters at a time with
// slices.goOn() between the pieces: a text of millions of characters takes tens of
// milliseconds to copy whole. Nothing once goOn() said no.
std::optional<QString> JoinInSlices(std::initializer_list<QStringView> parts, SlicedYield& slices);

// Blanks (spaces only) removed from both ends, as typed and extracted texts are trimmed.
QString TrimBlanks(const QString& text);

// The text's lines, ending at CR LF, a lone CR or a lone LF; text after the last line
// end is a line too.
QStringList SplitLinesAtAnyBreak(const QString& text);

// The same lines one at a time, for a text too big to hold twice.
class LineReader {
public:
    explicit LineReader(const QString& text) : m_text(text) {}
    // The next line into `line`; false after the last. With `slices`, the search for a
    // line's end runs them as it goes, so a line of many megabytes does not hold up the
    // events; once they say stop, false, and stopped() tells it from the end.
    bool next(QString& line, SlicedYield* slices = nullptr);
    bool stopped() const { return m_stopped; }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
    bool m_stopped = false;
};

// True when the text is empty or a single blank (the program's test of an unfilled field).
inline bool IsBlankField(const QString& text) { return text.isEmpty() || text == QLatin1String(" "); }
