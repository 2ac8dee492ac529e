#include "scan/scan_engine.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

#include "app/test_hooks.h"
#include "scan/net_endpoint.h"
#include "base/code_page.h"
#include "base/list_items.h"
#include "base/services.h"
#include "base/statistics.h"
#include "base/text_utils.h"

namespace {

// How long a step on a big page works between two turns of the event loop.
constexpr qint64 kPageSliceMs = 10;

std::function<void(const char*)>& PageStepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

const char* const kSoundNext = "/sounds/nextsearch.wav";
const char* const kSoundFinished = "/sounds/finished.wav";

struct StatusText {
    const char* code;
    const char* text;
};
const StatusText kHttpStatusTexts[] = {
    {"400", "400 Bad request"},
    {"401", "401 Unauthorized"},
    {"402", "402 PaymentRequired"},
    {"403", "403 Forbidden"},
    {"404", "404 Not found"},
    {"405", "405 Method Not Allowed"},
    {"406", "406 Not Acceptable"},
    {"407", "407 Proxy Authentication Required"},
    {"408", "408 request timeout"},
    {"409", "409 Conflict"},
    {"410", "410 Gone"},
    {"411", "411 Length Required"},
    {"412", "412 Precondition Failed"},
    {"413", "413 Request Entity Too Large"},
    {"414", "414 Request-URI Too Long"},
    {"415", "415 Unsupported Media Type"},
    {"500", "500 Internal Error"},
    {"501", "501 Not implemented"},
    {"502", "502 Bad Gateway"},
    {"503", "503 Service Unavailable"},
    {"504", "504 Gateway timeout"},
    {"505", "505 HTTP Not Version"},
};

// Page text must not add request lines or headers: blanks and control bytes are
// escaped, everything else goes as it is.
bool NeedsRequestEscape(char c) { return uchar(c) <= 0x20 || c == 0x7F; }

void AppendEscapedBytes(QByteArray& out, QByteArrayView bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        if (NeedsRequestEscape(c)) {
            out += '%';
            out += kHex[uchar(c) >> 4];
            out += kHex[uchar(c) & 0xF];
        } else {
            out += c;
        }
    }
}

// The text in the single-byte code page, escaped, appended to `out`: encoded in place,
// and only from the first byte that needs it on written again. Encoded a piece at a
// time with slices.goOn() between; false once it said no.
bool AppendRequestTarget(QByteArray& out, QStringView text, SlicedYield& slices)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    for (qsizetype at = 0; at < text.size(); at += kLongTextChars) {
        if (at > 0 && !slices.goOn())
            return false;
        EncodeAnsiTo(text.sliced(at, std::min(kLongTextChars, text.size() - at)), out.data() + start + at);
    }
    const char* bytes = out.constData();
    qsizetype first = start;
    while (first < out.size() && !NeedsRequestEscape(bytes[first]))
        ++first;
    if (first == out.size())
        return true;
    const QByteArray rest = out.sliced(first);
    out.truncate(first);
    AppendEscapedBytes(out, rest);
    return true;
}

} // namespace

void SetPageStepHookForTests(std::function<void(const char* step)> hook)
{
    PageStepHook() = std::move(hook);
}

ScanEngine::ScanEngine(ScanHost& host_, ListItems& list1, ListItems& list2, ListItems& list3,
                       ListItems& errors, ScanStatistics& statistics, QObject* parent)
    : QObject(parent), strPages(kPageHistorySize), List1(list1), List2(list2), List3(list3),
      lstErr(errors), stats(statistics), host(host_), known(list1, list2)
{
    timTimeout.setInterval(1000);
    timTimeout2.setInterval(1000);
    // The socket holds at most this much unread: an arrival reads and appends all that is
    // available, and a fast server's megabytes would otherwise come in one arrival that
    // holds the window for tens of milliseconds.
    wscVersion.setReadBufferSize(kArrivalBytes);
    connect(&timTimeout, &QTimer::timeout, this, [this] { timTimeout_Timer(0); });
    connect(&timTimeout2, &QTimer::timeout, this, [this] { timTimeout2_Timer(0); });
    connect(&wscVersion, &QTcpSocket::connected, this, &ScanEngine::wscVersion_Connect);
    connect(&wscVersion, &QTcpSocket::readyRead, this,
            [this] { wscVersion_DataArrival(wscVersion.bytesAvailable()); });
    connect(&wscVersion, &QTcpSocket::disconnected, this, &ScanEngine::wscVersion_Close);
    connect(&List1, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { SiteRowsRemoved(first + 1, last + 1); });
}

