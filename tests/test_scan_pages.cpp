// One page at a time: the request on the wire, the status check, the watchdogs,
// page saving and its hints, link extraction, queueing and result rows, redirect
// pages, and Next/Stop arriving while a page is being read.

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "app/test_hooks.h"
#include "scan/known_pages.h"
#include "scan/link_tests.h"
#include "support/compress.h"
#include "support/counting_yield.h"
#include "support/files.h"
#include "support/freeze_watch.h"
#include "support/scan_rig.h"
#include "support/lists.h"
#include "support/loopback.h"
#include "support/patience.h"

namespace {

const QString kDomain = QStringLiteral("mysite.example");

// The body gets lines of its own, so a test's links never share a line with the surrounding tags.
QByteArray Page(const QByteArray& body) { return "<html><body>\r\n" + body + "\r\n</body></html>"; }

// A page with one link back, as the framing rows send it in various ways.
const QByteArray kFramed = "<html><body>\r\n<p>before</p><a href=\"http://mysite.example/\">me</a><p>after</p>\r\n"
                           "</body></html>";
// It already ends with the blank line, so the first chunk size can follow directly.
const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// What the page file holds for a body: each "href=" on a line of its own, CR LF after.
QByteArray PageFileOf(QByteArray body) { return body.replace("href=", "\r\nhref=") + "\r\n"; }

// The head must end with its own line end, as the length line is put straight behind it. The
// length is that of the bytes passed in, so a compressed body must be compressed before the call:
// a body of 94 bytes gives "Content-Length: 94".
QByteArray WithLength(const QByteArray& head, const QByteArray& body)
{
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Each scan test follows one course: set pages on the fixture, list sites in a Rig, press
// Command1_Click, turn the event loop until scanning() is false, then compare the rows, the
// requests and the page files. To act in the middle of a scan, a test hooks host.onStatus and uses
// a panel text as its signal. The fixture and the folder are shared by all tests; a Rig belongs to
// one.
class TestScanPages : public QObject {
    Q_OBJECT
    HttpFixture fixture;
    // One folder serves the whole class and is not emptied between tests, so a page file left by
    // one test is still there when the next begins. Tests for which that matters remove the file
    // first.
    QTemporaryDir programFolder;

    // Runs a one-site scan that reads only the site's own page and returns what the
    // queue held when the page's links had been read.
    QStringList QueueAfterFirstPage(Rig& rig, const QString& site)
    {
        QStringList queued;
        // It keeps the first snapshot only; without it, a later clearing of the panel would append
        // the queue a second time.
        bool captured = false;
        rig.host.maxPages = 1;
        rig.host.onStatus = [&](int panel, const QString& text) {
            // Panel 2 going empty while a scan runs marks the moment when the page's links have
            // been read. The queue is copied here because it may look different once the scan is
            // over. List rows count from 1.
            if (panel == 2 && text.isEmpty() && !captured && rig.engine.scanning()) {
                captured = true;
                for (int r = 1; r <= rig.List2.count(); ++r)
                    queued << rig.List2.text(r);
            }
        };
        rig.addSite(site);
        rig.engine.Command1_Click();
        // On failure the QTRY macro runs a plain return, which does not compile in a function that
        // returns a list, hence the lambda around it. After a timeout the failure is recorded and
        // this function still goes on to its end.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs); }();
        // The handler refers to the locals above, so it must be gone before they are: the rig
        // belongs to the caller and lives on.
        rig.host.onStatus = nullptr;
        return queued;
    }

    // Scans the one site frame.example, whose start page is `response` sent in small
    // arrivals, the connection left open after it when `keepOpen`.
    void ScanFramedSite(Rig& rig, const QByteArray& response, bool keepOpen, int trickleMs = 1)
    {
        // The response goes out raw, status line and header included, so a test can send framings
        // that setPage would not make.
        fixture.setRaw(QStringLiteral("frame.example"), QStringLiteral("/"), response);
        HttpFixture::Behaviour pieces; // several arrivals, cut anywhere
        // Seven bytes at a time cut through everything, the status line first: "HTTP/1." arrives,
        // then "1 200 O", and so on through chunk sizes and header names.
        pieces.chunkSize = 7;
        pieces.trickleMs = trickleMs;
        pieces.keepOpen = keepOpen;
        fixture.setBehaviour(QStringLiteral("frame.example"), QStringLiteral("/"), pieces);
        // Callers compare this file afterwards; without the removal, a scan that saved nothing
        // could pass on the text of an earlier row.
        QFile::remove(programFolder.filePath(QStringLiteral("html0.txt")));
        rig.addSite(QStringLiteral("frame.example"));
        // If the wait below fails, it returns from this helper alone, and the caller still runs
        // its own checks.
        rig.engine.Command1_Click();
        // Far below the 60 seconds a page left open would wait for the idle watchdog.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        // The redirect fetch blocks the thread: the server must answer from its own.
        QVERIFY(fixture.startInThread());
        ScanThrough(fixture, programFolder);
    }
    void init()
    {
        // This runs before every test and every data row. Tests compare requestCount() and the
        // first request with exact values, so requests and pages of an earlier row must not be
        // left over.
        fixture.clear();
    }
    void cleanupTestCase() { SetEndpointOverrideForTests({}, 0); }

    // An address of millions of characters is taken apart as a short one is, each
    // copy made a piece at a time with turns between; a stop gives nothing.
    void longAddressTakenApartInSlices_data()
    {
        QTest::addColumn<QString>("address");
        // Four characters repeated a third of kLongTextChars times give four thirds of it: for a
        // limit of 300, 100 repeats make 400 characters. The folder part alone is thus longer than
        // the limit, whatever is put around it.
        const QString run = QStringLiteral("abc/").repeated(kLongTextChars / 3);
        QTest::newRow("folder with a final slash") << "partner.example/" + run + "dir/";
        QTest::newRow("page") << "partner.example/" + run + "page.html";
        QTest::newRow("scheme") << "HTTP://partner.example/" + run + "x";
        QTest::newRow("path starting with a slash") << "partner.example//" + run + "x";
        // Here the host is long and the path short, the opposite of the rows above; the last check
        // of the test depends on that difference.
        QTest::newRow("host alone") << "partner" + QStringLiteral("a").repeated(kLongTextChars + 9);
    }
    void longAddressTakenApartInSlices()
    {
        QFETCH(QString, address);
        // The unsliced function gives the expected url, folder, host and path, so the sliced steps
        // are held to the same answers instead of to texts written out here.
        const PageTarget whole = PageTargetOf(address);
        // One clock for the three steps, as the page step has.
        CountingSlices counted;
        const std::optional<QString> url = PageUrlOf(address, counted.slices);
        QVERIFY(url.has_value());
        QVERIFY(*url == whole.url);
        const std::optional<QString> dir = PageDirOf(*url, counted.slices);
        QVERIFY(dir.has_value());
        QVERIFY(*dir == whole.curDir);
        QString host, path;
        QVERIFY(PageHostAndPath(*url, host, path, counted.slices));
        QVERIFY(host == whole.host);
        QVERIFY(path == whole.path);
        // Without this check, steps that ignored the slices and copied everything in one go would
        // pass as well.
        QVERIFY(counted.calls > 0);

        // This clock stops at its first turn. PageDirOf must then give nothing, not a partly
        // copied folder, and must not ask for another turn after the stop.
        CountingSlices dirStopped(1);
        QVERIFY(!PageDirOf(*url, dirStopped.slices).has_value());
        QCOMPARE(dirStopped.calls, 1);
        CountingSlices pathStopped(1);
        // A stop can only be noticed where a turn is taken, and a path shorter than kLongTextChars
        // is copied without one. So the call still succeeds for the row with the host alone and
        // fails for the rows with a long path.
        QCOMPARE(PageHostAndPath(*url, host, path, pathStopped.slices), whole.path.size() < kLongTextChars);
    }

    // A response of megabytes is split and decoded as a short one is, a piece at a time,
    // turning more than once; a stop gives nothing.
    void longResponseSplitInSlices()
    {
        // One repeat is 25 bytes, so the body is about three times kLongTextChars long and needs
        // several turns. The bytes 80 and e9 lie outside ASCII, so a piece decoded differently
        // from the whole would show.
        const QByteArray body = QByteArray("<a href=\"x.html\">\x80\xe9</a>\r\n").repeated(int(kLongTextChars / 8));
        for (const QByteArray& response : {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + body, body}) {
            const HttpResponseParts whole = SplitHttpResponse(response);
            // Without a blank line it is all header, decoded in pieces as a body would be.
            const auto split = [&response](SlicedYield& slices) -> std::optional<std::pair<QString, QString>> {
                const std::optional<HttpResponseParts> parts = SplitHttpResponse(response, slices);
                // A stopped split must come out as no value, which is how PiecesFault tells a stop
                // from an empty header and body.
                if (!parts)
                    return std::nullopt;
                return std::pair(parts->header, parts->body);
            };
            // An empty text means that no fault was found; otherwise the comparison prints what
            // went wrong.
            QCOMPARE(PiecesFault(split, std::pair(whole.header, whole.body)), QString());
        }
    }

    // The target is the path as sent, with escapes; curUrl and curDir keep the address as written.
    // The fixture's behaviour is registered under the target too, so a wrong escape also misses
    // the behaviour.
    void requestOnTheWire_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("curUrl");
        QTest::addColumn<QString>("curDir");
        QTest::newRow("upper-case scheme") << "HTTP://site.example/a/b.html" << QByteArray("/a/b.html")
                                           << "site.example/a/b.html" << "site.example/a/";
        // The final slash goes from the request and from curUrl, but curDir still names
        // site.example/dir/ and not site.example/, so relative links on the page resolve inside
        // the folder.
        QTest::newRow("trailing slash dropped") << "site.example/dir/" << QByteArray("/dir") << "site.example/dir"
                                                << "site.example/dir/";
        QTest::newRow("bare host") << "site.example" << QByteArray("/") << "site.example" << "site.example/";
        // The scheme is removed wherever it stands, not just at the front, so the address inside
        // the query loses it too.
        QTest::newRow("http:// inside the query goes") << "site.example/list.php?p=2&u=http://x.example"
                                                       << QByteArray("/list.php?p=2&u=x.example")
                                                       << "site.example/list.php?p=2&u=x.example"
                                                       << "site.example/";
        // Only the leading host is cut off to get the path. Removing every occurrence of
        // site.example would leave /a.html here.
        QTest::newRow("path repeating the host keeps it") << "site.example/site.example/a.html"
                                                          << QByteArray("/site.example/a.html")
                                                          << "site.example/site.example/a.html"
                                                          << "site.example/site.example/";
        QTest::newRow("blank escaped") << "site.example/a b.html" << QByteArray("/a%20b.html")
                                       << "site.example/a b.html" << "site.example/";
        // The line ends must leave as %0D%0A, so that the request stays one line and X-Evil does
        // not become a header of its own. The blank before the 1 becomes %20, which gives the
        // "%201" in the target.
        QTest::newRow("no header smuggled in") << "site.example/a\r\nX-Evil: 1\r\n.html"
                                               << QByteArray("/a%0D%0AX-Evil:%201%0D%0A.html")
                                               << "site.example/a\r\nX-Evil: 1\r\n.html" << "site.example/";
    }
    void requestOnTheWire()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, target);
        QFETCH(QString, curUrl);
        QFETCH(QString, curDir);
        Rig rig;
        rig.addSite(address);
        fixture.setBehaviour(QStringLiteral("site.example"), QString::fromLatin1(target), {0, true});
        rig.engine.Command1_Click();
        // The checks below look at the engine in the middle of its scan, as soon as the request
        // has arrived; cmdStop_Click ends the scan afterwards.
        QVERIFY(fixture.waitForRequests(1));
        QCOMPARE(fixture.requests().value(0), "GET " + target +
                                                  " HTTP/1.1\r\nHost: site.example\r\nConnection: close\r\n"
                                                  "Accept: */*\r\n\r\n");
        QCOMPARE(rig.engine.curUrl(), curUrl);
        QCOMPARE(rig.engine.curDir(), curDir);
        // The panel shows the address without escapes, so the expected text is the target with
        // them turned back: /a%20b.html is shown as /a b.html.
        QCOMPARE(rig.host.panels[0], "Downloading: site.example" + QString::fromLatin1(target).replace("%20", " ")
                                         .replace("%0D%0A", "\r\n").replace("%201", " 1"));
        rig.engine.cmdStop_Click();
    }

    // The bytes received show behind the address, also when the address holds escapes
    // that read like placeholders.
    void downloadingShowsTheAddress()
    {
        Rig rig;
        // QString::arg would take both %2 and %1 in this address for places to fill in. A count
        // inserted that way would land inside the address instead of in the brackets behind it.
        rig.addSite(QStringLiteral("site.example/a%2Fb%1.html"));
        fixture.setPage(QStringLiteral("site.example"), QStringLiteral("/a%2Fb%1.html"), "the page");
        QStringList shown;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 1 && text.startsWith(QLatin1String("Downloading: ")) && text.endsWith(QLatin1Char(')')))
                shown << text;
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The loop below checks nothing when the list is empty, so the test first makes sure that
        // at least one count was shown.
        QVERIFY(!shown.isEmpty());
        static const QRegularExpression expected(QStringLiteral("^Downloading: site\\.example/a%2Fb%1\\.html \\(\\d+\\)$"));
        for (const QString& text : shown)
            QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    }

    // The row text comes from a fixed table and not from the server's reason phrase, and its
    // spelling is part of the result. An empty row column means that the status must leave no
    // trace.
    void statusCheck_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("row"); // empty: none
        QTest::newRow("404") << "HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n" << "404 Not found";
        QTest::newRow("402 without blank") << "HTTP/1.1 402 Payment Required\r\n\r\n" << "402 PaymentRequired";
        // The server's word "Whatever" does not reach the row; the code alone picks the text. This
        // row also has the older protocol version, 1.0.
        QTest::newRow("500") << "HTTP/1.0 500 Whatever\r\n\r\n" << "500 Internal Error";
        QTest::newRow("505") << "HTTP/1.1 505 x\r\n\r\n" << "505 HTTP Not Version";
        QTest::newRow("200") << "HTTP/1.1 200 OK\r\n\r\n" << "";
        QTest::newRow("301") << "HTTP/1.1 301 Moved Permanently\r\n\r\n" << "";
        QTest::newRow("302") << "HTTP/1.1 302 Found\r\n\r\n" << "";
        QTest::newRow("416 not in the table") << "HTTP/1.1 416 Range\r\n\r\n" << "";
        // The code is an error code from the table, but with no reason phrase behind it no row is
        // made.
        QTest::newRow("no reason phrase") << "HTTP/1.1 404\r\nServer: x\r\n\r\n" << "";
        QTest::newRow("no blank at all") << "garbage" << "";
        QTest::newRow("empty") << "" << "";
    }
    void statusCheck()
    {
        QFETCH(QString, header);
        QFETCH(QString, row);
        Rig rig;
        rig.engine.CheckHttpStatus(header, QStringLiteral("h.example/p.html"));
        if (row.isEmpty()) {
            // A status that is no error must leave all three alone: the error list, the note and
            // the counter of pages scanned.
            QCOMPARE(rig.lstErr.count(), 0);
            QVERIFY(rig.engine.note().isEmpty());
            QCOMPARE(rig.stats.lStatPagesScanned, 0);
        } else {
            // An error status has three effects together: a row in the error list, a note with the
            // same text, and one page more on the counter. The note turns up later in the result
            // row, as in "None Found (404 Not found)".
            QCOMPARE(Rows(rig.lstErr), QStringList{row + "|h.example/p.html"});
            QCOMPARE(rig.engine.note(), row);
            QCOMPARE(rig.stats.lStatPagesScanned, 1);
        }
    }

    void refusedConnectionTimesOut()
    {
        // Nobody listens on this port, so the connection cannot come about; zero would mean that
        // no such port was found.
        const quint16 deadPort = ClosedPort();
        QVERIFY(deadPort != 0);
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), deadPort);
        Rig rig;
        rig.host.timeoutText = QStringLiteral("1");
        rig.addSite(QStringLiteral("refused.example/x.html"));
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // Put back before the comparisons, because a failing one returns at once, and the tests
        // after this one would then be sent to the dead port.
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), fixture.port());
        QCOMPARE(Rows(rig.lstErr), QStringList{"Timeout|refused.example"});
        QCOMPARE(rig.host.panels[3], QString()); // Stop empties it
        QCOMPARE(rig.stats.lStatPagesScanned, 1); // never connected: the timeout alone counts
    }

    void slowPageEndsAtTheLimitWithoutRow()
    {
        Rig rig;
        rig.host.timeoutText = QStringLiteral("2");
        rig.addSite(QStringLiteral("slow.example"));
        // One byte every 300 ms without end keeps the connection busy, so the server neither
        // finishes nor falls silent for long. What ends the page is the limit on its whole
        // duration.
        HttpFixture::Behaviour trickle;
        trickle.endless = true;
        trickle.trickleMs = 300;
        trickle.chunkSize = 1;
        fixture.setBehaviour(QStringLiteral("slow.example"), QStringLiteral("/"), trickle);
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // A page that was being read when its time ran out makes no Timeout row, unlike the
        // refused connection above. The site just gets its result row from what had arrived.
        QCOMPARE(rig.lstErr.count(), 0);
        QCOMPARE(Rows(rig.List3), QStringList{"slow.example|None Found|000|slow.example"});
    }

    void linksAreFilteredAndQueued()
    {
        Rig rig;
        // The link texts "yes" and "no" say what the filter should do with a link. Together the
        // lines cover quotes of both kinds, an upper-case attribute, file types, anchors, other
        // schemes, another host and a repeated link.
        const QByteArray body =
            "<a href=\"page2.html\">two</a>\r\n"
            "<a href='dir/three.html'>three</a> <a HREF=\"/top.html\">top</a>\r\n"
            "<img src=x><a href=\"photo.jpg\">no</a><a href=\"PHOTO.JPG\">yes</a>\r\n"
            "<a href=\"doc.Pdf\">yes</a><a href=\"doc.pdf\">no</a>\r\n"
            "<a href=\"index.html#top\">no</a><a href=\"javascript:go()\">no</a>\r\n"
            "<a href=\"mailto:a@b.example\">no</a><a href=\"a.htm\">short</a>\r\n"
            "<a href=\"http://other.example/x.html\">outside</a>\r\n"
            "<a href=\"page2.html\">again</a>\r\n"
            "<a href=\"../up.html\">up</a>\r\n";
        fixture.setPage(QStringLiteral("site.example"), QStringLiteral("/dir0/index.html"), Page(body));
        const QStringList queued = QueueAfterFirstPage(rig, QStringLiteral("site.example/dir0/index.html"));
        // File types are compared with their case: photo.jpg and doc.pdf are refused while
        // PHOTO.JPG and doc.Pdf pass. The second link to page2.html adds nothing. Neither
        // /top.html nor ../up.html is queued, both of which lead out of dir0, the folder of the
        // listed page.
        QCOMPARE(queued, (QStringList{"site.example/dir0/page2.html", "site.example/dir0/dir/three.html",
                                      "site.example/dir0/PHOTO.JPG", "site.example/dir0/doc.Pdf"}));
        // Pages found counts the queued pages; the counter of this scan shows it.
        QCOMPARE(rig.stats.lStatPagesFound, 4);
    }

    void hrefSpacingAndPageFiles()
    {
        Rig rig;
        // Three spellings of the attribute: blanks after the equals sign, a blank before it, and a
        // tab after it. The body has no line end, so the one at the end of the page files comes
        // from the saving.
        const QByteArray body = "x HREF=   \"spaced.html\">a</a> y href =\"gap.html\" z href=\t\"tab.html\"";
        fixture.setPage(QStringLiteral("site.example"), QStringLiteral("/"), body);
        const QStringList queued = QueueAfterFirstPage(rig, QStringLiteral("site.example"));
        // Only the first spelling becomes a link, as its three blanks are removed and the quote
        // then follows href= directly. The blank before the equals sign and the tab after it stay
        // in the text, and those two are not found.
        QCOMPARE(queued, QStringList{"site.example/spaced.html"});
        QFile pageFile(programFolder.filePath(QStringLiteral("html0.txt")));
        QVERIFY(pageFile.open(QIODevice::ReadOnly));
        // The saved text shows why: HREF= has become a lower-case href= at the start of a line,
        // and so has the one before the tab, while "href =" was not recognised and stays in the
        // middle of its line.
        QCOMPARE(pageFile.readAll(),
                 QByteArray("x \r\nhref=\"spaced.html\">a</a> y href =\"gap.html\" z \r\nhref=\t\"tab.html\"\r\n"));
        QFile flatFile(programFolder.filePath(QStringLiteral("html20.txt")));
        QVERIFY(flatFile.open(QIODevice::ReadOnly));
        // The second page file has the same text, with its blanks removed too, but without the
        // line breaks before href=.
        QCOMPARE(flatFile.readAll(),
                 QByteArray("x href=\"spaced.html\">a</a> y href =\"gap.html\" z href=\t\"tab.html\"\r\n"));
    }

    // Each page replaces what the page files held, also when it is shorter than the
    // page before; while the first yield runs, the page file holds one empty line.
    void pageFilesFollowEachPage()
    {
        Rig rig;
        rig.addSite(QStringLiteral("files.example"));
        // The first page has more than 3000 bytes and the second only 10, so anything not cut off
        // from the first would show behind the second.
        const QByteArray first = "<p>" + QByteArray(3000, 'x') + "</p>\r\n<a href=\"short.html\">s</a>\r\nend";
        const QByteArray second = "tiny\r\npage";
        fixture.setPage(QStringLiteral("files.example"), QStringLiteral("/"), first);
        fixture.setPage(QStringLiteral("files.example"), QStringLiteral("/short.html"), second);
        // A file that cannot be opened gives "(missing)", so the comparison tells it apart from an
        // empty one.
        const auto read = [&](const char* name) {
            QFile file(programFolder.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        };
        QList<QByteArray> duringFirstYield, pageFiles, flatFiles;
        // The timer with zero delay does not read the file inside this callback but at the
        // engine's next turn of the event loop, after the saving has begun. "Getting Links" comes
        // when both files are complete, so they can be read at once.
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Saving to HTML"))
                QTimer::singleShot(0, &rig.engine, [&] { duringFirstYield << read("html0.txt"); });
            if (panel == 2 && text == QLatin1String("Getting Links")) {
                pageFiles << read("html0.txt");
                flatFiles << read("html20.txt");
            }
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // One entry for each of the two pages. The second matters more: the file must have lost
        // the first page's text before the engine first gives up control.
        QCOMPARE(duringFirstYield, (QList<QByteArray>{"\r\n", "\r\n"}));
        QByteArray firstSaved = first;
        firstSaved.replace("href=", "\r\nhref=");
        QCOMPARE(pageFiles, (QList<QByteArray>{firstSaved + "\r\n", second + "\r\n"}));
        // Line ends are dropped without a blank in their place, so "tiny" and "page" run together;
        // a single line end closes the file.
        QCOMPARE(flatFiles, (QList<QByteArray>{QByteArray(first).replace("\r\n", "") + "\r\n", "tinypage\r\n"}));
    }

    // A page file that is a link to another file, one name of a file with several, or
    // a pipe nobody reads, is replaced by a file of its own: the other file keeps its
    // text, and the scan does not wait on the pipe.
    void pageFilesNeverWriteThroughLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Two page files times three kinds give six rows, since both files are written and each
        // must be protected.
        for (const char* name : {"html0.txt", "html20.txt"})
            for (const char* kind : {"symbolic link", "second name", "pipe"})
                QTest::addRow("%s, %s", name, kind) << QString::fromLatin1(name) << QString::fromLatin1(kind);
    }
    void pageFilesNeverWriteThroughLinks()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir elsewhere;
        const QString kept = elsewhere.filePath(QStringLiteral("kept.txt"));
        QVERIFY(WriteFile(kept, "not a page"));
        const QString scratch = programFolder.filePath(name);
        // An earlier test may have left a file under this name, and making a link or a pipe fails
        // when the name is taken.
        QFile::remove(scratch);
        // The kinds fail in different ways. Writing through a symbolic link or a second name
        // changes the text of kept.txt, and a second name cannot be told from an ordinary file by
        // its type. Opening a pipe for writing blocks until somebody reads, which would hang the
        // scan.
        if (kind == QLatin1String("symbolic link"))
            QVERIFY(QFile::link(kept, scratch));
        else if (kind == QLatin1String("second name"))
            QCOMPARE(::link(QFile::encodeName(kept).constData(), QFile::encodeName(scratch).constData()), 0);
        else
            QCOMPARE(::mkfifo(QFile::encodeName(scratch).constData(), 0600), 0); // nobody reads it

        Rig rig;
        rig.addSite(QStringLiteral("links.example"));
        fixture.setPage(QStringLiteral("links.example"), QStringLiteral("/"), "the page");
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);

        QFile other(kept);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("not a page"));
        const QFileInfo info(scratch);
        // Both questions are needed: isFile() is also true for a symbolic link that leads to a
        // file, and isSymLink() is false for a pipe.
        QVERIFY(!info.isSymLink());
        QVERIFY(info.isFile());
        QFile written(scratch);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The page is a single line without href=, so both page files hold the same text and one
        // expectation serves either name.
        QCOMPARE(written.readAll(), QByteArray("the page\r\n"));
    }

    // The same while a scan runs: a page file replaced by a link or a pipe, or given a
    // second name, after one page and before the next, is not written through either.
    void pageFilesReplacedDuringAScan_data() { pageFilesNeverWriteThroughLinks_data(); }
    void pageFilesReplacedDuringAScan()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside.txt"));
        const QString scratch = programFolder.filePath(name);
        const QByteArray outsideText = "not a page";
        QVERIFY(WriteFile(outside, outsideText));
        Rig rig;
        rig.addSite(QStringLiteral("swap.example"));
        fixture.setPage(QStringLiteral("swap.example"), QStringLiteral("/"), "<a href=\"two.html\">two</a>");
        fixture.setPage(QStringLiteral("swap.example"), QStringLiteral("/two.html"), "the second page");
        QByteArray heldAtSwap;
        // The swap is made once, when the first page has been saved and its links are about to be
        // read. The second page is then the one that meets the changed file; swapping again there
        // would undo what is being tested.
        bool swapped = false;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (swapped || panel != 2 || text != QLatin1String("Getting Links"))
                return;
            swapped = true;
            const QByteArray path = QFile::encodeName(scratch);
            if (kind == QLatin1String("second name")) {
                // The page file itself gets a name outside the folder.
                QFile::remove(outside);
                // The outside file was removed first because link() does not replace an existing
                // name. From here on the page file and the outside name are one file, so any write
                // or truncation in place would show in both.
                QCOMPARE(::link(path.constData(), QFile::encodeName(outside).constData()), 0);
                QFile held(outside);
                QVERIFY(held.open(QIODevice::ReadOnly));
                // In this case the outside file holds the saved first page, not the text written
                // at the start, so that is what must survive.
                heldAtSwap = held.readAll();
                return;
            }
            // For the other two kinds the outside file keeps its own text. The name in the folder
            // must be freed before a link or a pipe can take it.
            heldAtSwap = outsideText;
            QCOMPARE(::unlink(path.constData()), 0);
            if (kind == QLatin1String("symbolic link"))
                QVERIFY(QFile::link(outside, scratch));
            else
                QCOMPARE(::mkfifo(path.constData(), 0600), 0); // nobody reads it
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // Without this, a scan that never reached "Getting Links" would be judged as if the swap
        // had been made.
        QVERIFY(swapped);
        // With an empty expected text, the comparison below would also pass for a file that had
        // been emptied.
        QVERIFY(!heldAtSwap.isEmpty());
        // The scan's end lets go of the page files.
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        // Each entry in this directory is a link from an open descriptor to its file, so a target
        // inside the program folder means a page file left open. The System filter also lists
        // entries whose target is no ordinary path, such as sockets and pipes.
        for (const QFileInfo& fd : descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            QVERIFY2(!fd.symLinkTarget().startsWith(programFolder.path()), qPrintable(fd.symLinkTarget()));

        QFile other(outside);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), heldAtSwap);
        const QFileInfo info(scratch);
        QVERIFY(!info.isSymLink());
        QVERIFY(info.isFile());
        QFile written(scratch);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("the second page\r\n"));
    }

    // Responses framed in the ways HTTP/1.1 servers frame them: the link back is found,
    // the page file holds the body as sent, without chunk lines or coding, and a page
    // whose length is known ends without waiting for the server to close.
    void responseFraming_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QByteArray>("pageFile");

        const QString found = QStringLiteral("frame.example|Direct Link|001|frame.example");
        const QString none = QStringLiteral("frame.example|None Found|000|frame.example");
        const QByteArray page = PageFileOf(kFramed);
        // The first cut falls between "mysi" and "te.example", the second between "hr" and "ef=".
        // Searching chunk by chunk would miss the domain in one case and the attribute in the
        // other.
        const qsizetype inHost = kFramed.indexOf("mysi") + 4;
        const qsizetype inHref = kFramed.indexOf("href=") + 2;
        // Cutting at every place from 1 to size - 1 gives pieces of one byte. Places 0 and size
        // are left out because they would add an empty piece, and a chunk of size zero means the
        // end of the body.
        QList<qsizetype> everyByte;
        for (qsizetype i = 1; i < kFramed.size(); ++i)
            everyByte << i;

        QTest::newRow("plain, closed") << "HTTP/1.1 200 OK\r\n\r\n" + kFramed << false << found << page;
        QTest::newRow("chunked, link across a boundary")
            << kChunkedHead + Chunked(CutAt(kFramed, {20, inHost})) << false << found << page;
        QTest::newRow("chunked, boundary inside href=")
            << kChunkedHead + Chunked(CutAt(kFramed, {inHref})) << false << found << page;
        QTest::newRow("chunked, one-byte chunks") << kChunkedHead + Chunked(CutAt(kFramed, everyByte)) << false
                                                  << found << page;
        // The sizes are in upper-case hex with an extension behind them: the cuts at 30 and 70
        // give pieces of 30, 40 and 24 bytes, sent as 1E, 28 and 18.
        QByteArray extensions = kChunkedHead;
        for (const QByteArray& piece : CutAt(kFramed, {30, 70}))
            extensions += QByteArray::number(piece.size(), 16).toUpper() + ";name=\"v\"\r\n" + piece + "\r\n";
        // The last chunk has an extension as well, and two trailer lines follow it. They must not
        // reach the page file, and as the connection stays open, the blank line after them has to
        // end the page.
        extensions += "0;end\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n";
        QTest::newRow("chunk extensions and a trailer") << extensions << true << found << page;
        // The cut comes right after the link's closing tag, so the link is in the good part and
        // everything after it is lost.
        const qsizetype afterLink = kFramed.indexOf("<p>after");
        QTest::newRow("damaged chunk size keeps what came before")
            << kChunkedHead + Chunked({kFramed.left(afterLink)}, false) + "zz\r\n" + kFramed.mid(afterLink) << true
            << found << PageFileOf(kFramed.left(afterLink));
        // The server closes before the closing zero chunk. What has arrived still counts as the
        // page.
        QTest::newRow("chunked without the last chunk, then closed")
            << kChunkedHead + Chunked(CutAt(kFramed, {inHost}), false) << false << found << page;
        // Every line end of the framing is a bare LF: in the header, after each size, after each
        // piece and at the end. The CR LF pairs inside the body belong to the page and must be
        // kept.
        QByteArray bareLf = "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n";
        for (const QByteArray& piece : CutAt(kFramed, {inHost}))
            bareLf += QByteArray::number(piece.size(), 16) + "\n" + piece + "\n";
        QTest::newRow("chunked, bare LF everywhere") << bareLf + "0\n\n" << true << found << page;
        QTest::newRow("Content-Length, connection kept open")
            << WithLength("HTTP/1.1 200 OK\r\n", kFramed) << true << found << page;
        // The first 20 bytes of the body end in the middle of "before", well ahead of the link, so
        // the result is None Found although the link was sent.
        QTest::newRow("Content-Length shorter than the body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n" + kFramed << false << none
            << PageFileOf(kFramed.left(20));
        QTest::newRow("header ended by bare LF") << "HTTP/1.1 200 OK\nContent-Type: text/html\n\n" + kFramed
                                                 << false << found << page;
        // The length counts the compressed bytes, so the page's end is decided before unpacking.
        QTest::newRow("gzip body")
            << WithLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", Compressed(kFramed, Packing::Gzip))
            << true << found << page;
        // The cuts fall inside the compressed data, the first within the gzip header itself, so
        // the chunks have to be joined before unpacking can start.
        QTest::newRow("gzip body, chunked")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   Chunked(CutAt(Compressed(kFramed, Packing::Gzip), {5, 40}))
            << true << found << page;
        // Servers use the name deflate for two formats, the stream in a zlib wrapper and the bare
        // stream. Both must be read, and nothing in the header tells which one it is.
        QTest::newRow("deflate body (zlib)")
            << WithLength("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n", Compressed(kFramed, Packing::Zlib))
            << false << found << page;
        QTest::newRow("deflate body (raw)")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + Compressed(kFramed, Packing::Raw)
            << false << found << page;
        // Extra bytes after a raw stream (padding, a stray line end) are no reason to
        // keep the page compressed.
        QTest::newRow("raw deflate body, then a line end")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + Compressed(kFramed, Packing::Raw) + "\r\n"
            << false << found << page;
        // Pages that do not start as text, or are short, read all the same.
        for (const QByteArray& odd : {"\x1b" + kFramed, QByteArray(1, '\0') + kFramed})
            QTest::addRow("raw deflate page from byte %02x, then a NUL", int(odd[0]))
                << "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + Compressed(odd, Packing::Raw) +
                       QByteArray(1, '\0')
                << false << found << PageFileOf(odd);
        // More than 300000 bytes once unpacked, with the link at the very end: the link is only
        // found, and the file only matches, when the whole stream is unpacked in spite of the four
        // bytes behind it.
        QByteArray article = "<html><body>\r\n";
        for (int i = 0; article.size() < 300000; ++i)
            article += "<p>Paragraph " + QByteArray::number(i) + " of an article about trading links.</p>\r\n";
        article += kFramed.mid(kFramed.indexOf("<p>before"));
        QTest::newRow("long raw deflate page, then four bytes")
            << WithLength("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n",
                          Compressed(article, Packing::Raw) + QByteArray(4, '\0'))
            << true << found << PageFileOf(article);
        // The header promises gzip but the body is plain text. Unpacking fails, and the bytes are
        // then used as they came, link included.
        QTest::newRow("bad gzip body kept as it came")
            << WithLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", kFramed) << true << found << page;

        // The replacement touches just the end of the header, as the body has no two line ends in
        // a row; the length therefore still fits.
        QTest::newRow("header ended by LF CR LF, connection kept open")
            << WithLength("HTTP/1.1 200 OK\n", kFramed).replace("\r\n\r\n", "\n\r\n") << true << found << page;
        // The sizes have more hex digits than a 64-bit number can hold, although their values are
        // small. Judging a size by its count of digits would reject them. The last chunk is a long
        // row of zeros and must still read as zero.
        QByteArray zeros = kChunkedHead;
        for (const QByteArray& piece : CutAt(kFramed, {inHost}))
            zeros += "0000000000000000" + QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        QTest::newRow("chunk sizes with leading zeros") << zeros + "00000000000000000\r\n\r\n" << true << found
                                                        << page;
        // The stream breaks off one byte early, yet the page file is expected to hold the full
        // text.
        QTest::newRow("raw deflate body without its last byte")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" +
                   Compressed(kFramed, Packing::Raw, true).chopped(1)
            << false << found << page;

        // Interim responses before the real one: each framing as if the real one came alone.
        const QByteArray hundred = "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
        QTest::newRow("100, Content-Length, connection kept open")
            << hundred + WithLength("HTTP/1.1 200 OK\r\n", kFramed) << true << found << page;
        QTest::newRow("103, chunked") << hints + kChunkedHead + Chunked(CutAt(kFramed, {20, inHost})) << true
                                      << found << page;
        // Two interim responses in a row: one skipped header is not enough, the skipping has to go
        // on until the real status line.
        QTest::newRow("100 and 103, gzip body")
            << hundred + hints +
                   WithLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n", Compressed(kFramed, Packing::Gzip))
            << true << found << page;
        QTest::newRow("100, then read until the close") << hundred + "HTTP/1.1 200 OK\r\n\r\n" + kFramed << false
                                                        << found << page;
    }
    void responseFraming()
    {
        QFETCH(QByteArray, response);
        QFETCH(bool, keepOpen);
        QFETCH(QString, row);
        QFETCH(QByteArray, pageFile);
        Rig rig;
        ScanFramedSite(rig, response, keepOpen);
        QCOMPARE(Rows(rig.List3), QStringList{row});
        // None of these framings, the damaged ones included, counts as an error of the site.
        QCOMPARE(Rows(rig.lstErr), QStringList{});
        QCOMPARE(fixture.requestCount(), 1);
        QFile saved(programFolder.filePath(QStringLiteral("html0.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The helper removed this file before the scan, so its text can only come from this
        // response.
        QCOMPARE(saved.readAll(), pageFile);
    }

    // After interim responses the status check, the hints, the page files and the
    // redirect-page test see the real response alone, as when it comes without them.
    void interimResponsesAreNoPartOfThePage_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("errors");
        const QByteArray hundred = "HTTP/1.1 100 Continue\r\n\r\n";
        // This body has neither a link nor the domain's name, so a hint in the result row could
        // only have come from a header.
        const QByteArray quiet = "<html><body>nothing to see</body></html>";
        QTest::newRow("the real status is checked")
            << hundred + WithLength("HTTP/1.1 404 Not Found\r\n", quiet)
            << QStringList{"frame.example|None Found (404 Not found)|000|frame.example"}
            << QStringList{"404 Not found|frame.example/"};
        // Searched together with the page, the Link line would count as a mention of the domain
        // and give the note "Possible Redirected URL".
        QTest::newRow("a hint naming the domain is no mention")
            << "HTTP/1.1 103 Early Hints\r\nLink: <http://mysite.example/a.css>; rel=preload\r\n\r\n" +
                   WithLength("HTTP/1.1 200 OK\r\n", quiet)
            << QStringList{"frame.example|None Found|000|frame.example"} << QStringList{};
        // The words "302 Found" in a page's text mark a redirect page, as
        // redirectWithoutTargetRefetchesThePage shows. In the header they must not: the page is
        // read as it is, and the Location address is not fetched.
        QTest::newRow("the real head's 302 Found is no redirect page")
            << hundred + WithLength("HTTP/1.1 302 Found\r\nLocation: http://elsewhere.example/\r\n", kFramed)
            << QStringList{"frame.example|Direct Link|001|frame.example"} << QStringList{};
    }
    void interimResponsesAreNoPartOfThePage()
    {
        QFETCH(QByteArray, response);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, errors);
        Rig rig;
        QString downloading;
        // Each new count overwrites the one before, so the last one shown remains for the check
        // below.
        rig.host.onStatus = [&downloading](int panel, const QString& text) {
            if (panel == 1 && text.startsWith(QLatin1String("Downloading: ")))
                downloading = text;
        };
        // Pieces far enough apart that the header and the last bytes come in arrivals
        // of their own: the status shows the count before it reads the header.
        ScanFramedSite(rig, response, false, 30);
        rig.host.onStatus = nullptr;
        QCOMPARE(Rows(rig.List3), rows);
        QCOMPARE(Rows(rig.lstErr), errors);
        QCOMPARE(fixture.requestCount(), 1); // no redirect target fetched
        // The page file holds the real body only, as for a plain response, and the
        // bytes shown at the end are the body's.
        const QByteArray body = response.mid(response.lastIndexOf("\r\n\r\n") + 4);
        // The body starts after the last blank line of the response, since none of the bodies has
        // a blank line itself. For the quiet body of 40 bytes the panel must end with "(40)", with
        // no header bytes added.
        QCOMPARE(downloading, QStringLiteral("Downloading: frame.example/ (%1)").arg(body.size()));
        QFile saved(programFolder.filePath(QStringLiteral("html0.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), PageFileOf(body));
    }

    // A host name outside ASCII is asked for and looked up in its IDNA form; the rows
    // keep the name as the site list has it.
    void internationalHostNames_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("ace");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("errors");
        const QString cyrillic = QString::fromUtf8("пример.example");
        QTest::newRow("Cyrillic") << cyrillic << "xn--e1afmkfd.example"
                                  << "/" << QStringList{cyrillic + "|Direct Link|001|" + cyrillic} << QStringList{};
        // The capital C is lower case in the IDNA form but stays in both rows. No page is set for
        // this host, so the scan gets a 404, which shows that the error row keeps the name as
        // well.
        const QString latin = QString::fromUtf8("Café.example/a.html");
        QTest::newRow("Latin with accent, page missing")
            << latin << "xn--caf-dma.example" << "/a.html"
            << QStringList{latin + "|None Found (404 Not found)|000|" + latin}
            << QStringList{"404 Not found|" + latin};
    }
    void internationalHostNames()
    {
        QFETCH(QString, site);
        QFETCH(QString, ace);
        QFETCH(QString, path);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, errors);
        // The page is stored under the IDNA form because that is the name the Host line brings to
        // the server.
        fixture.setPage(QStringLiteral("xn--e1afmkfd.example"), QStringLiteral("/"),
                        Page("<a href=\"http://mysite.example/\">me</a>"));
        Rig rig;
        rig.addSite(site);
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(fixture.requests().value(0), "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: " + ace.toLatin1() +
                                                  "\r\nConnection: close\r\nAccept: */*\r\n\r\n");
        // The Host line and the name lookup are separate uses of the host, so each is checked for
        // the converted form.
        QCOMPARE(LastHostResolvedForTests(), ace);
        QCOMPARE(Rows(rig.List3), rows);
        QCOMPARE(Rows(rig.lstErr), errors);
    }

    void fortyBlanksKeepFour()
    {
        Rig rig;
        QString page = QStringLiteral("a href=") + QString(40, ' ') + QStringLiteral("x");
        // Only the text matters here, not the scan: stop before the links are read.
        rig.engine.SetStateForTests({});
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Saving to HTML"))
                rig.engine.Halt();
        };
        // SavePage changes the text it is given, so the result can be read from page without
        // opening a file.
        rig.engine.SavePage(page, 0);
        // The removal of blanks has a limit: of 40 blanks four remain, while the three in
        // hrefSpacingAndPageFiles all go.
        QCOMPARE(page, QStringLiteral("a \r\nhref=") + QString(4, ' ') + QStringLiteral("x"));
    }

    void directAndDomainRows()
    {
        Rig rig;
        // The domain has a path here, so the two kinds of link can be told apart: the full address
        // makes a Direct Link, another page on the same host a Domain Link.
        rig.host.domain = QStringLiteral("mysite.example/links.html");
        rig.host.auto2 = 0;
        // Three links are expected from this site and two are found, so its last row says "Missing
        // 001", 3 less 2.
        rig.addSite(QStringLiteral("partner.example"), QStringLiteral("3"));
        fixture.setPage(QStringLiteral("partner.example"), QStringLiteral("/"),
                        Page("<a href=\"http://mysite.example/links.html\">1</a>\r\n"
                             "<a href=\"http://mysite.example/links.html\">again</a>\r\n"
                             "<a href=\"p2.html\">next</a>"));
        fixture.setPage(QStringLiteral("partner.example"), QStringLiteral("/p2.html"),
                        Page("<a href=\"http://mysite.example/about.html\">domain</a>"));
        QStringList found;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 3 && text.startsWith(QLatin1String("Found")))
                found << text;
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The same link twice on one page makes one row. The number in the third column runs on
        // through the site's pages, and the Missing row carries the address of the last page read.
        QCOMPARE(Rows(rig.List3), (QStringList{"partner.example|Direct Link|001|partner.example",
                                               "partner.example|Domain Link|002|partner.example/p2.html",
                                               "partner.example|Missing 001|000|partner.example/p2.html"}));
        QCOMPARE(rig.List3.foreColor(1), kColorBlue);
        QCOMPARE(rig.List3.smallIcon(2), kIconLink);
        QCOMPARE(found, (QStringList{"Found 1 links", "Found 2 links"}));
        QCOMPARE(rig.stats.lStatLinksFound, 2);
        // One sound for each link row; the Missing row makes none.
        QCOMPARE(rig.host.sounds.count(QStringLiteral("foundemail.wav")), 2);
    }

    // An internal link of 8 MiB is queued, fetched and makes its result row as a short
    // one does, and the scan keeps the window answering while it handles it.
    void longInternalLinkKeepsTheLoopTurning()
    {
        Rig rig;
        rig.addSite(QStringLiteral("partner.example"));
        QByteArray path = "/";
        // The folder names vary, so the path is not one short text repeated. The loop runs several
        // hundred thousand times and i * 7919 passes the range of a 32-bit int, hence the qint64.
        for (int i = 0; path.size() < (8 << 20); ++i)
            path += "dir" + QByteArray::number(qint64(i) * 7919 % 100003) + "/";
        path += "page.html";
        fixture.setPage(QStringLiteral("partner.example"), QStringLiteral("/"),
                        Page("<a href=\"" + path + "\">long</a>\r\n<a href=\"/short.html\">short</a>"));
        fixture.setPage(QStringLiteral("partner.example"), QString::fromLatin1(path),
                        Page("<a href=\"http://mysite.example/\">me</a>"));
        fixture.setPage(QStringLiteral("partner.example"), QStringLiteral("/short.html"), Page("<p>none</p>"));
        // The watch starts after the long texts have been built, so the time that takes is not
        // counted as a freeze of the scan.
        FreezeWatch watch;
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        const QString longPage = QStringLiteral("partner.example") + QString::fromLatin1(path);
        // The page without a link makes no row of its own, since None Found speaks for a whole
        // site and this one has a link.
        QCOMPARE(Rows(rig.List3), (QStringList{"partner.example|Direct Link|001|" + longPage}));
        // Only the two queued pages count as found, not the site's start page.
        QCOMPARE(rig.stats.lStatPagesFound, 2);
        QCOMPARE(rig.stats.lStatPagesScanned, 2);
        // The link is requested in full, not shortened anywhere on its way through the queue.
        QVERIFY(fixture.requestLines().contains("GET " + QString::fromLatin1(path) + " HTTP/1.1"));
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 boundMs = 3000; // the sanitizers make every slice some three times slower
#else
        constexpr qint64 boundMs = 1000;
#endif
        QVERIFY2(watch.longestGapMs() < boundMs, qPrintable(QStringLiteral("%1 ms").arg(watch.longestGapMs())));
    }

    void siteListedTwiceGetsRowsBothTimes()
    {
        Rig rig;
        rig.addSite(QStringLiteral("blob.example"));
        // The name b.example is also the tail of blob.example, so a search for it among the
        // earlier rows or sites by partial text would find the wrong site.
        rig.addSite(QStringLiteral("b.example"));
        rig.addSite(QStringLiteral("blob.example"));
        const QByteArray linking = Page("<a href=\"http://mysite.example/\">me</a>");
        fixture.setPage(QStringLiteral("blob.example"), QStringLiteral("/"), linking);
        fixture.setPage(QStringLiteral("b.example"), QStringLiteral("/"), linking);
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The third site repeats the first and still gets its row: a link already reported for an
        // earlier listing does not silence a later one.
        QCOMPARE(Rows(rig.List3), (QStringList{"blob.example|Direct Link|001|blob.example",
                                               "b.example|Direct Link|001|b.example",
                                               "blob.example|Direct Link|001|blob.example"}));
    }

    void emptyDomainDuringScanMatchesNothing()
    {
        Rig rig;
        rig.addSite(QStringLiteral("partner.example"));
        fixture.setPage(QStringLiteral("partner.example"), QStringLiteral("/"),
                        Page("<a href=\"http://anything.example/\">x</a>"));
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Saving to HTML"))
                rig.host.domain.clear(); // the user empties the box mid-scan
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // An empty text is found in every other text, so a plain search would make the link to
        // anything.example a hit and add a note about a mention. Neither may happen.
        QCOMPARE(Rows(rig.List3), QStringList{"partner.example|None Found|000|partner.example"});
    }

    void hintsAndNotes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("row");
        // The domain stands in the text but in no link, which gives a note on the None Found row
        // and not a link row.
        QTest::newRow("mentions the domain") << QByteArray("see mysite.example for more")
                                             << "p.example|None Found (Possible Redirected URL)|000|p.example";
        QTest::newRow("protected") << QByteArray("You are seeing this text because")
                                   << "p.example|None Found (Source Protected)|000|p.example";
        // The body has the marks of two hints. There is one note, and the script error replaces
        // the protection note.
        QTest::newRow("both: the last wins") << QByteArray("You are seeing this text because <?php echo")
                                             << "p.example|None Found (Server Script Error)|000|p.example";
    }
    void hintsAndNotes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, row);
        Rig rig;
        rig.addSite(QStringLiteral("p.example"));
        fixture.setPage(QStringLiteral("p.example"), QStringLiteral("/"), body);
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(Rows(rig.List3), QStringList{row});
    }

    void redirectRuleEndsSiteAfterMention()
    {
        Rig rig;
        // With this setting, a mention of the domain outside a link counts as a find: it makes a
        // Redirect Link row and ends the site. Without it, a mention only leads to the note tested
        // in hintsAndNotes.
        rig.host.redirect = 1;
        rig.addSite(QStringLiteral("r.example"));
        fixture.setPage(QStringLiteral("r.example"), QStringLiteral("/"),
                        Page("go.php?to=mysite.example <a href=\"more.html\">m</a>"));
        fixture.setPage(QStringLiteral("r.example"), QStringLiteral("/more.html"), Page("x"));
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(fixture.requestCount(), 1); // the queued page is never fetched
        QCOMPARE(Rows(rig.List3), QStringList{"r.example|Redirect Link|001|r.example"});
        QCOMPARE(rig.stats.lStatLinksFound, 1);
    }

    void redirectPageIsFollowedOnce()
    {
        Rig rig;
        rig.host.auto2 = 0;
        rig.addSite(QStringLiteral("old.example/start.html"), QStringLiteral("2"));
        // The link before the redirect text is still queued. Reading stops at the redirect, so
        // after.html behind it is neither queued nor requested.
        fixture.setPage(QStringLiteral("old.example"), QStringLiteral("/start.html"),
                        "<a href=\"before.html\">b</a>\r\n<html><head><title>Object moved</title></head>"
                        "<body><h2>Object moved to <a href=\"http://new.example/landing.html\">here</a>.</h2>"
                        "<a href=\"after.html\">never read</a></body></html>");
        // The target itself reads like a redirect page, yet its links are read as they stand: the
        // engine follows one redirect and not a chain.
        fixture.setPage(QStringLiteral("new.example"), QStringLiteral("/landing.html"),
                        "<title>Object moved</title><a href=\"http://mysite.example/\">me</a>"
                        "<a href=\"inner.html\">in</a>");
        fixture.setPage(QStringLiteral("old.example"), QStringLiteral("/before.html"), Page("x"));
        fixture.setPage(QStringLiteral("old.example"), QStringLiteral("/inner.html"), Page("x"));
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The target's links count as the redirecting page's: resolved against it,
        // and its row carries the redirecting page's address.
        QCOMPARE(fixture.requestLines(), (QStringList{"GET /start.html HTTP/1.1", "GET /landing.html HTTP/1.1",
                                                      "GET /before.html HTTP/1.1", "GET /inner.html HTTP/1.1"}));
        // inner.html was linked from new.example but is requested from old.example. One link of
        // the two expected was found, hence "Missing 001".
        QCOMPARE(Rows(rig.List3), (QStringList{"old.example/start.html|Direct Link|001|old.example/start.html",
                                               "old.example/start.html|Missing 001|000|old.example/inner.html"}));
        // The flag must be down again, or the next scan would begin in the state of a followed
        // redirect.
        QVERIFY(!rig.engine.emulate());
    }

    void redirectWithoutTargetRefetchesThePage()
    {
        Rig rig;
        rig.addSite(QStringLiteral("loop.example/p.html"));
        // The text marks a redirect page but names no target, so the page's own address is fetched
        // instead.
        fixture.setPage(QStringLiteral("loop.example"), QStringLiteral("/p.html"), "HTTP 302 Found, no link");
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // Exactly two requests: the second answer has the same redirect text and is not followed
        // again, which would otherwise go on without end.
        QCOMPARE(fixture.requestLines(), (QStringList{"GET /p.html HTTP/1.1", "GET /p.html HTTP/1.1"}));
        QCOMPARE(Rows(rig.List3), QStringList{"loop.example/p.html|None Found|000|loop.example/p.html"});
    }

    void stopWhileReadingLinks()
    {
        Rig rig;
        rig.addSite(QStringLiteral("one.example"));
        rig.addSite(QStringLiteral("two.example"));
        fixture.setPage(QStringLiteral("one.example"), QStringLiteral("/"),
                        Page("<a href=\"a.html\">a</a>\r\n<a href=\"http://mysite.example/\">me</a>"));
        // The timer puts Stop into the event loop, so it arrives when the reading next gives up
        // control, as a real click would, and not inside this callback.
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Getting Links"))
                QTimer::singleShot(0, &rig.engine, [&] { rig.engine.cmdStop_Click(); });
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The extra time lets anything still waiting in the event loop run, so a late request or
        // row would be caught by the checks below.
        QTest::qWait(200);
        QCOMPARE(rig.List3.count(), 0);   // the page's link row was never written
        QCOMPARE(rig.List2.count(), 0);   // nor its page queued
        QCOMPARE(fixture.requestCount(), 1);
        QVERIFY(!rig.engine.WatchdogsArmed());
        // Stopping gives one report, not one for the stop and another when the interrupted reading
        // returns.
        QCOMPARE(rig.host.reports, 1);
    }

    void stopRightAfterALinkRow()
    {
        Rig rig;
        rig.addSite(QStringLiteral("one.example"));
        fixture.setPage(QStringLiteral("one.example"), QStringLiteral("/"),
                        Page("<a href=\"http://mysite.example/\">me</a>\r\n<a href=\"a.html\">a</a>\r\n"
                             "<a href=\"b.html\">b</a>"));
        // The count is shown once the first link has its row, so Stop falls between that link and
        // the two page links behind it.
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 3 && text == QLatin1String("Found 1 links"))
                QTimer::singleShot(0, &rig.engine, [&] { rig.engine.cmdStop_Click(); });
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QTest::qWait(100);
        QCOMPARE(Rows(rig.List3), QStringList{"one.example|Direct Link|001|one.example"});
        QCOMPARE(rig.List2.count(), 0); // the lines after the row were never read
        QCOMPARE(fixture.requestCount(), 1);
    }

    void nextWhileReadingLinks()
    {
        Rig rig;
        rig.addSite(QStringLiteral("one.example"));
        rig.addSite(QStringLiteral("two.example"));
        fixture.setPage(QStringLiteral("one.example"), QStringLiteral("/"),
                        Page("<a href=\"a.html\">a</a>\r\n<a href=\"http://mysite.example/\">me</a>"));
        fixture.setPage(QStringLiteral("two.example"), QStringLiteral("/"),
                        Page("<a href=\"http://mysite.example/\">me</a>"));
        // The second site shows "Getting Links" too; without this flag Next would skip it as well,
        // and its link row would be missing.
        bool pressed = false;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Getting Links") && !pressed) {
                pressed = true;
                QTimer::singleShot(0, &rig.engine, [&] { rig.engine.cmdNextSearch_Click(); });
            }
        };
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The page mentioned the domain before Next came: only that hint survives.
        QCOMPARE(Rows(rig.List3), (QStringList{"one.example|None Found (Possible Redirected URL)|000|one.example",
                                               "two.example|Direct Link|001|two.example"}));
        // Next leaves a.html unread and goes straight on to the second site.
        QCOMPARE(HostsRequested(fixture), (QStringList{"one.example", "two.example"}));
    }

    // The index behind the known-page test answers exactly as the plain scan of
    // every entry does.
    void knownPagesMatchesPlainScan()
    {
        // The index is made while both lists are empty and is never told of their later changes,
        // so it has to notice by itself when rows are added, altered or removed.
        ListItems sites, queue;
        KnownPages known(sites, queue);
        // Entries are used from 1, and those from 1 to top are live. Entries above top keep their
        // old text but must not count.
        QVector<QString> history(kPageHistorySize);
        // The fixed seed gives the same steps in every run, so a failure can be repeated.
        QRandomGenerator rng(1234);
        // The pairs outside ASCII test the comparison without regard to case: U+017F, the long s,
        // matches s, and U+212A, the Kelvin sign, matches k. An index that folds only A to Z would
        // miss them.
        const QStringList parts{"a", "b", "dir", "x.html", "www.", "A", "p", "/", ".", "Dir", "\u00C4", "\u00E4",
                                "\u017F", "s", "\u212A", "k"};
        auto randomText = [&] {
            QString t = QStringLiteral("h.example/");
            // The upper bound is not included, so a text has one to four parts. So short a choice
            // makes repeats and partial matches frequent.
            const int n = int(rng.bounded(1, 5));
            for (int i = 0; i < n; ++i)
                t += parts[int(rng.bounded(parts.size()))];
            return t;
        };
        qint32 top = 0;
        for (int step = 0; step < 3000; ++step) {
            // Numbers 0 to 4 change something and 5 to 7 ask, so about three steps in eight, some
            // 1100 of the 3000, compare the two answers.
            switch (rng.bounded(8)) {
            case 0:
                sites.add(randomText());
                break;
            case 1:
                queue.add(randomText());
                break;
            case 2:
                // One time in four a row is overwritten in place, otherwise one is removed, so an
                // index keyed to row numbers must follow both kinds of change. The check on
                // count() avoids asking for a number from an empty range.
                if (queue.count() && rng.bounded(4) == 0)
                    queue.setText(int(rng.bounded(1, queue.count() + 1)), randomText());
                else if (queue.count())
                    queue.remove(int(rng.bounded(1, queue.count() + 1)));
                break;
            case 3: {
                ++top;
                const QString page = randomText();
                history[top] = page;
                known.SetHistory(top, page);
                // What the scan does with a page it finds: history, then queue.
                if (rng.bounded(2))
                    queue.add(page);
                break;
            }
            case 4:
                if (rng.bounded(5) == 0) {
                    top = 0; // a new site starts over; older entries stay
                    // and may be written over before anything is asked
                    for (int k = int(rng.bounded(4)); k > 0; --k) {
                        history[++top] = randomText();
                        known.SetHistory(top, history[top]);
                    }
                }
                break;
            default: {
                // Up to three characters are cut from the front, so the question is often just a
                // part of a stored address and not the whole of it.
                QString a = randomText().mid(int(rng.bounded(4)));
                if (rng.bounded(4) == 0)
                    a = a.right(int(rng.bounded(1, 6))); // short queries are answered another way
                if (rng.bounded(3) == 0)
                    a = a.toUpper();
                // Both functions take their text by reference and may change it, so each gets its
                // own copy, and the two copies are compared afterwards as well as the answers.
                QString b = a;
                const bool plain = IsKnownUrl(a, sites, queue, history, top);
                const bool fast = known.IsKnownUrl(b, top);
                QVERIFY2(plain == fast, qPrintable(b));
                QCOMPARE(b, a);
            }
            }
        }
        // This address was never added, as every stored one starts with h.example/. With the
        // history full it still counts as known, so no page is taken up that there would be no
        // entry for.
        QString beyond = QStringLiteral("never.example/x");
        QVERIFY(known.IsKnownUrl(beyond, kPageHistorySize));
    }

    // A queued page is answered through its history entry; once that entry is
    // written over or falls out of the live part, the queue row answers itself.
    void knownPagesQueueRowOutlivesItsHistoryEntry_data()
    {
        QTest::addColumn<bool>("rewrite");
        QTest::addColumn<qint32>("top");
        // The two rows take the history entry away in different ways: its text is replaced while
        // it is still live, or it keeps its text but lies above top.
        QTest::newRow("entry written over") << true << 1;
        QTest::newRow("history shorter again") << false << 0;
    }
    void knownPagesQueueRowOutlivesItsHistoryEntry()
    {
        QFETCH(bool, rewrite);
        QFETCH(qint32, top);
        ListItems sites, queue;
        KnownPages known(sites, queue);
        // The history entry comes before the queue row, the order in which a scan records a page
        // it finds, so the row can rely on the entry at first.
        known.SetHistory(1, QStringLiteral("h.example/old.html"));
        queue.add(QStringLiteral("h.example/old.html"));
        if (rewrite)
            known.SetHistory(1, QStringLiteral("h.example/new.html"));
        // The different case shows that the queue row, now answering alone, is compared in the
        // same way as before.
        QString asked = QStringLiteral("h.example/OLD.html");
        QVERIFY(known.IsKnownUrl(asked, top));
        QString other = QStringLiteral("h.example/other.html");
        // The counterpart: a page that was never recorded must stay unknown, so the fallback does
        // not simply answer yes.
        QVERIFY(!known.IsKnownUrl(other, top));
    }
};

// This main sets up an application object without a GUI, so the tests run without a display; its
// event loop is what the waits and timers above turn.
QTEST_GUILESS_MAIN(TestScanPages)
#include "test_scan_pages.moc"
