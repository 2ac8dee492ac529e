#include "scan/link_extraction.h"

#include "shell/text_utils.h"

#include <algorithm>

namespace {

// Links ending so lead to no page (compared with case, as listed).
const char* const kSkippedEndings[] = {".mpg", ".js",  ".mpeg", ".swf", ".avi", ".jpg", ".jpeg", ".gif",
                                       ".bmp", ".mov", ".rm",   ".mp3", ".wav", ".ra",  ".pdf",  ".css",
                                       ".exe", ".sit", ".zip",  ".msi", ".ppt", ".doc", ".xls",  ".ico"};

// The next "href=" in any letter case at or after `from`. No character outside ASCII
// matches one of "href=" ignoring case, so comparing ASCII letters is enough; the
// search runs over the "=" signs, which keeps it quick on any page.
qsizetype FindHref(QStringView text, qsizetype from)
{
    for (qsizetype eq = text.indexOf(QLatin1Char('='), from + 4); eq >= 0; eq = text.indexOf(QLatin1Char('='), eq + 1)) {
        const QChar* p = text.data() + eq - 4;
        if ((p[0].unicode() | 0x20) == 'h' && (p[1].unicode() | 0x20) == 'r' && (p[2].unicode() | 0x20) == 'e' &&
            (p[3].unicode() | 0x20) == 'f')
            return eq - 4;
    }
    return -1;
}

} // namespace

QString ExtractHrefLink(const QString& line)
{
    const qsizetype at = line.indexOf(QLatin1String("href="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // Only the text up to the first ">" can hold the value's end: the quote removals
    // below never reach across a ">" (it is in neither of their texts) and never
    // remove one. One more character is kept, so that ">" is not the last character,
    // which the search for the end skips. A long line is not copied and searched
    // to its end for nothing.
    const qsizetype gt = line.indexOf(QLatin1Char('>'), at);
    QString working = gt >= 0 && gt + 2 < line.size() ? line.mid(at, gt + 2 - at) : line.mid(at);
    working = ReplaceNoCase(working, QStringLiteral("href=\""), QStringLiteral("href="));
    working = ReplaceNoCase(working, QStringLiteral("href='"), QStringLiteral("href="));

    // The value ends at the first quote or ">" among all but the last character;
    // without one, the last two characters go (the ending repairs of resolution
    // complete ".ht", ".as" and ".ph").
    qsizetype end = -1;
    for (qsizetype k = 0; k + 1 < working.size(); ++k) {
        const QChar c = working[k];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('>')) {
            end = k;
            break;
        }
    }
    QString link = end >= 0 ? working.left(end) : working.left(std::max<qsizetype>(0, working.size() - 2));

    link = TrimBlanks(ReplaceNoCase(link, QStringLiteral("href="), {}));
    const qsizetype blank = link.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        link.truncate(blank);

    if (link.size() < 6)
        return {};
    for (const char* word : {"javascript", "mailto", "file://", "unsaved:", "#"})
        if (ContainsNoCase(link, QLatin1String(word)))
            return {};
    for (const char* ending : kSkippedEndings)
        if (link.endsWith(QLatin1String(ending), Qt::CaseSensitive))
            return {};
    return link;
}

QString NormaliseHrefs(QString page)
{
    // Two passes over the page, one to size the result and one to write it. Replacing
    // in place moves the rest of the page at every few "href=", which takes seconds on
    // a big page full of them.
    const QStringView text(page);
    // The eight passes over the page (eight blanks after "href=" down to one) each take
    // their blanks once when that many are left: of 40 blanks 4 stay.
    const auto blanksRemoved = [&text](qsizetype after) {
        qsizetype blanks = 0;
        while (after + blanks < text.size() && text[after + blanks] == QLatin1Char(' '))
            ++blanks;
        qsizetype left = blanks;
        for (qsizetype pass = 8; pass >= 1; --pass)
            if (left >= pass)
                left -= pass;
        return blanks - left;
    };
    qsizetype size = text.size();
    bool any = false;
    for (qsizetype at = 0; (at = FindHref(text, at)) >= 0; any = true) {
        at += 5;
        size += 2 - blanksRemoved(at);
    }
    if (!any)
        return page;

    QString out(size, Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype from = 0;
    for (qsizetype at; (at = FindHref(text, from)) >= 0;) {
        to = std::copy(text.data() + from, text.data() + at, to);
        for (const char c : {'\r', '\n', 'h', 'r', 'e', 'f', '='})
            *to++ = QLatin1Char(c);
        from = at + 5;
        from += blanksRemoved(from);
    }
    std::copy(text.data() + from, text.data() + text.size(), to);
    return out;
}

QStringList PageLines(const QString& page)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = page.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (page[i] != QLatin1Char('\r'))
            continue;
        lines << page.mid(start, i - start);
        if (i + 1 < n && page[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << page.mid(start);
    return lines;
}

bool PageLineReader::next(QStringView& line)
{
    if (m_pos > m_page.size())
        return false;
    const qsizetype start = m_pos;
    const qsizetype cr = m_page.indexOf(QLatin1Char('\r'), start);
    if (cr < 0) {
        // The last line, also when it is empty: the read adds a final line break.
        line = m_page.mid(start);
        m_pos = m_page.size() + 1;
        return true;
    }
    line = m_page.mid(start, cr - start);
    m_pos = cr + 1;
    if (m_pos < m_page.size() && m_page[m_pos] == QLatin1Char('\n'))
        ++m_pos;
    return true;
}