ScanEngine::~ScanEngine() { Halt(); }

// ---------------------------------------------------------------------------
// The cycle

void ScanEngine::Command1_Click()
{
    if (bScanning)
        return; // Start stays disabled while a scan runs

    bLinkFound = false;
    bEmulate = false;
    bRedirect = false;
    lFoundCount = lPagesScanned = lPagesFound = 0;
    iLinksExpected = iLinksFound = lLinkNo = 0;
    strNote.clear();
    strRedirectPage.clear();
    strCurUrl.clear();
    strCurDir.clear();
    siteRowUrls.clear();

    List2.clear();
    List3.clear();
    lstErr.clear();

    ReadTimeoutSetting();
    stats.ResetScan(); // the labels keep the old numbers until the next count

    if (IsBlankField(host.txtDomainText())) {
        host.ShowMessage(QStringLiteral("Please enter the Domain you want to find links to."));
        host.FocusField(ScanField::txtDomain);
        return;
    }
    if (List1.count() == 0) {
        host.ShowMessage(QStringLiteral("Please enter at least one website to search for links."));
        host.FocusField(ScanField::Text1);
        return;
    }

    QString domain = host.txtDomainText();
    if (ContainsNoCase(domain, QStringLiteral("http://")))
        domain = ReplaceNoCase(domain, QStringLiteral("http://"), {});
    if (ContainsNoCase(domain, QStringLiteral("https://")))
        domain = ReplaceNoCase(domain, QStringLiteral("https://"), {});
    if (domain.size() > 4 && domain.left(4).toLower() == QLatin1String("www."))
        domain = domain.mid(4);
    if (domain != host.txtDomainText())
        host.SetTxtDomainText(domain);

    PlayNextSound();

    host.SetButtonEnabled(ScanButton::Command1, false);
    host.SetButtonEnabled(ScanButton::cmdStop, true);
    host.SetButtonEnabled(ScanButton::cmdNextSearch, false);
    for (ScanButton b : {ScanButton::cmdNew, ScanButton::cmdOpen, ScanButton::cmdSave,
                         ScanButton::cmdResume, ScanButton::cmdViewDatabase, ScanButton::Command2,
                         ScanButton::Command3})
        host.SetButtonEnabled(b, false);

    iCurrentSite = 1;
    ++siteSerial;
    strSite = List1.text(1);
    iLinksExpected = LinksExpectedOf(1);
    List2.add(strSite);

    bScanning = true;
    host.ClearSaved();
    FetchNextPage(0);
}

void ScanEngine::cmdDoSearch_Click()
{
    bScanning = true;
    for (ScanButton b : {ScanButton::cmdViewDatabase, ScanButton::Command2, ScanButton::Command3,
                         ScanButton::cmdResume})
        host.SetButtonEnabled(b, false);
    host.SetButtonEnabled(ScanButton::cmdStop, true);
    host.SetButtonEnabled(ScanButton::Command1, false);
    lFoundCount = 0;
    lPagesScanned = 0;
    FetchNextPage(0);
}

void ScanEngine::FetchNextPage(int index)
{
    if (!bScanning)
        return;
    lPagesScanned = SaturatingAdd(lPagesScanned, 1);

    if ((host.chkAuto() == 1 && lPagesScanned > host.lMaxPages()) || List2.count() == 0) {
        lPagesScanned = 0;
        cmdNextSearch_Click();
        return;
    }
    if (host.chkAuto2() == 1 && iLinksFound >= iLinksExpected) {
        lPagesScanned = 0;
        cmdNextSearch_Click();
        return;
    }

    host.SetButtonEnabled(ScanButton::cmdNextSearch, iCurrentSite < List1.count());
    if (lPagesScanned < 1)
        host.SetStatusText(2, QStringLiteral("Finished Pages"));
    else
        host.SetStatusText(2, QStringLiteral("Page %1 of %2").arg(lPagesScanned).arg(qint64(lPagesFound) + 1));

    strURL = List2.text(1);
    List2.remove(1);
    host.SetStatusText(3, QStringLiteral("Searching ") + strSite);
    ConnectPage(index);
}

