/*
 * Gathers unique domains from search result pages, one page at a time, and leaves the loading of
 * pages to its caller. Start() resets the run, ResultPageAddress() gives the address for the
 * current lResultStart, ExtractPage() takes that page's HTML, and NextStep() decides between
 * another page and the end. NextStep() relies on the lPageDomains that ExtractPage() has just
 * counted, so the two must run in that order. lDomainCount and strDomainList carry over from page
 * to page, which makes a domain count once per run.
 */
#include "maildb/list_builder.h"

#include <QFile>
#include <QUrl>

#include "maildb/mod_database.h"
#include "base/services.h"
#include "base/statistics.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

// With more domains than this a run hands over to the scan.
constexpr qint32 kEnoughDomains = 20;

bool AcceptedTopLevel(const QString& part)
{
    // The comparison is exact, so only these three spellings of each ending pass; "cOm" does not.
    static const QStringList accepted{
        QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"), QStringLiteral("gov"),
        QStringLiteral("Com"), QStringLiteral("Org"), QStringLiteral("Net"), QStringLiteral("Gov"),
        QStringLiteral("COM"), QStringLiteral("ORG"), QStringLiteral("NET"), QStringLiteral("GOV")};
    return accepted.contains(part);
}

// Lines end at CR LF or at a lone CR; a lone LF stays part of its line.
QStringList SplitLinesAtCr(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            lines << line;
            line.clear();
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    // Text after the last break counts only if there is some: "a\r\n" gives one line, while
    // "a\r\n\r\nb" gives three, the middle one empty.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

ListBuilderRun::ListBuilderRun(ListItems& queue, ScanStatistics& statistics) : pageQueue(queue), stats(statistics) {}

QString ListBuilderRun::ScratchFile() { return AppPath() + QStringLiteral("/SearchOutput.txt"); }

qint32 ListBuilderRun::DomainTarget(int countChoice)
{
    static const qint32 targets[] = {100, 200, 500, 1000, 5000, 10000};
    // Choice 3 gives 1000; a choice outside the table, such as -1 for no selection, gives 100.
    return countChoice >= 0 && countChoice < 6 ? targets[countChoice] : 100;
}

QString ListBuilderRun::EngineOf(const QString& engineText)
{
    // Only this exact text selects Yahoo; everything else, empty text included, means Google.
    return engineText == QLatin1String("Yahoo Search") ? QStringLiteral("Yahoo") : QStringLiteral("Google");
}

void ListBuilderRun::Start(const ListBuilderRequest& request)
{
    bListDone = false;
    lDomainCount = 0;
    strDomainList.clear();
    strSearchTerms = EncodeSearchTerms(request.terms);
    lDomainTarget = DomainTarget(request.countChoice);
    strEngine = EngineOf(request.engine);
    lResultStart = 1;
    DeleteAllWebsites(&pageQueue, &stats);
}

// Blanks are left out of the encoding and swapped for "+" afterwards. A plus typed by the user has
// become "%2B" by then, so the two stay distinct: "a+b c" gives "a%2Bb+c".
QString ListBuilderRun::EncodeSearchTerms(const QString& terms)
{
    // "&", "#", "+" and the like would otherwise end or change the query.
    return QString::fromLatin1(QUrl::toPercentEncoding(terms, QByteArrayLiteral(" ")))
        .replace(QLatin1Char(' '), QLatin1Char('+'));
}

// resultStart counts from 1. Yahoo receives it unchanged, Google receives one less: 101 becomes
// "start=100".
QString ListBuilderRun::ResultPageAddress(qint32 resultStart) const
{
    if (strEngine == QLatin1String("Yahoo"))
        return QStringLiteral("http://") + strYahooHost + QStringLiteral("/search/dir?h=s&xargs=0&p=") +
               strSearchTerms + QStringLiteral("&b=") + QString::number(resultStart);
    return QStringLiteral("http://") + strGoogleHost +
           QStringLiteral("/search?num=100&hl=en&lr=&ie=UTF-8&oe=UTF-8&safe=off&filter=0&start=") +
           QString::number(resultStart - 1) + QStringLiteral("&sa=N&q=") + strSearchTerms;
}

QString ListBuilderRun::DomainFromLine(const QString& line, const QSet<QString>& knownDomains,
                                       const QStringList& skipWords)
{
    if (!line.startsWith(QLatin1String("http://")))
        return {};
    // The whole line is searched, not just the host, so a link that carries a skip word in its
    // path or in the text behind it is dropped too.
    for (const QString& word : skipWords)
        if (line.contains(word, Qt::CaseInsensitive))
            return {};
    if (!line.contains(QLatin1String(".org"), Qt::CaseInsensitive) &&
        !line.contains(QLatin1String(".net"), Qt::CaseInsensitive) &&
        !line.contains(QLatin1String(".com"), Qt::CaseInsensitive))
        return {};

    QString host = line.mid(7);
    host.remove(QLatin1Char('"'));
    host.remove(QLatin1Char(' '));
    host.remove(QLatin1Char('\''));
    const qsizetype close = host.indexOf(QLatin1Char('>'));
    if (close >= 0)
        host.truncate(close);
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host.truncate(slash);

    // A host of three or more labels loses its first one ("www."); a bare domain
    // such as "example.com" is kept whole.
    if (host.count(QLatin1Char('.')) >= 2)
        host = host.mid(host.indexOf(QLatin1Char('.')) + 1);
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    if (dot < 0 || !AcceptedTopLevel(host.mid(dot + 1)))
        return {};

    // The known domains are stored in small letters, hence the lowered lookup; the host returned
    // keeps the spelling of the page.
    if (host.contains(QLatin1Char('<')) || knownDomains.contains(host.toLower()) ||
        host == QLatin1String("ttp:.com") || host.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return {};
    return host;
}

bool ListBuilderRun::ExtractPage(const QString& html, const std::function<bool()>& afterLine)
{
    lPageDomains = 0;
    QString text = html;
    // Puts each link at the start of a line of its own, since DomainFromLine() takes at most one
    // domain from a line.
    text.replace(QLatin1String("http://"), CrLf + QStringLiteral("http://"), Qt::CaseInsensitive);

    // The scratch file is appended to, so a file left by an earlier run is read too.
    // One that cannot be written or read back still leaves this page's own text.
    QString contents = text + CrLf;
    QFile scratch(ScratchFile());
    if (AppendToFile(ScratchFile(), contents.toUtf8()) && scratch.open(QIODevice::ReadOnly)) {
        contents = QString::fromUtf8(scratch.readAll());
        scratch.close();
    }

    for (const QString& line : SplitLinesAtCr(contents)) {
        QString domain = DomainFromLine(line, strDomainList, skipWords);
        if (!domain.isEmpty()) {
            ++lPageDomains;
            // Added at once, so a repeat further down the same page is already known and not
            // counted again.
            strDomainList.insert(domain.toLower());
            AddWebsite(domain);
            stats.CountStat(ScanStatistics::PageFound);
            ++lDomainCount;
        }
        // Called after every line, with or without a domain, so it must hold a callable function.
        // On false the method returns at once: domains stored so far stay counted, and the scratch
        // file remains for the next call to read.
        if (!afterLine())
            return false;
    }
    QFile::remove(ScratchFile());
    return true;
}

ListBuilderStep ListBuilderRun::NextStep(qsizetype siteCount)
{
    // A page that brought nothing new ends the run even below the target; otherwise a search with
    // too few results would go on asking for pages.
    if (lDomainCount < lDomainTarget && lPageDomains > 0) {
        // The step matches the page size: Google's address asks for num=100, so its starts run 1,
        // 101, 201, and Yahoo's 1, 21, 41.
        lResultStart += strEngine == QLatin1String("Yahoo") ? 20 : 100;
        return ListBuilderStep::NextPage;
    }
    bListDone = true;
    strDomainList.clear();
    // Judged by the count, not the target: 35 domains out of 1000 wanted still begin the scan,
    // while exactly 20 do not.
    if (lDomainCount > kEnoughDomains)
        return ListBuilderStep::BeginSite;
    return siteCount > 1 ? ListBuilderStep::TryNextSearch : ListBuilderStep::AddMoreTerms;
}

qint32 ListBuilderRun::CountFileLines(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened counts as 0 lines, the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return qint32(SplitLinesAtCr(QString::fromUtf8(file.readAll())).size());
}
