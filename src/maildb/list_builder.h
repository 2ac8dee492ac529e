#pragma once
// The List Builder's run without its window: the address of each result page, the
// domains a page's text yields, and when the run has enough of them. The window shows
// the pages, hands their HTML in and acts on the end of the run.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class ListItems;
class ScanStatistics;

// The main window's three inputs to a run: the search terms (txtSearch), the
// engine's name as Combo1 shows it and the position chosen in Combo2.
struct ListBuilderRequest {
    QString terms;
    QString engine;
    int countChoice = -1;
};

// How a run goes on after a whole result page.
enum class ListBuilderStep {
    NextPage,      // ask for the next result page
    BeginSite,     // enough domains: the scan begins its site
    TryNextSearch, // too few, and other sites remain to be searched
    AddMoreTerms,  // too few, and nothing else to search
};

class ListBuilderRun {
public:
    // The websites table goes with the page queue and two of the scan's counters
    // when a run starts; every accepted domain counts a page found.
    ListBuilderRun(ListItems& pageQueue, ScanStatistics& stats);

    // Where the searches go and the links of the engines themselves.
    QString strGoogleHost = QStringLiteral("www.google.com");
    QString strYahooHost = QStringLiteral("search.yahoo.com");
    QStringList skipWords{QStringLiteral("yahoo.com"), QStringLiteral("google.com"), QStringLiteral("yimg.com")};

    // Sets the run up from its inputs and empties the websites table; the first result
    // page is then ResultPageAddress(lResultStart).
    void Start(const ListBuilderRequest& request);

    // The address of the engine's result page that starts at `resultStart`.
    QString ResultPageAddress(qint32 resultStart) const;

    // Takes one result page: puts every address at the start of a line, reads the
    // text through the scratch file (which a run that broke off may have left) and
    // stores each new domain in the websites table. `afterLine` runs after every
    // line, taken or not; when it answers false the run may be gone, and nothing more
    // of it is touched. True when the whole page was taken.
    bool ExtractPage(const QString& html, const std::function<bool()>& afterLine);

    // After a whole page: moves on to the next result page, or ends the run.
    // `siteCount` is the number of rows of the main window's site list.
    ListBuilderStep NextStep(qsizetype siteCount);

    // Combo2's position as the number of domains wanted; Combo1's text as the engine.
    static qint32 DomainTarget(int countChoice);
    static QString EngineOf(const QString& engineText);
    // The search terms as they go into a result page address: every blank becomes
    // "+", every other character outside letters, digits and "-._~" is
    // percent-encoded (UTF-8).
    static QString EncodeSearchTerms(const QString& terms);
    // The domain a result line names, or an empty text when the line names none
    // that is kept. `knownDomains` holds the domains taken so far in small letters;
    // a domain is known only when it equals one of them whole, ignoring case.
    static QString DomainFromLine(const QString& line, const QSet<QString>& knownDomains,
                                  const QStringList& skipWords);
    // Scratch file of the page being taken apart.
    static QString ScratchFile();
    // Lines of a text file, ending at CR LF or a lone CR; 0 for a file that cannot be read.
    static qint32 CountFileLines(const QString& path);

    // Run state
    QString strSearchTerms;
    qint32 lDomainCount = 0;
    qint32 lDomainTarget = 100;
    qint32 lPageDomains = 0;
    QString strEngine;
    qint32 lResultStart = 1;
    QSet<QString> strDomainList; // accepted domains, in small letters
    bool bListDone = false;

private:
    ListItems& pageQueue;
    ScanStatistics& stats;
};