void ScanEngine::cmdNextSearch_Click()
{
    ReadTimeoutSetting();
    const QString note = IsBlankField(strNote) ? QString() : QStringLiteral(" (") + strNote + QStringLiteral(")");
    bScanning = true;
    CloseSocket();

    if (bLinkFound) {
        if (iLinksFound < iLinksExpected)
            AddResultRow(QStringLiteral("Missing ") + ThreeDigits(qint64(iLinksExpected) - iLinksFound),
                         QStringLiteral("000"), strCurUrl, kIconMissing, kColorRed);
    } else if (host.chkRedirect() == 1 && bRedirect) {
        AddResultRow(QStringLiteral("Redirect Link"), QStringLiteral("001"), strRedirectPage, kIconLink,
                     kColorBlue);
        stats.CountStat(ScanStatistics::LinkFound);
    } else {
        AddResultRow(QStringLiteral("None Found") + note, QStringLiteral("000"), strSite, kIconMissing,
                     kColorRed);
    }

    iLinksFound = iLinksExpected = lLinkNo = 0;
    bLinkFound = false;
    lPagesFound = 0;
    iCurrentSite = SaturatingAdd(iCurrentSite, 1);
    ++siteSerial;
    List2.clear();
    strNote.clear();
    strRedirectPage.clear();
    bRedirect = false;
    siteRowUrls.clear();
    // A new site never inherits the redirect-target state of the old one.
    bEmulate = false;
    host.Checkpoint();

    if (List1.count() < iCurrentSite) {
        cmdStop_Click();
        return;
    }
    strSite = List1.text(iCurrentSite);
    iLinksExpected = LinksExpectedOf(iCurrentSite);
    List2.add(strSite);
    PlayNextSound();
    cmdDoSearch_Click();
}

void ScanEngine::cmdStop_Click()
{
    bScanning = false;
    ++siteSerial;
    host.SetButtonEnabled(ScanButton::cmdStop, false);
    for (ScanButton b : {ScanButton::Command1, ScanButton::cmdViewDatabase, ScanButton::Command2,
                         ScanButton::Command3, ScanButton::cmdNew, ScanButton::cmdOpen, ScanButton::cmdSave})
        host.SetButtonEnabled(b, true);
    iCurrentSite = 0;
    host.SetButtonEnabled(ScanButton::cmdNextSearch, false);
    CloseSocket();
    CloseScratchFiles(); // the page files stay open while a scan writes them
    host.SetProgressFull();
    host.SetStatusText(1, QStringLiteral("Stopped"));
    host.SetStatusText(2, {});
    host.SetStatusText(3, {});
    host.SetStatusText(4, {});
    DisarmWatchdogs();
    host.Checkpoint();
    host.CreateReport();
    if (host.chkAudioFinished() == 1)
        host.PlaySoundFile(AppPath() + QLatin1String(kSoundFinished));
}

void ScanEngine::Halt()
{
    bScanning = false;
    ++siteSerial;
    DisarmWatchdogs();
    CloseSocket();
    CloseScratchFiles(); // the page files stay open while a scan writes them
}

// ---------------------------------------------------------------------------
// One page over the socket

void ScanEngine::ConnectPage(int index)
{
    Q_UNUSED(index);
    if (!bScanning)
        return;
    const quint64 mine = ++pageSerial;

    // An address of megabytes takes tens of milliseconds at each copy: they go a piece
    // at a time, other events running between the pieces as in the yield below, so the
    // watchdog counters start from zero first, and a Stop or another page begun
    // meanwhile ends this one.
    AutomationYield turns;
    if (strURL.size() >= kLongTextChars) {
        iIdleSecs = iPageSecs = 0;
        turns = [this, mine] {
            YieldToEvents();
            return bScanning && mine == pageSerial;
        };
    }
    SlicedYield slices(turns, PageSliceMs());
    std::optional<QString> url = PageUrlOf(strURL, slices);
    if (!url)
        return;
    strURL = std::move(*url);
    strCurUrl = strURL;
    std::optional<QString> dir = PageDirOf(strCurUrl, slices);
    if (!dir)
        return;
    strCurDir = std::move(*dir);
    if (!PageHostAndPath(strCurUrl, strHost, strPath, slices))
        return;

    strData.clear();
    responseReader = {};
    bHeaderDone = false;
    lContentLength = 0;
    lBytesRecv = 0;
    iIdleSecs = 0;
    iPageSecs = 0;
    if (!turns) {
        host.SetStatusText(1, QStringLiteral("Downloading: ") + strHost + strPath);
    } else {
        const std::optional<QString> status = JoinInSlices({u"Downloading: ", strHost, strPath}, slices);
        if (!status)
            return;
        host.SetStatusText(1, *status);
    }

    YieldToEvents();
    // A Stop, or a watchdog that began another page, may have run in the yield.
    if (!bScanning || mine != pageSerial)
        return;

    iIdleSecs = 0;
    iPageSecs = 0;
    ArmWatchdogs();

    CloseSocket();
    const Endpoint target = ResolveEndpoint(AsciiHostName(strHost), 80);
    wscVersion.connectToHost(target.host, target.port);
}

