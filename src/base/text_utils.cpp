/*
 * Searches, converts, joins and splits text. Number conversion runs through one strict parser,
 * after which each caller applies its own integer range. The work meant for very long texts goes
 * in pieces and asks a SlicedYield between them; a refusal ends it without a result. LineReader
 * keeps only a reference and a position, so the text it reads must outlive it and stay unchanged.
 */
#include "base/text_utils.h"

#include "base/fold_search.h"

#include <algorithm>
#include <cmath>

QString ReplaceNoCase(const QString& text, const QString& what, const QString& with)
{
    return FoldSearch::ReplaceNoCase(text, QStringView(what), with);
}

bool ContainsNoCase(const QString& text, const QString& what)
{
    return FoldSearch::ContainsNoCase(text, what);
}

static std::optional<double> ParseNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only plain decimal notation: sign, digits, an optional fraction.
    int i = 0;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))
        ++i;
    bool digits = false;
    bool dot = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128)
            digits = true;
        else if (c == QLatin1Char('.') && !dot)
            dot = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Rounding comes before the callers' range checks: 2.5 gives 2, 3.5 gives 4, and 32767.5
    // becomes 32768, which ToInt16 refuses.
    return std::nearbyint(v); // default rounding mode: halves to even
}

std::optional<int> ToInt16(const QString& text)
{
    const auto v = ParseNumber(text);
    if (!v || *v < -32768.0 || *v > 32767.0)
        return std::nullopt;
    return int(*v);
}

std::optional<qint32> ToInt32(const QString& text)
{
    const auto v = ParseNumber(text);
    // A double holds every 32-bit integer exactly, so both limits compare without error and the
    // cast cannot overflow.
    if (!v || *v < double(INT32_MIN) || *v > double(INT32_MAX))
        return std::nullopt;
    return qint32(*v);
}

QString ThreeDigits(qint64 n)
{
    QString s = QString::number(n);
    while (s.size() < 3)
        s.prepend(QLatin1Char('0'));
    return s;
}

std::optional<QString> JoinInSlices(std::initializer_list<QStringView> parts, SlicedYield& slices)
{
    // Summing the sizes first allows a single allocation; the copying below then fills every
    // character of the uninitialized buffer.
    qsizetype size = 0;
    for (const QStringView part : parts)
        size += part.size();
    QString out(size, Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype inPiece = 0; // characters copied since the last goOn()
    for (QStringView part : parts) {
        while (!part.isEmpty()) {
            // The count runs on across parts, and goOn() is asked only when more text remains. Two
            // parts of 600000 characters are copied as 600000, 448576, a goOn(), then 151424.
            if (inPiece == kLongTextChars) {
                if (!slices.goOn())
                    return std::nullopt;
                inPiece = 0;
            }
            const qsizetype take = std::min(part.size(), kLongTextChars - inPiece);
            to = std::copy(part.data(), part.data() + take, to);
            part = part.sliced(take);
            inPiece += take;
        }
    }
    return out;
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Tabs and line breaks stay, unlike with trimmed(). In a text of blanks only, begin reaches
    // end and the result is empty.
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

bool LineReader::next(QString& line, SlicedYield* slices)
{
    const qsizetype n = m_text.size();
    if (m_stopped || m_pos >= n)
        return false;
    constexpr qsizetype kStretch = qsizetype(1) << 16;
    const QChar* const data = m_text.constData();
    qsizetype i = m_pos;
    for (;;) {
        // The search pauses after each 65536 characters without a line end. Stopping leaves m_pos
        // and the caller's line untouched, and m_stopped makes later calls return false too.
        const qsizetype end = std::min(n, i + kStretch);
        while (i < end && data[i] != QLatin1Char('\r') && data[i] != QLatin1Char('\n'))
            ++i;
        if (i < end || i == n)
            break;
        if (slices && !slices->goOn()) {
            m_stopped = true;
            return false;
        }
    }
    const qsizetype length = i - m_pos;
    // A line that is the whole text is also taken here, since mid() then shares the string's data
    // instead of copying it.
    if (!slices || length <= kStretch || length == n) {
        line = m_text.mid(m_pos, length);
    } else {
        // A long line is copied a stretch at a time too: one copy of many megabytes (and
        // the fresh pages it writes) held up the events for a third of a second.
        QString copy;
        copy.reserve(length);
        for (qsizetype at = m_pos; at < i; at += kStretch) {
            copy.append(QStringView(data + at, std::min(kStretch, i - at)));
            if (!slices->goOn()) {
                m_stopped = true;
                return false;
            }
        }
        line = std::move(copy);
    }
    // CR LF counts as one break: in "a\r\nb" the CR is at 1, i moves to 2 and the next line starts
    // at 3.
    if (i + 1 < n && m_text[i] == QLatin1Char('\r') && m_text[i + 1] == QLatin1Char('\n'))
        ++i;
    m_pos = i + 1;
    return true;
}

QStringList SplitLinesAtAnyBreak(const QString& text)
{
    QStringList lines;
    LineReader reader(text);
    QString line;
    // "a\n\nb" gives "a", "" and "b"; a break at the very end adds no empty line, and an empty
    // text gives an empty list.
    while (reader.next(line))
        lines << line;
    return lines;
}
