#pragma once
// The scan: Start, the page step, next site, begin site and Stop, the fetch of one
// page over a TCP socket, and the two watchdogs that end a stalled page.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>
#include <optional>

#include "base/yield.h"
#include "scan/http_response.h"
#include "scan/known_pages.h"
#include "scan/scan_limits.h"

class ListItems;
class PageLineReader;
class ScanStatistics;

enum class ScanButton {
    Command1, cmdStop, cmdNextSearch, cmdNew, cmdOpen, cmdSave,
    cmdResume, cmdViewDatabase, Command2, Command3
};
enum class ScanField { txtDomain, Text1 };

// What the scan needs of the main window. Options are read each time they are
// needed, so a change takes effect at once.
class ScanHost {
public:
    virtual ~ScanHost() = default;
    virtual int chkAuto() const = 0;
    virtual int chkAuto2() const = 0;
    virtual int chkRedirect() const = 0;
    virtual int chkAudioEmail() const = 0;
    virtual int chkAudioNext() const = 0;
    virtual int chkAudioFinished() const = 0;
    virtual qint32 lMaxPages() const = 0;
    virtual QString txtTimeoutText() const = 0;
    virtual QString txtDomainText() const = 0;
    virtual void SetTxtDomainText(const QString& text) = 0;

    virtual void SetStatusText(int panel, const QString& text) = 0; // panels 1 to 4
    virtual void SetProgress(int value) = 0;                        // 0 to 100
    virtual void SetProgressFull() = 0;
    virtual void SetButtonEnabled(ScanButton button, bool enabled) = 0;
    virtual void ShowMessage(const QString& text) = 0;              // OK box, application title
    virtual void FocusField(ScanField field) = 0;
    virtual void PlaySoundFile(const QString& path) = 0;            // asynchronous
    virtual void CreateReport() = 0;
    virtual void ClearSaved() = 0;                                  // the project differs from its file
    virtual void ResultRowAdded() {}                                // after each row the scan adds to List3
    // A site ended or the scan stopped: the window shows everything as it now is, and
    // what must outlive the program is kept. Between these points the window may show
    // the scan's progress at a pace of its own.
    virtual void Checkpoint() {}
};

class ScanEngine : public QObject {
    Q_OBJECT
public:
    ScanEngine(ScanHost& host, ListItems& List1, ListItems& List2, ListItems& List3,
               ListItems& lstErr, ScanStatistics& stats, QObject* parent = nullptr);
    ~ScanEngine() override;

    // The five steps of the cycle
    void Command1_Click();       // Start
    void cmdDoSearch_Click();    // begin site
    void FetchNextPage(int index = 0);
    void cmdNextSearch_Click();  // next site
    void cmdStop_Click();        // Stop
    // Ends any scan at once, without a report: no further step, no armed watchdog, no
    // open connection. The window calls it as it opens and as it closes.
    void Halt();
    // The window's start: the current site's counters begin again at 0.
    void ResetCounters() { lFoundCount = lPagesScanned = lPagesFound = 0; }

    // Fetch of one page
    void ConnectPage(int index = 0);
    // The error row's address is host and path run together.
    void CheckHttpStatus(const QString& header, const QString& host, const QString& path = {});
    // A received page: hints about the site, the page files, then its links.
    void SavePage(QString& page, int index = 0);
    void GetLinks(const QString& pageText, int index = 0);
    void GetEmails(int index = 0); // e-mail extractor, scan/engine_emails.cpp
    // Nothing calls it; it hands a page text on as the end of a download does.
    void EmulateWinsockClose(QString& page, int index = 0);

    // Watchdog ticks (the timers call them every second while armed)
    void timTimeout_Timer(int index = 0);
    void timTimeout2_Timer(int index = 0);
    bool WatchdogsArmed() const { return timTimeout.isActive() || timTimeout2.isActive(); }

    // True when a page begun while the scan had the given serial is no longer wanted:
    // the scan stopped, or moved on to another site.
    bool Abandoned(quint64 serial) const { return !bScanning || serial != siteSerial; }

    // What the window and the tests read of the scan, each named after its member
    // without the type prefix (the two watchdog limits have none, and add Seconds).
    bool scanning() const { return bScanning; }
    qint32 currentSite() const { return iCurrentSite; }
    const QString& site() const { return strSite; }
    qint32 linksExpected() const { return iLinksExpected; }
    qint32 foundCount() const { return lFoundCount; }
    qint32 pagesFound() const { return lPagesFound; }
    const QString& note() const { return strNote; }
    const QString& curUrl() const { return strCurUrl; }
    const QString& curDir() const { return strCurDir; }
    bool emulate() const { return bEmulate; }
    const QByteArray& data() const { return strData; }
    qint32 timeoutSeconds() const { return timeout; }   // the idle watchdog's limit
    qint32 timeout2Seconds() const { return timeout2; } // the whole page's limit