void ScanEngine::wscVersion_Connect()
{
    stats.CountStat(ScanStatistics::PageScanned);
    const quint64 mine = pageSerial;
    YieldToEvents();
    if (mine != pageSerial || wscVersion.state() != QAbstractSocket::ConnectedState)
        return; // the socket was closed or reused meanwhile: the send would fail
    host.SetProgress(0);
    // Built in one buffer: a path of megabytes is copied once, a piece at a time with
    // other events between; a page begun or a socket closed meanwhile ends the send.
    const QString path = strPath;
    AutomationYield turns;
    if (path.size() >= kLongTextChars)
        turns = [this, mine] {
            YieldToEvents();
            return mine == pageSerial && wscVersion.state() == QAbstractSocket::ConnectedState;
        };
    const QString hostName = AsciiHostName(strHost);
    QByteArray request;
    request.reserve(path.size() + hostName.size() + 64);
    request += "GET ";
    SlicedYield slices(turns, PageSliceMs());
    if (!AppendRequestTarget(request, path, slices))
        return;
    request += " HTTP/1.1\r\nHost: ";
    SlicedYield noTurns;
    AppendRequestTarget(request, hostName, noTurns);
    request += "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
    wscVersion.write(request);
    // Out now rather than at the socket's next turn of the event loop: one turn less
    // per page, and the server starts on the page sooner.
    wscVersion.flush();
}

void ScanEngine::wscVersion_DataArrival(qint64 bytesTotal)
{
    if (!bScanning)
        return;
    iIdleSecs = 0;
    const quint64 mine = pageSerial;
    const QByteArray chunk = wscVersion.readAll();
    Q_UNUSED(bytesTotal);
    // A page without end must not eat the memory; what is kept is still processed.
    responseReader.Feed(chunk, strData, kMaxPageBytes);
    lBytesRecv = SaturatingAdd(lBytesRecv, qint32(chunk.size()));
    // One arg() for all three: a second one would take a "%1" or "%2" of the address
    // for its place.
    if (strHost.size() + strPath.size() < kLongTextChars) {
        host.SetStatusText(1,
                           QStringLiteral("Downloading: %1%2 (%3)").arg(strHost, strPath, QString::number(lBytesRecv)));
    } else {
        // An address of megabytes is copied a piece at a time, other events running
        // between; a page ended or begun meanwhile leaves this arrival there.
        const QString count = QString::number(lBytesRecv);
        const AutomationYield turns = [this, mine] {
            YieldToEvents();
            return bScanning && mine == pageSerial;
        };
        SlicedYield slices(turns, PageSliceMs());
        const std::optional<QString> status =
            JoinInSlices({u"Downloading: ", strHost, strPath, u" (", count, u")"}, slices);
        if (!status)
            return;
        host.SetStatusText(1, *status);
    }

    if (lContentLength >= 1) {
        const double share = std::fabs(double(lBytesRecv) / double(lContentLength) * 100.0);
        if (share <= 100.0)
            host.SetProgress(int(share));
        YieldToEvents();
    }
    if (!bHeaderDone && responseReader.HeaderSize() >= 0) {
        if (const std::optional<ReceivedHeader> head =
                ReadReceivedHeader(QByteArrayView(strData).first(responseReader.HeaderSize()))) {
            bHeaderDone = true;
            // Interim responses before the header are no part of the body either.
            lBytesRecv -= qint32(std::min<qsizetype>(head->size + responseReader.InterimSize(), lBytesRecv));
            lContentLength = head->contentLength;
            // A long page grows into room made once: growing by doubling would copy
            // its megabytes again at every step, within one arrival.
            if (lContentLength >= kArrivalBytes)
                strData.reserve(std::min<qsizetype>(responseReader.HeaderSize() + lContentLength, kMaxPageBytes));
        }
    }
    if (mine != pageSerial)
        return;
    // The last chunk or the announced length ends the page; the server need not close.
    if (responseReader.Complete()) {
        wscVersion_Close();
    } else if (wscVersion.bytesAvailable() > 0) {
        // What came during the yield raises no signal of its own: read it as the next arrival.
        QMetaObject::invokeMethod(this, [this, mine] {
            if (mine == pageSerial && wscVersion.bytesAvailable() > 0)
                wscVersion_DataArrival(wscVersion.bytesAvailable());
        }, Qt::QueuedConnection);
    }
}

