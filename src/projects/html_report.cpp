#include "projects/html_report.h"

#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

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

QString Link(const QString& address)
{
    return QStringLiteral("<a target=_blank href=") + ReportHrefValue(address) + QLatin1Char('>')
        + ReportHtmlText(address) + QStringLiteral("</a>");
}

bool HasWebScheme(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// What ends an unquoted attribute value, or cannot stand in one.
bool NeedsQuotes(const QString& value)
{
    if (value.isEmpty())
        return true;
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

ReportCounts CountReportStatuses(const ListItems& List3)
{
    ReportCounts counts;
    for (int row = 1; row <= List3.count(); ++row) {
        const QString status = List3.subItem(row, 1);
        if (status == QLatin1String("Direct Link"))
            counts.direct = SaturatingAdd(counts.direct, 1);
        else if (status == QLatin1String("Indirect Link"))
            counts.indirect = SaturatingAdd(counts.indirect, 1);
        else if (status == QLatin1String("None Found"))
            counts.nonLinking = SaturatingAdd(counts.nonLinking, 1);
    }
    return counts;
}

QString ReportHtmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QList<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        switch (code) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        case 0:
            // No character reference may name zero.
            out += QStringLiteral("&#65533;");
            break;
        default:
            // Control characters too: a line break inside a cell must not split a
            // line of the file.
            if (code < 0x20 || code >= 0x7F)
                out += QStringLiteral("&#") + QString::number(code) + QLatin1Char(';');
            else
                out += QChar(char16_t(code));
            break;
        }
    }
    return out;
}

QString ReportHrefValue(const QString& address)
{
    const QString target =
        address.isEmpty() || HasWebScheme(address) ? address : QStringLiteral("http://") + address;
    const QString value = ReportHtmlText(target);
    if (NeedsQuotes(target))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

QString BuildReport(const QString& domain, const ListItems& List1, const ListItems& List3, const ListItems& lstErr,
                    const ScanStatistics& stats, const QDateTime& now, const QLocale& locale)
{
    const ReportCounts counts = CountReportStatuses(List3);
    const qint64 sites = List1.count();
    const QString D = ReportHtmlText(domain);
    const QString date = ReportHtmlText(ShortDate(now, locale));
    const QString time = ReportHtmlText(LongTime(now, locale));
    const QString br = QStringLiteral("<BR>");

    QStringList lines;
    lines << QStringLiteral("<html>") << QStringLiteral("<head>")
          << QStringLiteral("<title>Reciprocal Links to ") + D + QStringLiteral(" - ") + date + QLatin1Char(' ')
                 + time + QStringLiteral("</title>")
          << QStringLiteral("</head>") << QStringLiteral("<body>")
          << QStringLiteral("<h1>") + D + QStringLiteral("</h1>")
          << QStringLiteral("Date: ") + date + br
          << QStringLiteral("Time: ") + time + QStringLiteral("<BR><BR>")
          << QStringLiteral("<hr>")
          << QStringLiteral("<b>Site Statistics</b><BR><BR>")
          << QStringLiteral("Number of sites: ") + QString::number(sites) + br
          << QStringLiteral("Number of pages scanned: ") + QString::number(stats.lStatPagesScanned) + br
          << QStringLiteral("Number of reciprocal links found: ") + QString::number(stats.lStatLinksFound) + br
          << QStringLiteral("Number of direct links: ") + QString::number(counts.direct) + br
          << QStringLiteral("Number of indirect links: ") + QString::number(counts.indirect) + br
          << QStringLiteral("Number of non-linking sites: ") + QString::number(counts.nonLinking) + br
          << QStringLiteral("Number of error pages: ") + QString::number(lstErr.count()) + br
          << QStringLiteral("<hr>")
          << QStringLiteral("<b>Percentages/Averages</b><BR><BR>")
          << QStringLiteral("Percentage of sites with reciprocal links: ")
                 + ReportHtmlText(Ratio((double(counts.direct) + counts.indirect) * 100.0, sites, locale))
                 + QStringLiteral("%<BR>")
          << QStringLiteral("Percentage of non-linking sites: ")
                 + ReportHtmlText(Ratio(double(counts.nonLinking) * 100.0, sites, locale)) + QStringLiteral("%<BR>")
          << QStringLiteral("Average number of pages scanned per site: ")
                 + ReportHtmlText(Ratio(double(stats.lStatPagesScanned), sites, locale)) + br
          << QStringLiteral("<HR>");

    lines << QStringLiteral("<b>Individual Sites</b><BR><BR>") << QStringLiteral("<table border=1>")
          << QStringLiteral("<th>Site</th><th>Links Expected</th>");
    for (int row = 1; row <= List1.count(); ++row)
        lines << QStringLiteral("<tr><td>") + Link(List1.text(row)) + QStringLiteral("</td><td>")
                     + ReportHtmlText(List1.subItem(row, 1)) + QStringLiteral("</td><td>")
                     + ReportHtmlText(List1.subItem(row, 2)) + QStringLiteral("</td></tr>");
    lines << QStringLiteral("</table>") << QStringLiteral("<HR>");

    lines << QStringLiteral("<b>Individual Site Results</b><BR><BR>") << QStringLiteral("<table border=1>")
          << QStringLiteral("<th>Site</th><th>Status</th><th>Linking URL</th>");
    for (int row = 1; row <= List3.count(); ++row)
        lines << QStringLiteral("<tr><td>") + Link(List3.text(row)) + QStringLiteral("</td><td>")
                     + ReportHtmlText(List3.subItem(row, 1)) + QStringLiteral("</td><td>")
                     + Link(List3.subItem(row, 3)) + QStringLiteral("</td></tr>");
    lines << QStringLiteral("</table>") << QStringLiteral("<HR>");

    lines << QStringLiteral("<b>Error Pages</b><BR><BR>") << QStringLiteral("<table border=1>")
          << QStringLiteral("<th>Error</th><th>URL</th>");
    for (int row = 1; row <= lstErr.count(); ++row)
        lines << QStringLiteral("<tr><td>") + ReportHtmlText(lstErr.text(row)) + QStringLiteral("</td><td>")
                     + Link(lstErr.subItem(row, 1)) + QStringLiteral("</td></tr>");
    lines << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");

    QString text;
    for (const QString& line : lines)
        text += line + CrLf;
    return text;
}

bool WriteReport(const QString& path, const QString& text, QString* error)
{
    // Written beside the old report and renamed over it: a failed write keeps the old one.
    return ReplaceFileContents(path, (text + CrLf).toUtf8(), error);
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
