#include "scan/link_extraction.h"

#include "base/fold_search.h"
#include "base/text_utils.h"
#include "base/yield.h"

#include <algorithm>
#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Links ending so lead to no page (compared with case, as listed).
// Views, so that no comparison measures its ending first.
constexpr QLatin1StringView kSkippedEndings[] = {
    QLatin1StringView(".mpg"), QLatin1StringView(".js"),  QLatin1StringView(".mpeg"), QLatin1StringView(".swf"),
    QLatin1StringView(".avi"), QLatin1StringView(".jpg"), QLatin1StringView(".jpeg"), QLatin1StringView(".gif"),
    QLatin1StringView(".bmp"), QLatin1StringView(".mov"), QLatin1StringView(".rm"),   QLatin1StringView(".mp3"),
    QLatin1StringView(".wav"), QLatin1StringView(".ra"),  QLatin1StringView(".pdf"),  QLatin1StringView(".css"),
    QLatin1StringView(".exe"), QLatin1StringView(".sit"), QLatin1StringView(".zip"),  QLatin1StringView(".msi"),
    QLatin1StringView(".ppt"), QLatin1StringView(".doc"), QLatin1StringView(".xls"),  QLatin1StringView(".ico")};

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

// From this length on a link's searches run a character at a time no more.
constexpr qsizetype kLongLinkChars = 4096;

// The first quote or ">" among all but the last character of `text`, or -1.
qsizetype ValueEnd(QStringView text)
{
    const qsizetype limit = text.size() - 1;
    if (text.size() >= kLongLinkChars) {
        qsizetype end = -1;
        for (const QLatin1Char c : {QLatin1Char('\''), QLatin1Char('"'), QLatin1Char('>')}) {
            const qsizetype at = text.first(end >= 0 ? end : std::max<qsizetype>(limit, 0)).indexOf(c);
            if (at >= 0)
                end = at;
        }
        return end;
    }
    for (qsizetype j = 0; j < limit; ++j) {
        const QChar c = text[j];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('>'))
            return j;
    }
    return -1;
}

// Working text of one line: on the stack for all but very long values.
using Buffer = QVarLengthArray<char16_t, 256>;

QStringView View(const Buffer& buffer) { return QStringView(buffer.data(), buffer.size()); }

// QString::replace(what, with, Qt::CaseInsensitive) of `text`, written into `out`.
void ReplaceInto(QStringView text, QLatin1StringView what, QStringView with, Buffer& out)
{
    out.clear();
    qsizetype done = 0;
    for (qsizetype at = FoldSearch::IndexOfNoCase(text, what); at >= 0;
         at = FoldSearch::IndexOfNoCase(text, what, done)) {
        out.append(text.utf16() + done, at - done);
        out.append(with.utf16(), with.size());
        done = at + what.size();
    }
    out.append(text.utf16() + done, text.size() - done);
}

// The drops by content: "javascript", "mailto", "file://", "unsaved:" or "#" anywhere,
// ignoring case. One pass over the link instead of a search for each.
bool HasDroppedWord(QStringView link)
{
    // A long link is searched once for each, eight characters at a time.
    if (link.size() >= kLongLinkChars) {
        if (link.contains(QLatin1Char('#')))
            return true;
        for (const char* word : {"javascript", "mailto", "file://", "unsaved:"})
            if (FoldSearch::ContainsNoCase(link, QLatin1StringView(word)))
                return true;
        return false;
    }
    for (qsizetype i = 0; i < link.size(); ++i) {
        const char16_t c = FoldSearch::FoldAscii(link[i].unicode());
        if (c == u'#')
            return true;
        for (const char* word : {"javascript", "mailto", "file://", "unsaved:"})
            if (c == char16_t(word[0]) && FoldSearch::HasWordAt(link, i, word))
                return true;
    }
    return false;
}

} // namespace