void ScanEngine::wscVersion_Close()
{
    if (closingSocket || !bScanning)
        return;
    // Data the server sent just before closing may not have been announced yet.
    if (wscVersion.bytesAvailable() > 0)
        responseReader.Feed(wscVersion.readAll(), strData, kMaxPageBytes);
    // Nothing more is read: the connection's end raises no second call while a big
    // body inflates with turns of the event loop between its slices.
    const quint64 mine = pageSerial;
    CloseSocket();
    DisarmWatchdogs();
    const char* step = "inflate";
    const AutomationYield turn = PageTurn(step, [this, mine] { return bScanning && mine == pageSerial; });
    // A Stop, Next or the window's close ran in a turn: the page is no longer wanted.
    if (!responseReader.Finish(strData, kMaxPageBytes, turn))
        return;

    // The bytes are split before they are decoded, sparing a copy of a big page; they
    // are held here, as the turns let other steps at strData.
    const QByteArray response = strData;
    step = "decode";
    SlicedYield slices(turn, PageSliceMs());
    std::optional<HttpResponseParts> parts = SplitHttpResponse(response, slices);
    if (!parts)
        return;
    CheckHttpStatus(parts->header, strHost, strPath);
    QString& body = parts->body;
    // An address of megabytes goes into the status text a piece at a time.
    if (strHost.size() + strPath.size() < kLongTextChars) {
        host.SetStatusText(1, QStringLiteral("Finished: ") + strHost + strPath);
    } else {
        const AutomationYield statusTurns = SliceTurns(kLongTextChars, siteSerial);
        SlicedYield statusSlices(statusTurns, PageSliceMs());
        const std::optional<QString> status = JoinInSlices({u"Finished: ", strHost, strPath}, statusSlices);
        if (!status)
            return;
        host.SetStatusText(1, *status);
    }
    SavePage(body, 0);
}