    // Test seam: the engine as a page step of a scan leaves it just before a page is
    // handed on, for tests and fuzz targets that begin there. Counters and flags the
    // struct does not name start again as in a new engine, and so do the site's
    // result-row URLs; the page history and the receive state stay as they are.
    struct StateForTests {
        bool bScanning = true;
        qint32 iCurrentSite = 0;
        QString strSite {};
        qint32 iLinksExpected = 0;
        qint32 iLinksFound = 0;
        bool bLinkFound = false;
        bool bRedirect = false;
        qint32 lFoundCount = 0;
        QString strNote {};
        QString strRedirectPage {};
        QString page {}; // the address being fetched, as PageTargetOf reads it; none when empty
    };
    void SetStateForTests(const StateForTests& state);

private:
    // Scan state
    bool bScanning = false;
    qint32 iCurrentSite = 0;
    QString strSite;
    qint32 iLinksExpected = 0;
    qint32 iLinksFound = 0;
    bool bLinkFound = false;
    qint32 lLinkNo = 0;
    qint32 lFoundCount = 0;
    qint32 lPagesScanned = 0;
    qint32 lPagesFound = 0;
    QString strNote;
    QString strRedirectPage;
    bool bRedirect = false;
    qint32 timeout = 60;
    qint32 timeout2 = 60;
    QString strURL;
    QString strCurUrl;
    QString strCurDir;
    bool bEmulate = false;
    QVector<QString> strPages;
    // URLs of the result rows written for the current site: a page already among
    // them gives no second row.
    QStringList siteRowUrls;
    // Counts every change of site, so a step that yielded can tell that a Next ran
    // meanwhile even when a deleted row above moved `iCurrentSite`.
    quint64 siteSerial = 0;

    // Receive state of the socket
    QString strHost;
    QString strPath;
    QByteArray strData; // the header as it came (interim responses dropped), then the body decoded
    qint32 lBytesRecv = 0;
    bool bHeaderDone = false;
    qint32 lContentLength = 0;
    qint32 iIdleSecs = 0;
    qint32 iPageSecs = 0;

    ListItems& List1;
    ListItems& List2;
    ListItems& List3;
    ListItems& lstErr;
    ScanStatistics& stats;

    // Lets other events run (see the definition for how much).
    void YieldToEvents();
    // Between two pieces of a long step on a big page: a turn of the event loop, then
    // whether the page is still `wanted`. `step` names the step for the tests' hook.
    AutomationYield PageTurn(const char* const& step, std::function<bool()> wanted);
    static qint64 PageSliceMs(); // how long a step works between two such turns
    // The most one arrival of data reads (the socket's read buffer): a buffer's size,
    // not the long-text bound (kLongTextChars).
    static constexpr qsizetype kArrivalBytes = qsizetype(1) << 20;
    // After a step on a text of `size` characters: a yield when it is long, then
    // whether the page, begun under `serial`, goes on.
    bool TurnAfterLongText(qsizetype size, quint64 serial);
    // For a long text (kLongTextChars or more), the turn its pieces of work take; none
    // for a short one, whose work goes through at once.
    AutomationYield SliceTurns(qsizetype size, quint64 serial);
    void wscVersion_Connect();
    void wscVersion_DataArrival(qint64 bytesTotal);
    void wscVersion_Close();
    void CloseSocket();
    void ArmWatchdogs();
    void DisarmWatchdogs();
    void ReadTimeoutSetting();
    qint32 LinksExpectedOf(int row) const;
    void PlayNextSound();
    void FollowRedirect(const QList<QStringView>& lines, qsizetype markerLine, quint64 serial);
    bool LinkFromLine(QStringView line, quint64 serial); // false: the page was abandoned
    void AddResultRow(const QString& status, const QString& no, const QString& url, int icon, int color);
    void SiteRowsRemoved(int first, int last);

    ScanHost& host;
    KnownPages known;
    QTcpSocket wscVersion;
    QTimer timTimeout;
    QTimer timTimeout2;
    static constexpr qint64 kFullYieldMs = 5;
    QElapsedTimer sinceFullYield;
    bool closingSocket = false;
    HttpResponseReader responseReader; // frames strData
    quint64 pageSerial = 0;
};

// Where a queued address leads: the address as the page step keeps it (no scheme, no
// final "/"), the page's folder (ending in "/"), its host and the request path.
struct PageTarget {
    QString url;    // strURL and strCurUrl
    QString curDir; // strCurDir
    QString host;   // strHost
    QString path;   // strPath, starting with "/"
};
PageTarget PageTargetOf(QString url);
// Its three steps, one copy of the address at most each: the address, its folder, its
// host and path. That copy goes in pieces (JoinInSlices), and gives nothing once
// slices.goOn() said no.
std::optional<QString> PageUrlOf(QString url, SlicedYield& slices);
std::optional<QString> PageDirOf(const QString& url, SlicedYield& slices);
bool PageHostAndPath(const QString& url, QString& host, QString& path, SlicedYield& slices);

// What the receive loop learns from a header whose blank line came within the first
// 32 KB: how many bytes the header takes (blank line included) and its Content-Length
// (0 when it has none or none that reads as a number). `header` is the whole header,
// as far as HttpHeaderSize found it.
struct ReceivedHeader {
    qsizetype size = 0;
    qint32 contentLength = 0;
};
std::optional<ReceivedHeader> ReadReceivedHeader(QByteArrayView header);

// A whole response, as kept, split at the end of its header (HttpHeaderSize) and decoded: the header keeps its
// blank line, the body is the rest. Without a blank line it is all header and no body.
struct HttpResponseParts {
    QString header;
    QString body;
};
HttpResponseParts SplitHttpResponse(QByteArrayView response);
// The same, decoded in pieces with slices.goOn() between them; nothing once it said no.
std::optional<HttpResponseParts> SplitHttpResponse(QByteArrayView response, SlicedYield& slices);

// The headers of the site list, the result list and the error list, in the column
// order the engine, the report and the project file read them.
void AddScanListColumns(ListItems& siteList, ListItems& resultList, ListItems& errorList);

// Result row colours (0xBBGGRR) and icons
constexpr int kColorBlue = 16711680;
constexpr int kColorRed = 255;
constexpr int kIconMissing = 1;
constexpr int kIconLink = 2;