QString ExtractHrefLink(QStringView line)
{
    SlicedYield noTurns;
    return *ExtractHrefLink(line, noTurns);
}

std::optional<QString> ExtractHrefLink(QStringView line, SlicedYield& slices)
{
    const qsizetype at = FoldSearch::IndexOfNoCase(line, QLatin1StringView("href="));
    if (at < 0)
        return QString();
    // Only the text up to the first ">" can hold the value's end: the quote removals
    // below never reach across a ">" (it is in neither of their texts) and never
    // remove one. One more character is kept, so that ">" is not the last character,
    // which the search for the end skips. A long line is not copied and searched
    // to its end for nothing.
    const qsizetype gt = line.indexOf(QLatin1Char('>'), at);
    const QStringView from = gt >= 0 && gt + 2 < line.size() ? line.mid(at, gt + 2 - at) : line.mid(at);

    // The common line (every line of a saved page) has this one "href=" only. Then the
    // two quote removals take at most a double quote and then a single quote right
    // behind it, and create no other "href=", so the value is read in place.
    QStringView link;
    bool read = false;
    Buffer first, second;
    if (FindHref(from, 1) < 0) {
        qsizetype k = 5;
        if (k < from.size() && from[k] == QLatin1Char('"'))
            ++k;
        if (k < from.size() && from[k] == QLatin1Char('\''))
            ++k;
        const QStringView rest = from.mid(k);
        const qsizetype end = ValueEnd(rest);
        // Without an end the cut may reach into "href=" itself: the general way below.
        read = end >= 0 || rest.size() >= 2;
        if (read)
            link = end >= 0 ? rest.left(end) : rest.left(rest.size() - 2);
    }
    if (!read) {
        ReplaceInto(from, QLatin1StringView("href=\""), u"href=", first);
        ReplaceInto(View(first), QLatin1StringView("href='"), u"href=", second);
        const QStringView working = View(second);

        // The value ends at the first quote or ">" among all but the last character;
        // without one, the last two characters go (the ending repairs of resolution
        // complete ".ht", ".as" and ".ph").
        const qsizetype end = ValueEnd(working);
        ReplaceInto(end >= 0 ? working.left(end) : working.left(std::max<qsizetype>(0, working.size() - 2)),
                    QLatin1StringView("href="), {}, first);
        link = View(first);
    }
    while (!link.isEmpty() && link.front() == QLatin1Char(' '))
        link = link.mid(1);
    while (!link.isEmpty() && link.back() == QLatin1Char(' '))
        link.chop(1);
    const qsizetype blank = link.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        link.truncate(blank);

    if (link.size() < 6 || HasDroppedWord(link))
        return QString();
    // Each ending holds one ".", at its start: a link can end in one only from its
    // last ".", so that tail is compared once with each.
    const qsizetype dot = link.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QStringView tail = link.mid(dot);
        for (const QLatin1StringView ending : kSkippedEndings)
            if (tail.size() == ending.size() && tail == ending)
                return QString();
    }
    return JoinInSlices({link}, slices);
}

QString NormaliseHrefs(QString page)
{
    SlicedYield noTurns;
    return *NormaliseHrefs(std::move(page), noTurns);
}

