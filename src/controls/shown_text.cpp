#include "controls/shown_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QRect>
#include <QStringList>

#include <algorithm>

QString ShownText(const QString& text)
{
    if (text.size() <= kShownTextChars)
        return text;
    qsizetype n = kShownTextChars;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

namespace {

// Characters of the text from `at` that make one glyph's worth: a surrogate pair is two.
qsizetype UnitAt(const QString& text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

// Characters of one glyph's worth at the end of the line: a surrogate pair is two.
qsizetype LastUnit(const QString& line)
{
    const qsizetype n = line.size();
    return n >= 2 && line.at(n - 1).isLowSurrogate() && line.at(n - 2).isHighSurrogate() ? 2 : 1;
}

// The width of a text as the tip's label measures it: its widest line.
int LaidOutWidth(const QFontMetrics& metrics, const QString& text)
{
    return metrics.boundingRect(QRect(0, 0, 1 << 24, 1 << 24), 0, text).width();
}

constexpr int kMostMarksInRow = 30;

// The advance of the font's narrowest visible character of plain ASCII.
qreal NarrowestAdvance(const QFontMetricsF& metrics)
{
    qreal narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (char c = '!'; c <= '~'; ++c)
        narrowest = std::min(narrowest, metrics.horizontalAdvance(QLatin1Char(c)));
    return narrowest;
}

} // namespace

QString TipText(const QString& text, const QFontMetrics& metrics, int width, int height)
{
    width = std::max(width, 1);
    const int maxLines = std::max(1, height / std::max(1, metrics.lineSpacing()));
    if (text.size() <= kShownTextChars) {
        if (LaidOutWidth(metrics, text) <= width && text.count(QLatin1Char('\n')) < maxLines)
            return text;
    }

    // Advances are added up unrounded (rounded ones drift a pixel every few narrow
    // letters), and each finished line is measured whole, which kerning and shaping
    // may make wider than its characters one by one.
    const QFontMetricsF exact(metrics);
    const qreal narrowest = NarrowestAdvance(exact);
    const qreal average = std::max<qreal>(exact.averageCharWidth(), 1);
    QHash<QString, qreal> advances;
    QStringList lines;
    QString line;
    qreal lineWidth = 0;
    int marksInRow = 0;
    qsizetype at = 0;
    const auto endLine = [&] {
        while (line.size() > LastUnit(line) && LaidOutWidth(metrics, line) > width) {
            const qsizetype n = LastUnit(line);
            line.chop(n);
            at -= n;
        }
        lines << line;
        line.clear();
        lineWidth = 0;
        marksInRow = 0;
    };
    for (;;) {
        while (at < text.size() && lines.size() < maxLines) {
            if (text.at(at) == QLatin1Char('\n')) {
                const qsizetype before = at;
                endLine();
                if (at == before)
                    ++at; // taken once the line before it fits
                continue;
            }
            const qsizetype n = UnitAt(text, at);
            const QString glyph = text.mid(at, n);
            // Measuring a character shapes it, which costs far more than looking it
            // up; a long tip holds few different ones.
            qreal advance = 0;
            if (const auto known = advances.constFind(glyph); known != advances.constEnd()) {
                advance = *known;
            } else {
                advance = exact.horizontalAdvance(glyph);
                if (advance < narrowest)
                    advance = average; // takes next to no room, and would fill none
                advances.insert(glyph, advance);
            }

            // Marks pile up on one character, and laying out a pile costs time in the
            // square of its height: a line holds no more of them in a row than
            // Unicode's stream-safe text has.
            const bool mark = glyph.at(0).combiningClass() != 0;
            if ((lineWidth + advance > width || (mark && marksInRow >= kMostMarksInRow)) && !line.isEmpty()) {
                endLine();
                continue;
            }
            marksInRow = mark ? marksInRow + 1 : 0;
            line += glyph;
            lineWidth += advance;
            at += n;
        }
        if (lines.size() >= maxLines)
            break;
        endLine(); // the text ended inside it, unless that gave characters back
        if (at == text.size())
            break;
    }
    if (at < text.size()) {
        // More than fits: the last line makes room for the mark that says so.
        const QString more(QChar(0x2026));
        QString& last = lines.last();
        while (!last.isEmpty() && LaidOutWidth(metrics, last + more) > width)
            last.chop(LastUnit(last));
        last += more;
    }
    return lines.join(QLatin1Char('\n'));
}
