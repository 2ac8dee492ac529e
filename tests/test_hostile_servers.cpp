// Scans against servers that misbehave: trickling, silent, endless, huge, garbled,
// reset or redirecting in circles. Each scan must end by the watchdogs' limits or by
// the server's close, write the rows its rules give, and keep the event loop turning.

#include <QtTest>

#include <optional>

#include "app/test_hooks.h"
#include "support/scan_rig.h"
#include "support/lists.h"
#include "support/freeze_watch.h"
#include "support/loopback.h"
#include "support/compress.h"
#include "support/every_point.h"

namespace {

const QString kHostile = QStringLiteral("hostile.example");
const QString kAfter = QStringLiteral("after.example");
const QByteArray kLinkBack = "<a href=\"http://mysite.example/\">me</a>";
// The partner scanned after the hostile one: it links back, so it gives one link row.
const QString kAfterRow = QStringLiteral("after.example|Direct Link|001|after.example");

// Longest pause of the event loop that is still no freeze, also under a sanitizer.
constexpr qint64 kFreezeBoundMs = 2000;
// The same while the program only waits for a server: nothing to work on meanwhile.
constexpr qint64 kWaitFreezeBoundMs = 1000;
// The same while it works through a page at the bound, which goes in pieces.
constexpr qint64 kBigPageFreezeBoundMs = 1000;

// The requests that reached one host, in order: "S " for the scan's own socket,
// "C " for the web fetch (the only one that sends a user agent), then the path.
QStringList RequestsFor(const HttpFixture& fixture, const QString& host)
{
    QStringList out;
    for (const QByteArray& request : fixture.requests()) {
        const QList<QByteArray> lines = request.split('\n');
        bool forHost = false;
        bool fetch = false;
        for (const QByteArray& line : lines) {
            const QByteArray l = line.trimmed();
            forHost = forHost || l.toLower() == "host: " + host.toLatin1();
            fetch = fetch || l.toLower().startsWith("user-agent:");
        }
        if (!forHost)
            continue;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        out << QString::fromLatin1((fetch ? "C " : "S ") + first.value(1));
    }
    return out;
}

struct ScanRun {
    bool ended = false;
    qint64 longestGapMs = 0;
};

// Starts the scan and turns the event loop until it has stopped, at most `boundMs`
// (a bound far above the limits under test; a scan still running then has hung).
ScanRun RunScan(Rig& rig, int boundMs)
{
    FreezeWatch watch;
    rig.engine.Command1_Click();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 100000 && rig.engine.scanning() && clock.elapsed() < boundMs; ++i)
        QTest::qWait(20);
    ScanRun run;
    run.ended = !rig.engine.scanning();
    run.longestGapMs = watch.longestGapMs();
    if (!run.ended)
        rig.engine.cmdStop_Click();
    return run;
}

// A gzip body of a link back, a link to early.html, `filler` up to 40 MB and a link to
// late.html past the page bound.
QByteArray GzipBomb(const QByteArray& filler)
{
    QByteArray body = kLinkBack + "\r\n<a href=\"early.html\">early</a>\r\n";
    const qsizetype total = qsizetype(40) << 20;
    body.reserve(total + 64);
    while (body.size() + filler.size() <= total)
        body += filler;
    body += "<a href=\"late.html\">late</a>\r\n";
    return Compressed(body, Packing::Gzip);
}