std::optional<QString> NormaliseHrefs(QString page, SlicedYield& slices, qsizetype piece)
{
    piece = std::max<qsizetype>(piece, 1);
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
    // Where each "href=" stands and how many blanks behind it go, found once.
    struct Href {
        qsizetype at;
        qsizetype blanks;
    };
    QVarLengthArray<Href, 256> hrefs;
    qsizetype size = text.size();
    // Searched a piece at a time: an "href=" counts in the piece its "=" falls in.
    for (qsizetype from = 0, end = std::min(piece, text.size());;) {
        const QStringView upTo = text.first(end);
        for (qsizetype at = 0; (at = FindHref(upTo, from)) >= 0;) {
            const qsizetype blanks = blanksRemoved(at + 5);
            hrefs.append({at, blanks});
            size += 2 - blanks;
            from = at + 5;
        }
        if (end == text.size())
            break;
        from = std::max(from, end - 4);
        if (!slices.goOn())
            return std::nullopt;
        end = std::min(end + piece, text.size());
    }
    if (hrefs.isEmpty())
        return page;

    QString out(size, Qt::Uninitialized);
    QChar* to = out.data();
    qsizetype from = 0;
    qsizetype sinceTurn = 0; // characters written since the last turn
    const auto turn = [&] {
        if (sinceTurn < piece)
            return true;
        sinceTurn = 0;
        return slices.goOn();
    };
    const auto copyUpTo = [&](qsizetype upTo) {
        while (from < upTo) {
            if (!turn())
                return false;
            const qsizetype n = std::min(upTo - from, piece - sinceTurn);
            to = std::copy(text.data() + from, text.data() + from + n, to);
            from += n;
            sinceTurn += n;
        }
        return true;
    };
    for (const Href& h : hrefs) {
        if (!turn() || !copyUpTo(h.at))
            return std::nullopt;
        for (const char c : {'\r', '\n', 'h', 'r', 'e', 'f', '='})
            *to++ = QLatin1Char(c);
        sinceTurn += 7;
        from = h.at + 5 + h.blanks;
    }
    if (!copyUpTo(text.size()))
        return std::nullopt;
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

QList<QStringView> PageLineViews(QStringView page)
{
    SlicedYield noTurns;
    return *PageLineViews(page, noTurns);
}

std::optional<QList<QStringView>> PageLineViews(QStringView page, SlicedYield& slices, qsizetype piece)
{
    piece = std::max<qsizetype>(piece, 1);
    QList<QStringView> lines;
    PageLineReader reader(page);
    // A turn after every `piece` characters, or as many lines: a line costs some work
    // however short it is.
    qsizetype mark = 0;
    qsizetype linesSinceTurn = 0;
    for (QStringView line; reader.next(line);) {
        lines.append(line);
        const qsizetype reached = line.data() - page.data() + line.size();
        if (reached - mark >= piece || ++linesSinceTurn >= piece) {
            if (!slices.goOn())
                return std::nullopt;
            mark = reached;
            linesSinceTurn = 0;
        }
    }
    return lines;
}

QString WithoutLineBreaks(QStringView text)
{
    QString out;
    WithoutLineBreaksInto(text, out);
    return out;
}

void WithoutLineBreaksInto(QStringView text, QString& out)
{
    SlicedYield noTurns;
    WithoutLineBreaksInto(text, out, noTurns);
}

namespace {

// Copies the n characters at `in` to `to` without their CRs and LFs; how many it kept.
qsizetype CopyWithoutLineBreaks(const char16_t* in, qsizetype n, char16_t* to)
{
    qsizetype i = 0;
    qsizetype kept = 0;
#if defined(__SSE2__)
    // Eight characters at a time; a block with a line break in it goes one by one.
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + kept), v);
            kept += 8;
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k)
            if (in[k] != u'\r' && in[k] != u'\n')
                to[kept++] = in[k];
    }
#endif
    for (; i < n; ++i)
        if (in[i] != u'\r' && in[i] != u'\n')
            to[kept++] = in[i];
    return kept;
}

} // namespace

bool WithoutLineBreaksInto(QStringView text, QString& out, SlicedYield& slices, qsizetype piece)
{
    piece = std::max<qsizetype>(piece, 1);
    out.resize(text.size());
    qsizetype kept = 0;
    for (qsizetype at = 0; at < text.size(); at += piece) {
        if (at > 0 && !slices.goOn())
            return false;
        kept += CopyWithoutLineBreaks(text.utf16() + at, std::min(piece, text.size() - at),
                                      reinterpret_cast<char16_t*>(out.data()) + kept);
    }
    out.truncate(kept);
    return true;
}