void ScanEngine::CheckHttpStatus(const QString& header, const QString& host, const QString& path)
{
    const qsizetype firstBlank = header.indexOf(QLatin1Char(' '));
    if (firstBlank < 0)
        return;
    const QString kept = header.mid(firstBlank + 1);
    const qsizetype nextBlank = kept.indexOf(QLatin1Char(' '));
    if (nextBlank < 0)
        return;
    const QString code = kept.left(nextBlank + 1).trimmed();
    if (IsBlankField(code) || code == QLatin1String("200"))
        return;
    for (const StatusText& s : kHttpStatusTexts) {
        if (code == QLatin1String(s.code)) {
            strNote = QString::fromLatin1(s.text);
            const int row = lstErr.add(strNote);
            lstErr.setSubItem(row, 1, host + path);
            stats.CountStat(ScanStatistics::PageScanned);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Watchdogs

void ScanEngine::timTimeout_Timer(int index)
{
    iIdleSecs = SaturatingAdd(iIdleSecs, 1);
    host.SetStatusText(4, QStringLiteral("%1 of %2 seconds").arg(iIdleSecs).arg(timeout));
    if (iIdleSecs < timeout)
        return;
    const int row = lstErr.add(QStringLiteral("Timeout"));
    lstErr.setSubItem(row, 1, strHost);
    strNote = QStringLiteral("Timeout");
    CloseSocket();
    stats.CountStat(ScanStatistics::PageScanned);
    FetchNextPage(index);
}

void ScanEngine::timTimeout2_Timer(int index)
{
    iPageSecs = SaturatingAdd(iPageSecs, 1);
    if (iPageSecs < timeout2)
        return;
    CloseSocket();
    FetchNextPage(index);
}

// ---------------------------------------------------------------------------
// Helpers

void ScanEngine::YieldToEvents()
{
    // Posted events (queued calls, Stop and Next among them) run at every yield. A full
    // turn of the event loop, which polls every source (sockets, timers, the window
    // system) with a system call, is taken at most every kFullYieldMs: the engine yields
    // several times a page, far more often than anything needs, and between pages it
    // waits in the event loop anyway.
    if (!sinceFullYield.isValid() || sinceFullYield.elapsed() >= kFullYieldMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceFullYield.start();
    } else {
        QCoreApplication::sendPostedEvents();
    }
}

AutomationYield ScanEngine::PageTurn(const char* const& step, std::function<bool()> wanted)
{
    return [this, &step, wanted = std::move(wanted)] {
        if (const std::function<void(const char*)> hook = PageStepHook())
            hook(step);
        YieldToEvents();
        return wanted();
    };
}

qint64 ScanEngine::PageSliceMs()
{
    return PageStepHook() ? 0 : kPageSliceMs;
}

AutomationYield ScanEngine::SliceTurns(qsizetype size, quint64 serial)
{
    if (size < kLongTextChars)
        return {};
    return [this, serial] {
        YieldToEvents();
        return !Abandoned(serial);
    };
}

bool ScanEngine::TurnAfterLongText(qsizetype size, quint64 serial)
{
    if (size < kLongTextChars)
        return true;
    YieldToEvents();
    return !Abandoned(serial);
}

void ScanEngine::CloseSocket()
{
    closingSocket = true;
    if (wscVersion.state() == QAbstractSocket::HostLookupState)
        NoteNameLookupAbandoned();
    wscVersion.abort();
    closingSocket = false;
}

void ScanEngine::ArmWatchdogs()
{
    // The idle watchdog goes first, so it wins when both reach their limits together.
    timTimeout.start();
    timTimeout2.start();
}

void ScanEngine::DisarmWatchdogs()
{
    timTimeout.stop();
    timTimeout2.stop();
}

void ScanEngine::ReadTimeoutSetting()
{
    // A limit below one second would end every page at once.
    timeout = ToInt32(host.txtTimeoutText()).value_or(60);
    if (timeout < 1)
        timeout = 60;
    timeout2 = timeout;
}

qint32 ScanEngine::LinksExpectedOf(int row) const
{
    // Rows from other sources may hold any text here; such a site expects one link.
    return ToInt32(List1.subItem(row, 1)).value_or(1);
}

void ScanEngine::PlayNextSound()
{
    if (host.chkAudioNext() == 1)
        host.PlaySoundFile(AppPath() + QLatin1String(kSoundNext));
}

void ScanEngine::AddResultRow(const QString& status, const QString& no, const QString& url, int icon,
                              int color)
{
    const int row = List3.add(strSite);
    List3.setSubItem(row, 1, status);
    List3.setSubItem(row, 2, no);
    List3.setSubItem(row, 3, url);
    List3.setSmallIcon(row, icon);
    List3.setForeColor(row, color);
    host.ResultRowAdded();
}

void ScanEngine::SiteRowsRemoved(int first, int last)
{
    // Rows above the current site moved it up: follow it, so no site is skipped.
    if (!bScanning || iCurrentSite <= 0 || first >= iCurrentSite)
        return;
    const int above = std::min(last, iCurrentSite - 1) - first + 1;
    iCurrentSite -= above;
}

// ---------------------------------------------------------------------------
// Reading addresses and responses

PageTarget PageTargetOf(QString url)
{
    PageTarget t;
    SlicedYield noTurns;
    t.url = *PageUrlOf(std::move(url), noTurns);
    t.curDir = *PageDirOf(t.url, noTurns);
    PageHostAndPath(t.url, t.host, t.path, noTurns);
    return t;
}

std::optional<QString> PageUrlOf(QString url, SlicedYield& slices)
{
    if (url.endsWith(QLatin1Char('/'))) {
        std::optional<QString> chopped = JoinInSlices({QStringView(url).chopped(1)}, slices);
        if (!chopped)
            return std::nullopt;
        url = std::move(*chopped);
    }
    url = ReplaceNoCase(url, QStringLiteral("http://"), {});
    url = ReplaceNoCase(url, QStringLiteral("https://"), {});
    return url;
}

std::optional<QString> PageDirOf(const QString& url, SlicedYield& slices)
{
    // The folder is the address's first characters, then "/" or not.
    const auto join = [&](qsizetype keep, bool slash) {
        return JoinInSlices({QStringView(url).first(keep), slash ? QStringView(u"/") : QStringView()}, slices);
    };
    const qsizetype lastSlash = url.lastIndexOf(QLatin1Char('/'));
    if (lastSlash >= 0) {
        const QStringView segment = QStringView(url).sliced(lastSlash);
        if (!segment.contains(QLatin1Char('.')) && segment != QLatin1String("/"))
            return join(url.size(), true);
    }
    if (url.endsWith(QLatin1Char('/')))
        return url;
    // parent folder of a page; a text without "/" is a host
    return lastSlash >= 0 ? join(lastSlash + 1, false) : join(url.size(), true);
}

bool PageHostAndPath(const QString& url, QString& host, QString& path, SlicedYield& slices)
{
    const qsizetype firstSlash = url.indexOf(QLatin1Char('/'));
    if (firstSlash < 0) {
        host = url;
        path = QStringLiteral("/");
        return true;
    }
    // Cut by position: a path that repeats the host text keeps it.
    host = url.left(firstSlash);
    const QStringView rest = QStringView(url).sliced(firstSlash + 1);
    if (rest.isEmpty()) {
        path = QStringLiteral("/");
        return true;
    }
    const QStringView slash = rest.startsWith(QLatin1Char('/')) ? QStringView() : QStringView(u"/");
    std::optional<QString> joined = JoinInSlices({slash, rest}, slices);
    if (!joined)
        return false;
    path = std::move(*joined);
    return true;
}

std::optional<ReceivedHeader> ReadReceivedHeader(QByteArrayView header)
{
    const qsizetype size = header.size();
    if (size < 2)
        return std::nullopt;
    // Where the blank line begins, with the line feed that ends the last line.
    const qsizetype p = size - (header.at(size - 2) == '\n' ? 2 : header.endsWith("\r\n\r\n") ? 4 : 3);
    if (p + 1 > 32767)
        return std::nullopt;
    ReceivedHeader head;
    head.size = size;
    const QList<QByteArray> lines = header.first(p).toByteArray().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.contains("Content-Length"))
            continue;
        const qsizetype blank = line.indexOf(' ');
        if (blank >= 0)
            head.contentLength = ToInt32(QString::fromLatin1(line.mid(blank + 1))).value_or(0);
        break;
    }
    return head;
}

HttpResponseParts SplitHttpResponse(QByteArrayView response)
{
    SlicedYield noTurns;
    return *SplitHttpResponse(response, noTurns);
}

std::optional<HttpResponseParts> SplitHttpResponse(QByteArrayView response, SlicedYield& slices)
{
    // Split by position: a body that happens to repeat the header text stays whole.
    // One byte is one character, so splitting the bytes splits the text.
    const qsizetype size = HttpHeaderSize(response);
    std::optional<QString> header = DecodeAnsi(size < 0 ? response : response.first(size), slices);
    if (!header)
        return std::nullopt;
    if (size < 0)
        return HttpResponseParts{std::move(*header), QString()};
    std::optional<QString> body = DecodeAnsi(response.sliced(size), slices);
    if (!body)
        return std::nullopt;
    return HttpResponseParts{std::move(*header), std::move(*body)};
}

void AddScanListColumns(ListItems& siteList, ListItems& resultList, ListItems& errorList)
{
    for (const char* caption : {"Website", "#", "HTML Link", "HTML Name", "Description"})
        siteList.addColumn(QString::fromLatin1(caption));
    for (const char* caption : {"Site", "Status", "No.", "URL"})
        resultList.addColumn(QString::fromLatin1(caption));
    for (const char* caption : {"Error", "URL"})
        errorList.addColumn(QString::fromLatin1(caption));
}