QByteArray Repeat(const QByteArray& piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

class TestHostileServers : public QObject {
    Q_OBJECT
    HttpFixture fixture;
    QTemporaryDir programFolder;

    // The hostile site first, then a partner that behaves.
    void addSites(Rig& rig, const QString& hostileNumber)
    {
        rig.addSite(kHostile, hostileNumber);
        rig.addSite(kAfter);
        fixture.setPage(kAfter, QStringLiteral("/"), kLinkBack);
    }

    QByteArray scratchFile() const
    {
        QFile file(programFolder.filePath(QStringLiteral("html0.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

private slots:
    void initTestCase()
    {
        // The redirect fetch blocks the test's thread: the server answers from its own.
        QVERIFY(fixture.startInThread());
        QVERIFY(programFolder.isValid());
        ScanThrough(fixture, programFolder);
    }
    void init()
    {
        fixture.clear();
    }
    void cleanupTestCase()
    {
        SetEndpointOverrideForTests({}, 0);
        SetAppPathForTests({});
    }

    void misbehavingServer_data()
    {
        QTest::addColumn<bool>("raw");          // bytes are the whole answer, else the page body
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("behaviour");     // 0 at once, 1 trickle, 2 silent, 3 endless, 4 reset
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<QString>("limit");     // the time-limit box
        QTest::addColumn<QString>("number");    // links the hostile site is expected to have
        QTest::addColumn<QStringList>("results"); // the hostile site's rows
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("requests"); // what reached the hostile site
        QTest::addColumn<int>("pagesScanned");
        QTest::addColumn<int>("pagesFound");
        QTest::addColumn<int>("linksFound");

        const QString none = QStringLiteral("hostile.example|None Found|000|hostile.example");
        const QString direct = QStringLiteral("hostile.example|Direct Link|001|hostile.example");
        const QStringList root{QStringLiteral("S /")};

        // Data keeps coming, so the idle watchdog never acts; the page watchdog drops
        // the page at the limit without a row.
        QTest::newRow("one byte per second") << false << kLinkBack << 1 << 1 << 1000 << "3" << "1"
                                             << QStringList{none} << QStringList{} << root << 2 << 0 << 1;
        // The idle watchdog acts first: a Timeout row and note; the page counts twice.
        QTest::newRow("accepts, never answers, never closes")
            << false << kLinkBack << 2 << 0 << 0 << "2" << "1"
            << QStringList{"hostile.example|None Found (Timeout)|000|hostile.example"}
            << QStringList{"Timeout|hostile.example"} << root << 3 << 0 << 1;
        // A flood without end: cut in memory, dropped at the limit.
        QTest::newRow("endless body") << false << kLinkBack + "\r\n" << 3 << 65536 << 1 << "3" << "1"
                                      << QStringList{none} << QStringList{} << root << 2 << 0 << 1;
        // Whatever the first line holds, a code outside the table gives no row and
        // the body is read.
        QTest::newRow("garbage status line") << true << "GARBAGE\r\n\r\n" + kLinkBack << 0 << 0 << 0 << "2"
                                             << "1" << QStringList{direct} << QStringList{} << root << 2 << 0
                                             << 2;
        QTest::newRow("status code of letters")
            << true << "HTTP/1.1 4O4 Not Found\r\nServer: x\r\n\r\n" + kLinkBack << 0 << 0 << 0 << "2" << "1"
            << QStringList{direct} << QStringList{} << root << 2 << 0 << 2;
        QTest::newRow("no status line") << true
                                        << "Content-Type: text/html\r\nContent-Length: 39\r\n\r\n" + kLinkBack
                                        << 0 << 0 << 0 << "2" << "1" << QStringList{direct} << QStringList{}
                                        << root << 2 << 0 << 2;
        // Without a blank line everything is header: no body, so no link.
        QTest::newRow("no header at all") << true << kLinkBack << 0 << 0 << 0 << "2" << "1" << QStringList{none}
                                          << QStringList{} << root << 2 << 0 << 1;
        QTest::newRow("closed without a byte") << true << QByteArray() << 0 << 0 << 0 << "2" << "1"
                                               << QStringList{none} << QStringList{} << root << 2 << 0 << 1;
        // A reset ends the page like a close: what arrived is read at once.
        QTest::newRow("reset in the middle of the header")
            << true << QByteArray("HTTP/1.1 200 OK\r\nContent-Ty") << 4 << 0 << 0 << "2" << "1"
            << QStringList{none} << QStringList{} << root << 2 << 0 << 1;
        QTest::newRow("reset in the middle of an error header")
            << true << QByteArray("HTTP/1.1 503 Service Unavailable\r\nRetry-Af") << 4 << 0 << 0 << "2" << "1"
            << QStringList{"hostile.example|None Found (503 Service Unavailable)|000|hostile.example"}
            << QStringList{"503 Service Unavailable|hostile.example/"} << root << 3 << 0 << 1;
        // Every byte is one character: a NUL ends nothing, and it is escaped on the wire
        // when the link holding it is requested; high bytes go as they are.
        static const char kBinary[] = "HTTP/1.1 404 N\0t F\xf6und\r\nX-Bin: \0\x01\xff\x80\x81\r\n\r\n"
                                      "\0\xff<a href=\"http://mysite.example/\">me</a>\0\x9d"
                                      "<a href=\"p\xe4ge\0.html\">x</a>\x81";
        const QByteArray binary(kBinary, sizeof kBinary - 1);
        const QString oddPage = QStringLiteral("hostile.example/p\u00e4ge") + QChar(0) + QStringLiteral(".html");
        QTest::newRow("NUL and high bytes") << true << binary << 0 << 0 << 0 << "2" << "2"
                                            << QStringList{direct, "hostile.example|Missing 001|000|" + oddPage}
                                            << QStringList{"404 Not found|hostile.example/", "404 Not found|" + oddPage}
                                            << QStringList{"S /", QStringLiteral("S /p\u00e4ge%00.html")} << 5 << 1
                                            << 2;
        const QByteArray million = Repeat("href=", 1000000);
        QTest::newRow("a million href= with nothing after them")
            << false << million << 0 << 0 << 0 << "30" << "1" << QStringList{none} << QStringList{} << root << 2
            << 0 << 1;
        // Four times as many: the work grows with the page, not faster.
        QTest::newRow("four million href=")
            << false << Repeat("href=", 4000000) << 0 << 0 << 0 << "60" << "1" << QStringList{none} << QStringList{}
            << root << 2 << 0 << 1;
        QTest::newRow("a million href= before a link back") << false << million + kLinkBack << 0 << 0 << 0 << "30"
                                                            << "1" << QStringList{direct} << QStringList{} << root
                                                            << 2 << 0 << 2;
    }
    void misbehavingServer()
    {
        QFETCH(bool, raw);
        QFETCH(QByteArray, bytes);
        QFETCH(int, behaviour);
        QFETCH(int, chunkSize);
        QFETCH(int, trickleMs);
        QFETCH(QString, limit);
        QFETCH(QString, number);
        QFETCH(QStringList, results);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, requests);
        QFETCH(int, pagesScanned);
        QFETCH(int, pagesFound);
        QFETCH(int, linksFound);

        if (raw)
            fixture.setRaw(kHostile, QStringLiteral("/"), bytes);
        else
            fixture.setPage(kHostile, QStringLiteral("/"), bytes);
        HttpFixture::Behaviour how;
        how.chunkSize = chunkSize;
        how.trickleMs = trickleMs;
        how.silent = behaviour == 2;
        how.endless = behaviour == 3;
        how.reset = behaviour == 4;
        fixture.setBehaviour(kHostile, QStringLiteral("/"), how);

        Rig rig;
        rig.host.timeoutText = limit;
        addSites(rig, number);
        // The most the scan ever holds of one response.
        qsizetype mostKept = 0;
        rig.host.onStatus = [&](int panel, const QString&) {
            if (panel == 1)
                mostKept = std::max(mostKept, rig.engine.data().size());
        };

        const ScanRun run = RunScan(rig, 60000);
        rig.host.onStatus = nullptr;
        QVERIFY2(run.ended, "the scan hung");
        QVERIFY2(run.longestGapMs < kFreezeBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(run.longestGapMs)));
        QCOMPARE(Rows(rig.List3), results + QStringList{kAfterRow});
        QCOMPARE(Rows(rig.lstErr), errors);
        QCOMPARE(RequestsFor(fixture, kHostile), requests);
        QCOMPARE(RequestsFor(fixture, kAfter), QStringList{"S /"});
        QCOMPARE(rig.stats.lStatPagesScanned, pagesScanned);
        QCOMPARE(rig.stats.lStatPagesFound, pagesFound);
        QCOMPARE(rig.stats.lStatLinksFound, linksFound);
        QCOMPARE(rig.host.panels[0], QStringLiteral("Stopped"));
        QVERIFY(!rig.engine.WatchdogsArmed());
        QVERIFY(mostKept <= kMaxPageBytes);
    }

    // The scratch file keeps every byte of a page as it arrived: NUL, high bytes and
    // the five the code page leaves unassigned.
    void binaryPageIsSavedByteForByte()
    {
        static const char kBody[] = "\0\x01\x7f\x80\x81\x8d\x8f\x90\x9d\xa0\xff<a href=\"x\0y.html\">";
        const QByteArray body(kBody, sizeof kBody - 1);
        fixture.setPage(kHostile, QStringLiteral("/"), body);
        Rig rig;
        rig.host.timeoutText = QStringLiteral("5");
        addSites(rig, QStringLiteral("1"));
        QByteArray saved;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Getting Links") && saved.isEmpty())
                saved = scratchFile();
        };
        const ScanRun run = RunScan(rig, 30000);
        rig.host.onStatus = nullptr;
        QVERIFY(run.ended);
        QVERIFY(run.longestGapMs < kFreezeBoundMs);
        QByteArray expected = body;
        expected.replace("href=", "\r\nhref=");
        QCOMPARE(saved, expected + "\r\n");
    }

    // A page far above the bound: the first 32 MiB of the response are read, the rest
    // is dropped, so a link past the cut is never followed.
    void hugePageIsCut()
    {
        const qsizetype total = qsizetype(100) << 20;
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n";
        const QByteArray filler = "<p>nothing to see here, nothing at all, just filler</p>\r\n";
        const QByteArray edge = "<a href=\"edge.html\">edge</a>\r\n";
        const QByteArray late = "<a href=\"late.html\">late</a>\r\n";
        QByteArray body = kLinkBack + "\r\n<a href=\"early.html\">early</a>\r\n";
        body.reserve(total);
        // The edge link ends just before the cut, the late one begins just after it.
        const qsizetype cutInBody = kMaxPageBytes - head.size();
        while (body.size() + filler.size() + edge.size() + 64 < cutInBody)
            body += filler;
        body += QByteArray(cutInBody - body.size() - edge.size() - 64, ' ');
        body += edge;
        body += QByteArray(128, ' ');
        QVERIFY(body.size() > cutInBody);
        body += late;
        while (body.size() + filler.size() <= total)
            body += filler;
        body += QByteArray(total - body.size(), ' ');
        QCOMPARE(body.size(), total);
        fixture.setRaw(kHostile, QStringLiteral("/"), head + body);
        body.clear();
        fixture.setPage(kHostile, QStringLiteral("/early.html"), "<p>early</p>");
        fixture.setPage(kHostile, QStringLiteral("/edge.html"), "<p>edge</p>");
        fixture.setPage(kHostile, QStringLiteral("/late.html"), "<p>late</p>");

        Rig rig;
        rig.host.timeoutText = QStringLiteral("60");
        addSites(rig, QStringLiteral("2"));
        qsizetype keptOfFirst = -1;
        qint64 savedOfFirst = -1;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 1 && text == QLatin1String("Finished: hostile.example/") && keptOfFirst < 0)
                keptOfFirst = rig.engine.data().size();
            if (panel == 2 && text == QLatin1String("Getting Links") && savedOfFirst < 0)
                savedOfFirst = QFileInfo(programFolder.filePath(QStringLiteral("html0.txt"))).size();
        };
        const ScanRun run = RunScan(rig, 120000);
        rig.host.onStatus = nullptr;
        fixture.clearSites(); // frees the big page

        QVERIFY(run.ended);
        QVERIFY2(run.longestGapMs < kFreezeBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(run.longestGapMs)));
        QCOMPARE(keptOfFirst, kMaxPageBytes);
        // The saved page is the kept body, with a line break before each of its three
        // "href=" and one at the end.
        QCOMPARE(savedOfFirst, qint64(kMaxPageBytes - head.size() + 3 * 2 + 2));
        QCOMPARE(RequestsFor(fixture, kHostile), (QStringList{"S /", "S /early.html", "S /edge.html"}));
        QCOMPARE(Rows(rig.List3), (QStringList{"hostile.example|Direct Link|001|hostile.example",
                                               "hostile.example|Missing 001|000|hostile.example/edge.html",
                                               kAfterRow}));
        QCOMPARE(Rows(rig.lstErr), QStringList{});
        QCOMPARE(rig.stats.lStatPagesFound, 2);
    }

    // A small gzip body that inflates far past the bound: the page is cut at the bound
    // as a plain one is, and the window goes on answering while it inflates.
    void gzipBombIsCutWithoutFreezing_data()
    {
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<bool>("stop"); // Stop while the body inflates
        QTest::newRow("NUL bytes") << QByteArray(1, '\0') << false;
        QTest::newRow("lines of text") << QByteArray("<p>nothing to see here</p>\r\n") << false;
        QTest::newRow("Stop while it inflates") << QByteArray(1, '\0') << true;
    }
    void gzipBombIsCutWithoutFreezing()
    {
        QFETCH(QByteArray, filler);
        QFETCH(bool, stop);
        const QByteArray packed = GzipBomb(filler);
        QVERIFY(!packed.isEmpty() && packed.size() < 100 * 1024);
        fixture.setPage(kHostile, QStringLiteral("/"), packed, "HTTP/1.1 200 OK", {"Content-Encoding: gzip"});
        fixture.setPage(kHostile, QStringLiteral("/early.html"), "<p>early</p>");
        fixture.setPage(kHostile, QStringLiteral("/late.html"), "<p>late</p>");
        QFile::remove(programFolder.filePath(QStringLiteral("html0.txt")));

        Rig rig;
        rig.host.timeoutText = QStringLiteral("60");
        addSites(rig, QStringLiteral("2"));
        qsizetype keptOfFirst = -1;
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 1 && text == QLatin1String("Finished: hostile.example/") && keptOfFirst < 0)
                keptOfFirst = rig.engine.data().size();
        };
        // At the inflate's first turn, the whole compressed response in and not yet
        // inflated: click Stop then. Every point a turn, so that the inflate has one on
        // any machine, however fast.
        bool stopped = false;
        std::optional<TurnAtEveryPoint> everyPoint;
        if (stop) {
            everyPoint.emplace();
            SetPageStepHookForTests([&](const char* name) {
                if (!stopped && qstrcmp(name, "inflate") == 0 && rig.engine.data().endsWith(packed)) {
                    stopped = true;
                    rig.engine.cmdStop_Click();
                }
            });
        }
        const auto noHook = qScopeGuard([] { SetPageStepHookForTests({}); });
        const ScanRun run = RunScan(rig, 120000);
        rig.host.onStatus = nullptr;
        fixture.clearSites();

        QVERIFY(run.ended);
        QVERIFY2(run.longestGapMs < kBigPageFreezeBoundMs,
                 qPrintable(QStringLiteral("froze %1 ms").arg(run.longestGapMs)));
        QCOMPARE(rig.host.panels[0], QStringLiteral("Stopped"));
        QVERIFY(!rig.engine.WatchdogsArmed());
        if (stop) {
            // The page is dropped: never finished, saved or read, and the scan went no further.
            QVERIFY(stopped);
            QCOMPARE(keptOfFirst, qsizetype(-1));
            QVERIFY(!QFile::exists(programFolder.filePath(QStringLiteral("html0.txt"))));
            QCOMPARE(RequestsFor(fixture, kHostile), QStringList{"S /"});
            QCOMPARE(RequestsFor(fixture, kAfter), QStringList{});
            QCOMPARE(Rows(rig.List3), QStringList{});
            return;
        }
        QCOMPARE(keptOfFirst, kMaxPageBytes);
        QCOMPARE(RequestsFor(fixture, kHostile), (QStringList{"S /", "S /early.html"}));
        QCOMPARE(Rows(rig.List3), (QStringList{"hostile.example|Direct Link|001|hostile.example",
                                               "hostile.example|Missing 001|000|hostile.example/early.html",
                                               kAfterRow}));
        QCOMPARE(Rows(rig.lstErr), QStringList{});
    }

    // Stop at a turn within each long step on the page at the bound: the page is
    // dropped there, no later step runs, no page file is written after it, and the
    // scan goes no further.
    void stopDuringEachPageStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("pageFile"); // html0.txt then: 0 none, 1 the empty line, 2 a start, 3 whole
        QTest::addColumn<int>("flatFile"); // html20.txt, the same
        QTest::newRow("decoding") << "decode" << 0 << 0;
        QTest::newRow("the hints") << "hints" << 0 << 0;
        QTest::newRow("the href pass") << "hrefs" << 0 << 0;
        QTest::newRow("the page file") << "page file" << 2 << 0;
        QTest::newRow("removing line breaks") << "line breaks" << 3 << 1;
        QTest::newRow("the flat file") << "flat file" << 3 << 2;
        QTest::newRow("splitting into lines") << "lines" << 3 << 3;
        QTest::newRow("the marker search") << "markers" << 3 << 3;
    }
    void stopDuringEachPageStep()
    {
        QFETCH(QString, step);
        QFETCH(int, pageFile);
        QFETCH(int, flatFile);
        static const QByteArray packed = GzipBomb("<p>nothing to see here</p>\r\n");
        QVERIFY(!packed.isEmpty());
        fixture.setPage(kHostile, QStringLiteral("/"), packed, "HTTP/1.1 200 OK", {"Content-Encoding: gzip"});
        fixture.setPage(kHostile, QStringLiteral("/early.html"), "<p>early</p>");
        const QString pagePath = programFolder.filePath(QStringLiteral("html0.txt"));
        const QString flatPath = programFolder.filePath(QStringLiteral("html20.txt"));
        QFile::remove(pagePath);
        QFile::remove(flatPath);

        Rig rig;
        rig.host.timeoutText = QStringLiteral("60");
        addSites(rig, QStringLiteral("2"));
        QStringList steps; // the steps seen, each once
        bool stopped = false;
        SetPageStepHookForTests([&](const char* name) {
            if (!steps.contains(QLatin1String(name)))
                steps << QLatin1String(name);
            if (!stopped && step == QLatin1String(name)) {
                stopped = true;
                rig.engine.cmdStop_Click();
            }
        });
        const auto noHook = qScopeGuard([] { SetPageStepHookForTests({}); });
        const ScanRun run = RunScan(rig, 120000);
        QVERIFY(run.ended);
        QVERIFY2(stopped, qPrintable(steps.join(QLatin1Char(','))));
        QCOMPARE(steps.last(), step); // no later step took a turn
        // Nothing the page would have led to happens later either.
        QTest::qWait(100);
        fixture.clearSites();
        QCOMPARE(rig.host.panels[0], QStringLiteral("Stopped"));
        QVERIFY(!rig.engine.WatchdogsArmed());
        QCOMPARE(RequestsFor(fixture, kHostile), QStringList{"S /"});
        QCOMPARE(RequestsFor(fixture, kAfter), QStringList{});
        QCOMPARE(Rows(rig.List3), QStringList{});
        QCOMPARE(Rows(rig.lstErr), QStringList{});

        // The files as the page left them: each written whole before the step, begun
        // in it, or not yet.
        const QByteArray data = rig.engine.data();
        QCOMPARE(data.size(), kMaxPageBytes);
        const QByteArray body = data.sliced(HttpHeaderSize(data));
        const qsizetype wholePage = body.size() + 2 * body.count("href=") + 2;
        const qsizetype wholeFlat = body.size() - body.count('\r') - body.count('\n') + 2;
        const auto check = [](const QString& path, int state, qsizetype whole, const QByteArray& begins) {
            QFile file(path);
            if (state == 0)
                return !file.exists();
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray start = file.read(64);
            const qsizetype size = file.size();
            if (state == 1)
                return start == "\r\n";
            const bool ours = size > 2 && start.startsWith(begins);
            return ours && (state == 2 ? size < whole : size == whole);
        };
        QVERIFY2(check(pagePath, pageFile, wholePage, "<a \r\nhref=\"http://mysite.example/\">me</a>\r\n<a \r\nhref="),
                 "html0.txt");
        QVERIFY2(check(flatPath, flatFile, wholeFlat, "<a href=\"http://mysite.example/\">me</a><a href="),
                 "html20.txt");
    }

    void redirectTargetsRedirectAgain_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("pagesScanned");
        QTest::addColumn<int>("pagesFound");
        QTest::addColumn<int>("linksFound");

        // "/" points at second.html, whose own marker is read as text (no second
        // follow); its link to third.html is queued, and third.html points at
        // second.html again, which is followed once more and queues nothing new.
        QTest::newRow("marker pages in a circle")
            << "3"
            << QStringList{"hostile.example|Direct Link|001|hostile.example",
                           "hostile.example|Direct Link|002|hostile.example/third.html",
                           "hostile.example|Missing 001|000|hostile.example/third.html"}
            << QStringList{"S /", "C /second.html", "S /third.html", "C /second.html"} << 3 << 1 << 3;
        // The fetched target answers with HTTP redirects to itself: the client gives
        // up after 20 of them and the page comes back empty.
        QStringList loop{"S /loop-start.html"};
        for (int i = 0; i < 21; ++i)
            loop << QStringLiteral("C /loop.html");
        QTest::newRow("HTTP redirects in a circle")
            << "1" << QStringList{"hostile.example|None Found|000|hostile.example/loop-start.html"} << loop << 2
            << 0 << 1;
        // A marker page without any href= is fetched once more as its own target,
        // and that copy is not followed again.
        QTest::newRow("marker page redirecting to itself")
            << "1" << QStringList{"hostile.example|Direct Link|001|hostile.example/self.html"}
            << QStringList{"S /self.html", "C /self.html"} << 2 << 0 << 2;
    }
    void redirectTargetsRedirectAgain()
    {
        QFETCH(QString, number);
        QFETCH(QStringList, results);
        QFETCH(QStringList, requests);
        QFETCH(int, pagesScanned);
        QFETCH(int, pagesFound);
        QFETCH(int, linksFound);

        const QString start = requests.value(0).mid(2);
        fixture.setPage(kHostile, QStringLiteral("/"),
                        "<html><head><title>Object moved</title></head>\r\n"
                        "<body>This object may be found <a href=\"http://hostile.example/second.html\">here</a>."
                        "</body></html>");
        fixture.setPage(kHostile, QStringLiteral("/second.html"),
                        "<html><head><title>Object moved</title></head>\r\n"
                        "<body><a href=\"http://hostile.example/third.html\">here</a>\r\n" +
                            kLinkBack + "</body></html>");
        fixture.setPage(kHostile, QStringLiteral("/third.html"),
                        "<html><head><title>Document Moved</title></head>\r\n"
                        "<body><a href=\"http://hostile.example/second.html\">here</a></body></html>");
        fixture.setPage(kHostile, QStringLiteral("/loop-start.html"),
                        "<html><head><title>Object moved</title></head>\r\n"
                        "<body><a href=\"http://hostile.example/loop.html\">here</a></body></html>");
        // The fixture closes after every answer: saying so keeps the client from sending
        // the next request down a connection that is closing.
        fixture.setPage(kHostile, QStringLiteral("/loop.html"), "<html>moved</html>", "HTTP/1.1 302 Found",
                        {"Location: http://hostile.example/loop.html", "Connection: close"});
        fixture.setPage(kHostile, QStringLiteral("/self.html"), kLinkBack + "\r\n<h1>302 Found</h1>\r\n");

        Rig rig;
        rig.host.timeoutText = QStringLiteral("5");
        rig.addSite(kHostile + start, number);
        rig.addSite(kAfter);
        fixture.setPage(kAfter, QStringLiteral("/"), kLinkBack);
        const ScanRun run = RunScan(rig, 60000);
        QVERIFY2(run.ended, "the scan hung");
        QVERIFY2(run.longestGapMs < kFreezeBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(run.longestGapMs)));
        QStringList expected = results;
        for (QString& row : expected)
            row.replace(0, kHostile.size(), kHostile + start);
        QCOMPARE(Rows(rig.List3), expected + QStringList{kAfterRow});
        QCOMPARE(Rows(rig.lstErr), QStringList{});
        QCOMPARE(RequestsFor(fixture, kHostile), requests);
        QCOMPARE(rig.stats.lStatPagesScanned, pagesScanned);
        QCOMPARE(rig.stats.lStatPagesFound, pagesFound);
        QCOMPARE(rig.stats.lStatLinksFound, linksFound);
        QVERIFY(!rig.engine.emulate());
    }

    // A redirect marker whose target accepts the connection and then keeps the scan
    // waiting: the window goes on answering, Stop, Next and the window's close end the
    // fetch at once, and otherwise it ends at the time limit, read as an empty page.
    void redirectTargetKeepsTheScanWaiting_data()
    {
        QTest::addColumn<int>("chunkSize"); // how the target answers: 0 silent, else pieces this big
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<int>("action");    // 0 none (the time limit ends it), 1 Stop, 2 Next, 3 the window closes
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<int>("reports");

        const QString none = QStringLiteral("hostile.example|None Found|000|hostile.example");
        const QStringList ended{none, kAfterRow};
        QTest::newRow("silent, time limit") << 0 << 0 << 0 << ended << 1;
        QTest::newRow("header at 4 bytes a second, time limit") << 2 << 500 << 0 << ended << 1;
        QTest::newRow("body pieces 300 ms apart, time limit") << 64 << 300 << 0 << ended << 1;
        QTest::newRow("silent, Stop") << 0 << 0 << 1 << QStringList{} << 1;
        QTest::newRow("header at 4 bytes a second, Stop") << 2 << 500 << 1 << QStringList{} << 1;
        QTest::newRow("silent, Next") << 0 << 0 << 2 << ended << 1;
        QTest::newRow("silent, window closes") << 0 << 0 << 3 << QStringList{} << 0;
    }
    void redirectTargetKeepsTheScanWaiting()
    {
        QFETCH(int, chunkSize);
        QFETCH(int, trickleMs);
        QFETCH(int, action);
        QFETCH(QStringList, results);
        QFETCH(int, reports);

        fixture.setPage(kHostile, QStringLiteral("/"),
                        "<html><head><title>Object moved</title></head>\r\n"
                        "<body><a href=\"http://hostile.example/target.html\">here</a></body></html>");
        // The link back comes too late to arrive before the limit.
        fixture.setPage(kHostile, QStringLiteral("/target.html"), QByteArray(3000, ' ') + kLinkBack);
        HttpFixture::Behaviour how;
        how.silent = chunkSize == 0;
        how.chunkSize = chunkSize;
        how.trickleMs = trickleMs;
        fixture.setBehaviour(kHostile, QStringLiteral("/target.html"), how);

        Rig rig;
        const int limitSeconds = action == 0 ? 2 : 60;
        rig.host.timeoutText = QString::number(limitSeconds);
        addSites(rig, QStringLiteral("1"));

        // What has to last at least so long is timed on the wall clock; what may last at
        // most so long leaves out the time the machine kept this thread from running.
        ProgramClock clock;
        Moment fetchAt, actedAt, fetchEndedAt, returnedAt;
        // Seen from the scan's own steps: the page step that takes the fetched text.
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 2 && text == QLatin1String("Saving to HTML") && fetchAt.taken() && !fetchEndedAt.taken())
                fetchEndedAt = clock.now();
        };
        // A user's click 300 ms into the fetch: it can only run inside the fetch.
        QTimer user;
        user.setInterval(10);
        connect(&user, &QTimer::timeout, this, [&] {
            if (!fetchAt.taken() && RequestsFor(fixture, kHostile).contains(QStringLiteral("C /target.html")))
                fetchAt = clock.now();
            if (action == 0 || !fetchAt.taken() || actedAt.taken() || clock.wallElapsed() - fetchAt.wall < 300)
                return;
            actedAt = clock.now();
            if (action == 1)
                rig.engine.cmdStop_Click();
            else if (action == 2)
                rig.engine.cmdNextSearch_Click();
            else
                rig.engine.Halt();
        });

        FreezeWatch watch;
        clock.start();
        user.start();
        rig.engine.Command1_Click();
        // The fetch runs nested in this loop's waits: it has ended when a wait returns.
        for (int i = 0; i < 10000 && rig.engine.scanning() && clock.wallElapsed() < 30000; ++i) {
            QTest::qWait(20);
            if (actedAt.taken() && !returnedAt.taken())
                returnedAt = clock.now();
        }
        const bool ended = !rig.engine.scanning();
        const qint64 gap = watch.longestGapMs();
        rig.host.onStatus = nullptr;
        if (!ended)
            rig.engine.cmdStop_Click();

        QVERIFY2(ended, "the scan hung");
        QVERIFY2(gap < kWaitFreezeBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(gap)));
        QVERIFY(fetchAt.taken());
        if (action == 0) {
            QVERIFY(fetchEndedAt.taken());
            const qint64 waited = fetchEndedAt.wall - fetchAt.wall;
            const qint64 waitedProgram = fetchEndedAt.program - fetchAt.program;
            QVERIFY2(waited >= limitSeconds * 1000 - 200 && waitedProgram < limitSeconds * 1000 + kWaitFreezeBoundMs,
                     qPrintable(QStringLiteral("waited %1 ms (%2 ms without the machine's load)")
                                    .arg(waited)
                                    .arg(waitedProgram)));
        } else {
            QVERIFY(returnedAt.taken());
            QVERIFY2(returnedAt.program - actedAt.program < kWaitFreezeBoundMs,
                     qPrintable(QStringLiteral("went on %1 ms (%2 ms without the machine's load)")
                                    .arg(returnedAt.wall - actedAt.wall)
                                    .arg(returnedAt.program - actedAt.program)));
            if (action != 2) // after Next the next site's page is the one saved
                QVERIFY(!fetchEndedAt.taken()); // nothing of the abandoned target was read
        }
        QCOMPARE(Rows(rig.List3), results);
        QCOMPARE(Rows(rig.lstErr), QStringList{});
        QCOMPARE(RequestsFor(fixture, kHostile), (QStringList{"S /", "C /target.html"}));
        QCOMPARE(RequestsFor(fixture, kAfter), action == 1 || action == 3 ? QStringList{} : QStringList{"S /"});
        QCOMPARE(rig.host.reports, reports);
        QVERIFY(!rig.engine.WatchdogsArmed());
        QVERIFY(!rig.engine.emulate());
    }
};

QTEST_GUILESS_MAIN(TestHostileServers)
#include "test_hostile_servers.moc"
