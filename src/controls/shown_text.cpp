#include "controls/shown_text.h"

#include <QFontMetrics>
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

void ChopLastCharacter(QString& line)
{
    const qsizetype n = line.size();
    line.chop(n >= 2 && line.at(n - 1).isLowSurrogate() && line.at(n - 2).isHighSurrogate() ? 2 : 1);
}

} // namespace

QString TipText(const QString& text, const QFontMetrics& metrics, int width, int height)
{
    width = std::max(width, 1);
    const int maxLines = std::max(1, height / std::max(1, metrics.lineSpacing()));
    if (text.size() <= kShownTextChars) {
        const QRect whole = metrics.boundingRect(QRect(0, 0, 1 << 24, 1 << 24), 0, text);
        if (whole.width() <= width && text.count(QLatin1Char('\n')) < maxLines)
            return text;
    }

    QStringList lines;
    QString line;
    int lineWidth = 0;
    qsizetype at = 0;
    const qsizetype end = std::min(text.size(), kTipTextChars);
    while (at < end && lines.size() < maxLines) {
        if (text.at(at) == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            lineWidth = 0;
            ++at;
            continue;
        }
        const qsizetype n = UnitAt(text, at);
        const QString glyph = text.mid(at, n);
        const int advance = metrics.horizontalAdvance(glyph);
        if (lineWidth + advance > width && !line.isEmpty()) {
            lines << line;
            line.clear();
            lineWidth = 0;
            continue;
        }
        line += glyph;
        lineWidth += advance;
        at += n;
    }
    if (lines.size() < maxLines)
        lines << line; // the text ended inside it
    if (at < text.size()) {
        // More than fits: the last line makes room for the mark that says so.
        const QString more(QChar(0x2026));
        QString& last = lines.last();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + more) > width)
            ChopLastCharacter(last);
        last += more;
    }
    return lines.join(QLatin1Char('\n'));
}
