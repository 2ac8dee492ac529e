#include "projects/html_report.h"

#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The regional long time without a time zone: the zone is no part of a clock time
// as the report shows it. Quoted literal text in the format is left alone.
QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString ShortDate(const QDateTime& now, const QLocale& locale)
{
    return locale.toString(now.date(), QLocale::ShortFormat);
}

QString LongTime(const QDateTime& now, const QLocale& locale)
{
    return locale.toString(now.time(), LongTimeFormat(locale));
}

// A ratio with two decimals in the regional number format; nothing to divide by gives 0.
QString Ratio(double numerator, qint64 denominator, const QLocale& locale)
{
    const double value = denominator == 0 ? 0.0 : numerator / double(denominator);
    return locale.toString(value, 'f', 2);
}

bool HasWebScheme(QStringView address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// What ends an unquoted attribute value, or cannot stand in one.
bool HasQuoteWorthy(QStringView value)
{
    for (const QChar c : value) {
        switch (c.unicode()) {
        case ' ':
        case '\t':
        case '\n':
        case '\f':
        case '\r':
        case '"':
        case '\'':
        case '<':
        case '>':
        case '`':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool NeedsQuotes(QStringView value) { return value.isEmpty() || HasQuoteWorthy(value); }

// The report goes out as pieces, in order, to a consumer that may stop it: a text of
// megabytes is never copied whole to escape it, nor the report assembled to write it.
class ReportOut {
public:
    explicit ReportOut(const ReportPiece& piece) : m_piece(piece) {}
    bool ok() const { return m_ok; }

    ReportOut& operator<<(QStringView text)
    {
        if (m_ok && !text.isEmpty())
            m_ok = m_piece(text);
        return *this;
    }
    ReportOut& operator<<(const char16_t* text) { return *this << QStringView(text); }
    ReportOut& operator<<(const QString& text) { return *this << QStringView(text); }

    // ReportHtmlText of the text: the runs that stay as they are go out as they stand.
    void html(QStringView text)
    {
        const char16_t* p = text.utf16();
        const qsizetype n = text.size();
        qsizetype run = 0;
        for (qsizetype i = 0; i < n && m_ok;) {
            const char16_t c = p[i];
            if (c >= 0x20 && c < 0x7F && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'') {
                ++i;
                continue;
            }
            *this << text.sliced(run, i - run);
            char32_t code = c;
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                code = QChar::surrogateToUcs4(c, p[i + 1]);
                i += 2;
            } else {
                // A surrogate without its partner reads as the replacement character.
                if (QChar::isSurrogate(c))
                    code = 0xFFFD;
                ++i;
            }
            escape(code);
            run = i;
        }
        *this << text.sliced(run);
    }

    // ReportHrefValue of the address ("http://" holds nothing to quote or escape).
    void hrefValue(QStringView address)
    {
        const bool prefixed = !address.isEmpty() && !HasWebScheme(address);
        const bool quoted = prefixed ? HasQuoteWorthy(address) : NeedsQuotes(address);
        if (quoted)
            *this << u"\"";
        if (prefixed)
            *this << u"http://";
        html(address);
        if (quoted)
            *this << u"\"";
    }

    void link(QStringView address)
    {
        *this << u"<a target=_blank href=";
        hrefValue(address);
        *this << u">";
        html(address);
        *this << u"</a>";
    }

    void line() { *this << u"\r\n"; }

private:
    void escape(char32_t code)
    {
        switch (code) {
        case '&': *this << u"&amp;"; break;
        case '<': *this << u"&lt;"; break;
        case '>': *this << u"&gt;"; break;
        case '"': *this << u"&quot;"; break;
        case '\'': *this << u"&#39;"; break;
        case 0:
            // No character reference may name zero.
            *this << u"&#65533;";
            break;
        default:
            // Control characters too: a line break inside a cell must not split a
            // line of the file.
            // (every other character that comes here is outside ASCII).
            *this << u"&#" << QString::number(code) << u";";
            break;
        }
    }

    const ReportPiece& m_piece;
    bool m_ok = true;
};

enum class Cell { Text, Link };

// A column of a table: the item's text it shows, as text or as a link to it.
template <typename Item>
struct Column {
    QString Item::*text;
    Cell cell;
};

// One of the report's tables: its title, the line of column heads, then a row an item.
// (The sites' table has no head over its third column.)
template <typename Item>
void ReportTable(ReportOut& out, QStringView title, QStringView heads, const QVector<Item>& items,
                 std::initializer_list<std::type_identity_t<Column<Item>>> columns)
{
    out << u"<b>" << title << u"</b><BR><BR>";
    out.line();
    out << u"<table border=1>";
    out.line();
    out << heads;
    out.line();
    for (const Item& item : items) {
        const char16_t* before = u"<tr><td>";
        for (const Column<Item>& column : columns) {
            out << before;
            before = u"</td><td>";
            if (column.cell == Cell::Link)
                out.link(item.*column.text);
            else
                out.html(item.*column.text);
        }
        out << u"</td></tr>";
        out.line();
    }
    out << u"</table>";
    out.line();
}

QString ErrorText(int number, const QString& description)
{
    return QStringLiteral("Error: ") + QString::number(number) + QStringLiteral(" - ") + description;
}

// Copies the report over the target as a whole. On failure *message holds the
// platform's number and words for the step that failed; the target is as it was.
bool CopyReport(QFile& in, const QString& target, QString* message)
{
    FileWriteFailure failure;
    if (SaveUserFileFrom(target, ChunksOf(in), &failure))
        return true;
    if (in.error() != QFileDevice::NoError)
        *message = ErrorText(in.error(), in.errorString());
    else
        *message = ErrorText(failure.step, failure.reason);
    return false;
}

} // namespace

QString ReportPath() { return AppPath() + QStringLiteral("/tempreport.html"); }

namespace {

ReportCounts CountStatuses(const QVector<ReportSource::Result>& results)
{
    ReportCounts counts;
    for (const ReportSource::Result& result : results) {
        if (result.status == QLatin1String("Direct Link"))
            counts.direct = SaturatingAdd(counts.direct, 1);
        else if (result.status == QLatin1String("Indirect Link"))
            counts.indirect = SaturatingAdd(counts.indirect, 1);
        else if (result.status == QLatin1String("None Found"))
            counts.nonLinking = SaturatingAdd(counts.nonLinking, 1);
    }
    return counts;
}

QString Collected(const std::function<void(ReportOut&)>& write)
{
    QString text;
    const ReportPiece collect = [&text](QStringView piece) {
        text += piece;
        return true;
    };
    ReportOut out(collect);
    write(out);
    return text;
}

} // namespace

ReportCounts CountReportStatuses(const ListItems& List3)
{
    QVector<ReportSource::Result> results;
    results.reserve(List3.count());
    for (int row = 1; row <= List3.count(); ++row)
        results.append({{}, List3.subItem(row, 1), {}});
    return CountStatuses(results);
}

QString ReportHtmlText(const QString& text)
{
    return Collected([&text](ReportOut& out) { out.html(text); });
}

QString ReportHrefValue(const QString& address)
{
    return Collected([&address](ReportOut& out) { out.hrefValue(address); });
}

ReportSource TakeReportSource(const QString& domain, const ListItems& List1, const ListItems& List3,
                              const ListItems& lstErr, const ScanStatistics& stats)
{
    ReportSource source;
    source.domain = domain;
    source.sites.reserve(List1.count());
    for (int row = 1; row <= List1.count(); ++row)
        source.sites.append({List1.text(row), List1.subItem(row, 1), List1.subItem(row, 2)});
    source.results.reserve(List3.count());
    for (int row = 1; row <= List3.count(); ++row)
        source.results.append({List3.text(row), List3.subItem(row, 1), List3.subItem(row, 3)});
    source.errors.reserve(lstErr.count());
    for (int row = 1; row <= lstErr.count(); ++row)
        source.errors.append({lstErr.text(row), lstErr.subItem(row, 1)});
    source.pagesScanned = stats.lStatPagesScanned;
    source.linksFound = stats.lStatLinksFound;
    return source;
}

bool BuildReportPieces(const ReportSource& source, const ReportPiece& piece, const QDateTime& now,
                       const QLocale& locale)
{
    const ReportCounts counts = CountStatuses(source.results);
    const qint64 sites = source.sites.size();
    const QString D = ReportHtmlText(source.domain);
    const QString date = ReportHtmlText(ShortDate(now, locale));
    const QString time = ReportHtmlText(LongTime(now, locale));
    const auto number = [](qint64 n) { return QString::number(n); };
    const auto ratio = [&](double numerator) { return ReportHtmlText(Ratio(numerator, sites, locale)); };

    ReportOut out(piece);
    const auto line = [&out](std::initializer_list<QStringView> parts) {
        for (const QStringView part : parts)
            out << part;
        out.line();
    };
    line({u"<html>"});
    line({u"<head>"});
    line({u"<title>Reciprocal Links to ", D, u" - ", date, u" ", time, u"</title>"});
    line({u"</head>"});
    line({u"<body>"});
    line({u"<h1>", D, u"</h1>"});
    line({u"Date: ", date, u"<BR>"});
    line({u"Time: ", time, u"<BR><BR>"});
    line({u"<hr>"});
    line({u"<b>Site Statistics</b><BR><BR>"});
    line({u"Number of sites: ", number(sites), u"<BR>"});
    line({u"Number of pages scanned: ", number(source.pagesScanned), u"<BR>"});
    line({u"Number of reciprocal links found: ", number(source.linksFound), u"<BR>"});
    line({u"Number of direct links: ", number(counts.direct), u"<BR>"});
    line({u"Number of indirect links: ", number(counts.indirect), u"<BR>"});
    line({u"Number of non-linking sites: ", number(counts.nonLinking), u"<BR>"});
    line({u"Number of error pages: ", number(source.errors.size()), u"<BR>"});
    line({u"<hr>"});
    line({u"<b>Percentages/Averages</b><BR><BR>"});
    line({u"Percentage of sites with reciprocal links: ",
          ratio((double(counts.direct) + counts.indirect) * 100.0), u"%<BR>"});
    line({u"Percentage of non-linking sites: ", ratio(double(counts.nonLinking) * 100.0), u"%<BR>"});
    line({u"Average number of pages scanned per site: ", ratio(double(source.pagesScanned)), u"<BR>"});
    line({u"<HR>"});

    using Source = ReportSource;
    ReportTable(out, u"Individual Sites", u"<th>Site</th><th>Links Expected</th>", source.sites,
                {{&Source::Site::website, Cell::Link},
                 {&Source::Site::expected, Cell::Text},
                 {&Source::Site::htmlLink, Cell::Text}});
    line({u"<HR>"});
    ReportTable(out, u"Individual Site Results", u"<th>Site</th><th>Status</th><th>Linking URL</th>", source.results,
                {{&Source::Result::site, Cell::Link},
                 {&Source::Result::status, Cell::Text},
                 {&Source::Result::url, Cell::Link}});
    line({u"<HR>"});
    ReportTable(out, u"Error Pages", u"<th>Error</th><th>URL</th>", source.errors,
                {{&Source::Error::error, Cell::Text}, {&Source::Error::url, Cell::Link}});
    line({u"</body>"});
    line({u"</html>"});
    return out.ok();
}

qsizetype ReportSource::chars() const
{
    qsizetype n = domain.size();
    for (const Site& site : sites)
        n += site.website.size() + site.expected.size() + site.htmlLink.size();
    for (const Result& result : results)
        n += result.site.size() + result.status.size() + result.url.size();
    for (const Error& e : errors)
        n += e.error.size() + e.url.size();
    return n;
}

ReportWriteResult WriteReportFrom(const QString& path, const ReportSource& source, const AutomationYield& yield,
                                  const QDateTime& now, const QLocale& locale)
{
    // The file's bytes in pieces of about a megabyte: the report is never held as one
    // text. A long one (kLongTextChars characters or more) lets other events run between
    // pieces, once a slice of time has passed; a short one is written at once, as it
    // always was.
    constexpr qsizetype kChunkBytes = qsizetype(1) << 20; // a write buffer's size, not the long-text bound
    QList<QByteArray> chunks;
    QByteArray chunk;
    QStringEncoder utf8(QStringEncoder::Utf8);
    const AutomationYield none;
    SlicedYield slices(source.chars() >= kLongTextChars ? yield : none);
    ReportWriteResult result;
    const auto encode = [&](QStringView text) {
        while (!text.isEmpty()) {
            if (chunk.capacity() < kChunkBytes)
                chunk.reserve(kChunkBytes + 64);
            qsizetype take = std::min(text.size(), std::max<qsizetype>(1, (kChunkBytes - chunk.size()) / 3));
            // A pair of surrogates stays in one piece.
            if (take < text.size() && QChar::isHighSurrogate(text[take - 1].unicode()) && take > 1)
                --take;
            const qsizetype at = chunk.size();
            chunk.resize(at + utf8.requiredSpace(take));
            char* end = utf8.appendToBuffer(chunk.data() + at, text.first(take));
            chunk.truncate(end - chunk.constData());
            text = text.sliced(take);
            if (chunk.size() * 3 >= kChunkBytes * 2)
                chunks.append(std::exchange(chunk, QByteArray()));
            if (!slices.goOn())
                return false;
        }
        return true;
    };
    if (!BuildReportPieces(source, encode, now, locale) || !encode(CrLf)) {
        result.stopped = true;
        return result;
    }
    if (!chunk.isEmpty())
        chunks.append(std::exchange(chunk, QByteArray()));

    qsizetype next = 0;
    FileWriteFailure failure;
    result.ok = ReplaceFileFrom(
        path,
        [&](QByteArray& piece) {
            if (next > 0 && !slices.goOn()) {
                result.stopped = true;
                return false;
            }
            if (next < chunks.size())
                piece = std::exchange(chunks[next++], QByteArray());
            return true;
        },
        &failure);
    if (!result.ok && !result.stopped)
        result.error = failure.reason;
    return result;
}

QString ReportWriteFailedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("The report could not be written to \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

QString ReportTargetName(const QString& chosen)
{
    if (ContainsNoCase(chosen, QStringLiteral(".htm")))
        return chosen;
    return chosen + QStringLiteral(".htm");
}

SaveReportOutcome SaveReportAs(const QString& chosen, const QString& reportPath,
                               const std::function<bool(const QString& question)>& confirm,
                               const std::function<void(const QString& message)>& showError)
{
    if (IsBlankField(chosen))
        return SaveReportOutcome::NothingChosen;
    const QString target = ReportTargetName(chosen);
    if (FileExists(target)) {
        if (!confirm || !confirm(QString::fromLatin1(ReportOverwriteQuestion)))
            return SaveReportOutcome::Declined;
    }
    // No scan has stopped since the report file went away: there is nothing to copy,
    // and the target stays as it is.
    const QFileInfo report(reportPath);
    if (!report.exists() && !report.isSymLink())
        return SaveReportOutcome::NoReport;
    // Whatever else stands there was not written by the program.
    QFile in;
    if (!OpenProgramFile(reportPath, in)) {
        if (showError)
            showError(QString::fromLatin1(kNoReportToSave));
        return SaveReportOutcome::NotAReport;
    }
    // Copied beside the target and renamed over it: a failure leaves the old file whole.
    QString message;
    if (CopyReport(in, target, &message))
        return SaveReportOutcome::Copied;
    if (showError)
        showError(message);
    return SaveReportOutcome::Failed;
}
