// The blocking web fetch against a loopback server, the Windows-1252 text it reads,
// the form-style URL encoding, the endpoint override and the test server itself.

#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "scan/net_endpoint.h"
#include "scan/scan_limits.h"
#include "scan/web_fetch.h"
#include "base/code_page.h"
#include "support/freeze_watch.h"
#include "support/loopback.h"
#include "support/patience.h"

#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Every byte value, several times over, in an order that is not aligned to 256.
QByteArray MixedBytes(int size)
{
    // Seven is odd, so each run of 256 indexes gives every byte value once, and i / 256 shifts the
    // next run by one: index 0 gives 0, index 1 gives 7, index 256 gives 1. A block of 256 bytes
    // lost, doubled or swapped is thus visible.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Longest pause of the event loop that is still no freeze, also under a sanitizer.
constexpr qint64 kStallBoundMs = 1000;

} // namespace

// Fetches pages with the real blocking fetch from a local HttpFixture and compares both what the
// caller gets and what went over the wire. Test names such as fetch.test are not looked up:
// ScanThrough() leads the fetch to the fixture, which picks the page by host and path. A typical
// test registers a page, perhaps with a Behaviour for its timing, calls GetUrlSource() or
// FetchUrl(), then reads the server's log. The endpoint override is global state, so init() sets
// it anew before each test. The last two tests check the fixture with plain sockets.
class TestWebFetch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void otherSchemesKeptAndNotFetched_data();
    void otherSchemesKeptAndNotFetched();
    void schemeAndRequest_data();
    void schemeAndRequest();
    void bodyExact_data();
    void bodyExact();
    void errorPageBodyReturned();
    void unknownPageGivesServerNotFoundText();
    void redirectIsFollowed();
    void brokenTransferKeepsWhatArrived();
    void unreachableGivesEmpty();
    void proxyFromEnvironmentIgnored();
    void eventsRunBetweenChunksOnly_data();
    void eventsRunBetweenChunksOnly();
    void waitingServerLetsEventsRun_data();
    void waitingServerLetsEventsRun();

    void urlEncode_data();
    void urlEncode();

    void endpointOverride();
    void asciiHostName_data();
    void asciiHostName();
    void internationalHostOnTheWire_data();
    void internationalHostOnTheWire();

    void fixtureSameThread();
    void fixtureChunkedAndSilent();

private:
    HttpFixture m_server; // threaded: libcurl blocks the test thread
};

void TestWebFetch::initTestCase()
{
    QVERIFY(m_server.startInThread());
    ScanThrough(m_server);
}

void TestWebFetch::cleanupTestCase()
{
    // An empty host switches the override off, so nothing is led to the port of a server about to
    // stop.
    SetEndpointOverrideForTests(QString(), 0);
    m_server.stop();
}

void TestWebFetch::init()
{
    // Needed before every test, as some tests point the override at a closed port or switch it
    // off. The cleared server also lets a test compare the request log with just its own requests.
    ScanThrough(m_server);
    m_server.clear();
}

void TestWebFetch::schemeAndRequest_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<QString>("requestLine");

    QTest::newRow("host and path get http://") << "fetch.test/a.html" << "http://fetch.test/a.html"
                                               << "GET /a.html HTTP/1.1";
    // On the wire an empty path becomes "/", but the caller's address gets only the scheme and no
    // slash.
    QTest::newRow("bare host") << "fetch.test" << "http://fetch.test" << "GET / HTTP/1.1";
    QTest::newRow("http:// kept") << "http://fetch.test/a.html" << "http://fetch.test/a.html"
                                  << "GET /a.html HTTP/1.1";
    QTest::newRow("HTTP:// in capitals kept") << "HTTP://fetch.test/a.html" << "HTTP://fetch.test/a.html"
                                              << "GET /a.html HTTP/1.1";
    QTest::newRow("http:// inside the query is no scheme") << "fetch.test/a.html?u=http://x"
                                                           << "http://fetch.test/a.html?u=http://x"
                                                           << "GET /a.html?u=http://x HTTP/1.1";
    QTest::newRow("query sent as is") << "fetch.test/a.html?p=2&q=x" << "http://fetch.test/a.html?p=2&q=x"
                                      << "GET /a.html?p=2&q=x HTTP/1.1";
    QTest::newRow("blank escaped on the wire only") << "fetch.test/a b.html" << "http://fetch.test/a b.html"
                                                    << "GET /a%20b.html HTTP/1.1";
}

void TestWebFetch::otherSchemesKeptAndNotFetched_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << "ftp://fetch.test/a.html";
    QTest::newRow("file") << "file:///etc/passwd";
}

void TestWebFetch::otherSchemesKeptAndNotFetched()
{
    QFETCH(QString, address);
    const QString before = address;
    m_server.clearLog();
    // The address is passed by reference and may be changed, which is why a copy was taken first.
    // The result must be empty even where the named file exists.
    QCOMPARE(GetUrlSource(address), QString());
    QCOMPARE(address, before); // a scheme of its own: nothing put in front
    QCOMPARE(m_server.requestCount(), 0);
}

void TestWebFetch::schemeAndRequest()
{
    QFETCH(QString, address);
    QFETCH(QString, afterwards);
    QFETCH(QString, requestLine);

    // The middle word of the request line is the path as sent, so the page is registered under the
    // escaped form: "GET /a%20b.html HTTP/1.1" gives "/a%20b.html".
    const QString path = requestLine.section(' ', 1, 1);
    m_server.setPage(QStringLiteral("fetch.test"), path, "<html>ok</html>");

    QCOMPARE(GetUrlSource(address), QStringLiteral("<html>ok</html>"));
    QCOMPARE(address, afterwards);
    QCOMPARE(m_server.requestLines(), QStringList{requestLine});

    // value(0) gives an empty array when no request came, so the checks below fail with a message
    // where an index would be out of range.
    const QByteArray request = m_server.requests().value(0);
    // The line breaks on both sides make it a match of the whole header line and not of a part of
    // a longer one.
    QVERIFY2(request.contains("\r\nHost: fetch.test\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nUser-Agent: Mozilla\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nCache-Control: no-cache\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nPragma: no-cache\r\n"), request.constData());
}

void TestWebFetch::bodyExact_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("chunkSize"); // how the server sends it; 0: at once

    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("one byte") << QByteArray("x") << 0;
    QTest::newRow("under 256 bytes") << QByteArray("<html><body>A short page\r\n</body></html>") << 0;
    // 256 and 257 bytes lie on the two sides of the fetch's chunk size, where an off-by-one would
    // lose or add a character.
    QTest::newRow("exactly 256 bytes") << QByteArray(256, 'a') << 0;
    QTest::newRow("257 bytes") << QByteArray(256, 'a') + 'b' << 0;
    QTest::newRow("several KB, all byte values") << MixedBytes(6000) << 0;
    QTest::newRow("several KB, sent in odd pieces") << MixedBytes(5000) << 700;
    QTest::newRow("several KB, sent in small pieces") << MixedBytes(1500) << 97;
}

void TestWebFetch::bodyExact()
{
    QFETCH(QByteArray, body);
    QFETCH(int, chunkSize);

    m_server.setPage(QStringLiteral("fetch.test"), QStringLiteral("/page.html"), body);
    HttpFixture::Behaviour pieces;
    pieces.chunkSize = chunkSize;
    pieces.trickleMs = 5;
    m_server.setBehaviour(QStringLiteral("fetch.test"), QStringLiteral("/page.html"), pieces);

    // Has to be a variable, because the fetch writes the completed address back into it.
    QString address = QStringLiteral("fetch.test/page.html");
    const QString text = GetUrlSource(address);

    QCOMPARE(text.size(), body.size()); // one character per byte, nothing appended
    QCOMPARE(text, DecodeAnsi(body));
    // A second decoder, independent of DecodeAnsi(), guards against both sides of the line above
    // sharing one mistake. Qt does not offer this encoding in every build, so the check is left
    // out where it is not available.
    QStringDecoder reference("windows-1252");
    if (reference.isValid())
        QCOMPARE(text, QString(reference.decode(body)));
}

void TestWebFetch::errorPageBodyReturned()
{
    // An HTTP error status is no failure of the fetch: the page that comes with it is returned
    // like any other.
    m_server.setPage(QStringLiteral("fetch.test"), QStringLiteral("/gone.html"),
                     "<html>This page is gone</html>", "HTTP/1.1 404 Not Found");
    m_server.setPage(QStringLiteral("fetch.test"), QStringLiteral("/broken.php"), "Server trouble",
                     "HTTP/1.1 500 Internal Server Error");
    QString address = QStringLiteral("fetch.test/gone.html");
    QCOMPARE(GetUrlSource(address), QStringLiteral("<html>This page is gone</html>"));
    address = QStringLiteral("fetch.test/broken.php");
    QCOMPARE(GetUrlSource(address), QStringLiteral("Server trouble"));
}

void TestWebFetch::unknownPageGivesServerNotFoundText()
{
    QString address = QStringLiteral("nowhere.test/missing.html");
    const QString text = GetUrlSource(address);
    QVERIFY2(text.contains(QStringLiteral("Not Found")), qPrintable(text));
    // The request did reach the server, so the text is the server's own answer and not something
    // made up by the fetch.
    QCOMPARE(m_server.requestLines(), QStringList{QStringLiteral("GET /missing.html HTTP/1.1")});
}

void TestWebFetch::redirectIsFollowed()
{
    m_server.setPage(QStringLiteral("old.test"), QStringLiteral("/start.html"), "Moved",
                     "HTTP/1.1 302 Found", {"Location: http://new.test/target.html"});
    m_server.setPage(QStringLiteral("new.test"), QStringLiteral("/target.html"), "<a href=x.html>target</a>");

    QString address = QStringLiteral("old.test/start.html");
    QCOMPARE(GetUrlSource(address), QStringLiteral("<a href=x.html>target</a>"));
    // The caller keeps the address it asked for, with the scheme added, and does not learn the
    // target of the redirect from it.
    QCOMPARE(address, QStringLiteral("http://old.test/start.html"));
    const QList<QByteArray> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(requests[1].startsWith("GET /target.html HTTP/1.1\r\n"));
    QVERIFY(requests[1].contains("\r\nHost: new.test\r\n"));
}

void TestWebFetch::brokenTransferKeepsWhatArrived()
{
    // Announces 100 bytes, sends 40, closes.
    const QByteArray part(40, 'z');
    // setRaw() sends these bytes as they stand, so the announced length can disagree with the 40
    // bytes that follow.
    m_server.setRaw(QStringLiteral("fetch.test"), QStringLiteral("/cut.html"),
                    "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + part);
    QString address = QStringLiteral("fetch.test/cut.html");
    QCOMPARE(GetUrlSource(address), QString::fromLatin1(part));
}

void TestWebFetch::unreachableGivesEmpty()
{
    // Nothing listens on this port, so the connection is refused at once and the test needs no
    // long timeout.
    const quint16 closed = ClosedPort();
    QVERIFY(closed != 0);
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), closed);

    QString address = QStringLiteral("fetch.test/a.html");
    QCOMPARE(GetUrlSource(address), QString());
    QCOMPARE(address, QStringLiteral("http://fetch.test/a.html")); // the scheme is added all the same

    // A malformed address cannot be opened either.
    SetEndpointOverrideForTests(QString(), 0);
    // The bracket of the IPv6 address is never closed. With the override off, the failure comes
    // from the address itself and not from the closed port.
    QString bad = QStringLiteral("http://[::1");
    QCOMPARE(GetUrlSource(bad), QString());
    QCOMPARE(m_server.requestCount(), 0);
}

void TestWebFetch::proxyFromEnvironmentIgnored()
{
    const quint16 closed = ClosedPort();
    QVERIFY(closed != 0);
    // The proxy leads to a closed port: a fetch that obeyed the environment would fail and give an
    // empty text in place of "direct".
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(closed);
    qputenv("http_proxy", proxy);
    qputenv("HTTP_PROXY", proxy);
    m_server.setPage(QStringLiteral("fetch.test"), QStringLiteral("/"), "direct");
    QString address = QStringLiteral("fetch.test");
    const QString text = GetUrlSource(address);
    // Removed before the comparison, because a failing QCOMPARE returns from the function and
    // would leave the variables set for the tests after it.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QCOMPARE(text, QStringLiteral("direct"));
}

void TestWebFetch::eventsRunBetweenChunksOnly_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("eventsRun");
    QTest::newRow("one chunk: no pause") << 256 << false;
    QTest::newRow("two chunks: events run") << 257 << true;
    QTest::newRow("many chunks") << 4000 << true;
}

void TestWebFetch::eventsRunBetweenChunksOnly()
{
    QFETCH(int, size);
    QFETCH(bool, eventsRun);
    m_server.setPage(QStringLiteral("fetch.test"), QStringLiteral("/p.html"), QByteArray(size, 'p'));

    bool ran = false;
    // Queued, so it runs only when somebody processes events on this thread. The callback below
    // does not, so a true `ran` after the fetch shows that the fetch itself gave the event loop a
    // turn.
    QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
    QString address = QStringLiteral("fetch.test/p.html");
    QList<qint64> turns; // when each turn ended, in ms since the fetch began
    QElapsedTimer took;
    took.start();
    const auto goOn = [&] {
        turns << took.elapsed();
        return true;
    };
    QCOMPARE(GetUrlSource(address, goOn).size(), size);
    // Every turn runs the posted call.
    QCOMPARE(ran, !turns.isEmpty());
    if (eventsRun) {
        QVERIFY(ran);
    } else {
        // No turn between chunks: any turn came from waiting for the server (a slow or
        // loaded machine), and a waiting turn comes a whole turn after the one before.
        qint64 last = 0;
        for (const qint64 at : turns) {
            // Turns ending at 25 and 50 ms pass as waiting turns; turns at 25 and 26 ms would mean
            // a pause between chunks and fail. The first one is measured from the start of the
            // fetch.
            QVERIFY2(at - last >= 20, qPrintable(QStringLiteral("a turn %1 ms after the one before").arg(at - last)));
            last = at;
        }
    }
    if (!ran)
        QTRY_VERIFY_WITH_TIMEOUT(ran, kPatienceMs); // let the posted call run before `ran` goes out of scope
}

// A server that keeps the fetch waiting (silent after the request, the header two
// bytes at a time, body pieces far apart) holds the event loop no longer than a turn,
// and the fetch ends when the caller says so or at its time limit.
void TestWebFetch::waitingServerLetsEventsRun_data()
{
    QTest::addColumn<int>("chunkSize"); // 0: silent
    QTest::addColumn<int>("trickleMs");
    QTest::addColumn<bool>("stopped");  // ended by the caller, else by a limit of 1 s
    QTest::addColumn<bool>("bodyBegun");

    QTest::newRow("silent, given up") << 0 << 0 << true << false;
    QTest::newRow("silent, time limit") << 0 << 0 << false << false;
    // Two bytes every 500 ms cannot complete even the status line within a second, so no body has
    // begun in either of these rows.
    QTest::newRow("header at 4 bytes a second, given up") << 2 << 500 << true << false;
    QTest::newRow("header at 4 bytes a second, time limit") << 2 << 500 << false << false;
    // The 2000 bytes need more than 30 pieces of 64, over nine seconds at this pace, so the fetch
    // is always cut off with part of the page received.
    QTest::newRow("body pieces 300 ms apart, given up") << 64 << 300 << true << true;
    QTest::newRow("body pieces 300 ms apart, time limit") << 64 << 300 << false << true;
}

void TestWebFetch::waitingServerLetsEventsRun()
{
    QFETCH(int, chunkSize);
    QFETCH(int, trickleMs);
    QFETCH(bool, stopped);
    QFETCH(bool, bodyBegun);

    const QByteArray page = MixedBytes(2000);
    m_server.setPage(QStringLiteral("slow.test"), QStringLiteral("/p.html"), page);
    HttpFixture::Behaviour how;
    how.silent = chunkSize == 0;
    how.chunkSize = chunkSize;
    how.trickleMs = trickleMs;
    m_server.setBehaviour(QStringLiteral("slow.test"), QStringLiteral("/p.html"), how);

    constexpr qint64 kGiveUpAfterMs = 700;
    // What has to last at least so long is timed on the wall clock; what may last at most
    // so long leaves out the time the machine kept this thread from running.
    ProgramClock clock;
    // Stays -1 until the callback first refuses to go on; the check after the fetch uses that to
    // tell that it did refuse.
    qint64 gaveUpAt = -1;
    int turns = 0;
    const auto between = [&] {
        ++turns;
        // FetchUrl() leaves the event handling to its callback. Without this call the loop would
        // stand still for the whole fetch and the longest gap would exceed its bound.
        QCoreApplication::processEvents();
        if (!stopped || clock.wallElapsed() < kGiveUpAfterMs)
            return true;
        // Only the first refusal is kept, so that being asked again does not make the fetch look
        // quicker to stop than it was.
        if (gaveUpAt < 0)
            gaveUpAt = clock.elapsed();
        return false;
    };

    // Has to be in place before the fetch begins, since it measures the longest gap during it.
    FreezeWatch watch;
    clock.start();
    QString address = QStringLiteral("slow.test/p.html");
    // The last argument is the time limit in seconds. Rows ended by the caller pass 0, so that it
    // is the callback that ends them; the others get one second.
    const UrlFetch fetched = FetchUrl(address, between, kMaxPageBytes, stopped ? 0 : 1);
    const Moment took = clock.now();
    const qint64 gap = watch.longestGapMs();

    QVERIFY2(gap < kStallBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(gap)));
    // Over at least 700 ms, ten turns mean one about every 70 ms on average, so a fetch that asks
    // its callback only when data arrives would fail the silent rows.
    QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
    QCOMPARE(m_server.requestCount(), 1);
    QVERIFY(!fetched.ok);
    QCOMPARE(fetched.stopped, stopped);
    if (stopped) {
        QVERIFY(gaveUpAt >= 0);
        QVERIFY2(took.program - gaveUpAt < kStallBoundMs,
                 qPrintable(QStringLiteral("went on %1 ms").arg(took.program - gaveUpAt)));
    } else {
        // A limit of 1000 ms may end up to 100 ms early by the wall clock. The upper bound uses
        // program time, so a busy machine does not fail the test.
        QVERIFY2(took.wall >= 900 && took.program < 1000 + kStallBoundMs,
                 qPrintable(QStringLiteral("took %1 ms (%2 ms without the machine's load)")
                                .arg(took.wall)
                                .arg(took.program)));
        QVERIFY(!fetched.error.isEmpty());
    }
    // What arrived is kept, and it is the page's beginning.
    QCOMPARE(!fetched.body.isEmpty(), bodyBegun);
    // One byte becomes one character, so the length of the text is also the number of page bytes
    // to compare. With nothing received, both sides are empty.
    QCOMPARE(fetched.body, DecodeAnsi(page.left(fetched.body.size())));
}

void TestWebFetch::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("afterwards");

    QTest::newRow("address with query") << "http://Host/a b?x=1&y=2" << "http://Host%2Fa+b%3Fx%3D1%26y%3D2"
                                        << "Host/a b?x=1&y=2";
    QTest::newRow("HTTP in capitals") << "HTTP://Host/a" << "http://Host%2Fa" << "Host/a";
    QTest::newRow("every http:// removed") << "x http://y HtTp://z" << "http://x+y+z" << "x y z";
    // Nothing is removed from an https address, so none is put in front, and its colon and slashes
    // are escaped like other characters.
    QTest::newRow("https is escaped") << "https://Host/a" << "https%3A%2F%2FHost%2Fa" << "https://Host/a";
    QTest::newRow("kept characters") << "AZaz09.-_*" << "AZaz09.-_*" << "AZaz09.-_*";
    QTest::newRow("tilde") << "~" << "%7E" << "~";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("plus and percent") << "a+b%c" << "a%2Bb%25c" << "a+b%c";
    // Codes below 16 still need two digits: %1 followed by the next character would be read as
    // something else.
    QTest::newRow("control characters, leading zero") << QString("\x01\t\n") << "%01%09%0A" << QString("\x01\t\n");
    // Each character is encoded as its single Windows-1252 byte, so the euro sign is %80 and not
    // the three bytes of UTF-8.
    QTest::newRow("Windows-1252 codes") << QString::fromUtf8("é€’ÿ") << "%E9%80%92%FF"
                                        << QString::fromUtf8("é€’ÿ");
    // A character without a code there turns into a question mark, which is then escaped as %3F.
    // The caller's text keeps the original.
    QTest::newRow("outside the code page") << QString::fromUtf8("Ā") << "%3F" << QString::fromUtf8("Ā");
}

void TestWebFetch::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QFETCH(QString, afterwards);
    // Must come before the comparison of `text`, which this call changes.
    QCOMPARE(UrlEncode(text), encoded);
    QCOMPARE(text, afterwards);
}

void TestWebFetch::endpointOverride()
{
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), 4321);
    Endpoint e = ResolveEndpoint(QStringLiteral("partner.test"), 80);
    QCOMPARE(e.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(e.port, quint16(4321));
    // This is libcurl's HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT form. The first two fields are
    // left empty and so match any host and port, which sends every connection to the override.
    QCOMPARE(CurlConnectTo(), QByteArray("::127.0.0.1:4321"));

    SetEndpointOverrideForTests(QStringLiteral("::1"), 99);
    // An IPv6 address contains colons itself and needs the brackets to be told apart from the
    // port.
    QCOMPARE(CurlConnectTo(), QByteArray("::[::1]:99"));

    // The empty host alone switches the override off; the port given with it is ignored, and the
    // endpoint asked for comes back unchanged.
    SetEndpointOverrideForTests(QString(), 4321);
    e = ResolveEndpoint(QStringLiteral("partner.test"), 80);
    QCOMPARE(e.host, QStringLiteral("partner.test"));
    QCOMPARE(e.port, quint16(80));
    QCOMPARE(CurlConnectTo(), QByteArray());
}

void TestWebFetch::asciiHostName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("ascii");
    QTest::newRow("ASCII stays, case too") << "Partner.Example" << "Partner.Example";
    QTest::newRow("Cyrillic") << QString::fromUtf8("пример.example") << "xn--e1afmkfd.example";
    // Converting folds capitals, also in the ASCII part of the name, whereas a name that is ASCII
    // throughout keeps its case, as in the first row.
    QTest::newRow("accent, capitals") << QString::fromUtf8("Café.Example") << "xn--caf-dma.example";
    QTest::newRow("CJK with port") << QString::fromUtf8("例子.example:8080") << "xn--fsqu00a.example:8080";
    // A blank is not allowed in an IDNA name, so the conversion fails and the name comes back as
    // given, not empty.
    QTest::newRow("no IDNA form stays") << QString::fromUtf8("bad name é.example") << QString::fromUtf8("bad name é.example");
    QTest::newRow("empty") << "" << "";
}

void TestWebFetch::asciiHostName()
{
    QFETCH(QString, host);
    QFETCH(QString, ascii);
    QCOMPARE(AsciiHostName(host), ascii);
}

// The fetch asks for an international host by its IDNA form; the caller's variable
// keeps the name as given.
void TestWebFetch::internationalHostOnTheWire_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("Cyrillic, no scheme") << QString::fromUtf8("пример.example/a.html") << QByteArray("xn--e1afmkfd.example");
    // The user name before the @ is no part of the host: it must neither be converted nor show up
    // in the Host header.
    QTest::newRow("accent, user name") << QString::fromUtf8("http://me@café.example/a.html")
                                       << QByteArray("xn--caf-dma.example");
}

void TestWebFetch::internationalHostOnTheWire()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, host);
    // Registered under the ASCII form, so the page is found only if the fetch sends the converted
    // name.
    m_server.setPage(QString::fromLatin1(host), QStringLiteral("/a.html"), "<html>idn</html>");
    const QString given = address.startsWith(QLatin1String("http://")) ? address : "http://" + address;
    QCOMPARE(GetUrlSource(address), QStringLiteral("<html>idn</html>"));
    QCOMPARE(address, given);
    QCOMPARE(m_server.requestLines(), QStringList{QStringLiteral("GET /a.html HTTP/1.1")});
    const QByteArray request = m_server.requests().value(0);
    QVERIFY2(request.contains("\r\nHost: " + host + "\r\n"), request.constData());
}

// The server in the test's own thread, driven by the same event loop as a Qt socket.
void TestWebFetch::fixtureSameThread()
{
    HttpFixture local;
    // Unlike m_server, this one works in the test's own thread and answers only while events are
    // processed there. A blocking fetch against it would wait for itself.
    QVERIFY(local.start());
    local.setPage(QStringLiteral("Site.Test"), QStringLiteral("/a.html?x=1"), "hello", "HTTP/1.1 200 OK",
                  {"X-Extra: 1"});

    auto fetch = [&local](const QByteArray& request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, local.port());
        // Written before the connection stands; Qt keeps the bytes and sends them once connected.
        socket.write(request);
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        // The fixture closes the connection after its answer, and that ends the loop. The time
        // limit is for an answer that never finishes.
        while (socket.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < kPatienceMs) {
            QTest::qWait(5);
            reply += socket.readAll();
        }
        // Picks up bytes that came in together with the close.
        return reply + socket.readAll();
    };

    // Host compared without port and ignoring case; the path with its query, exactly.
    QCOMPARE(fetch("GET /a.html?x=1 HTTP/1.1\r\nHost: site.test:80\r\nConnection: close\r\n\r\n"),
             QByteArray("HTTP/1.1 200 OK\r\nX-Extra: 1\r\nContent-Length: 5\r\n\r\nhello"));
    const QByteArray notFound = fetch("GET /a.html HTTP/1.1\r\nHost: site.test\r\n\r\n");
    QVERIFY(notFound.startsWith("HTTP/1.1 404 Not Found\r\n"));

    local.setRaw(QStringLiteral("site.test"), QStringLiteral("/raw"), "RAW BYTES");
    QCOMPARE(fetch("GET /raw HTTP/1.1\r\nHost: site.test\r\n\r\n"), QByteArray("RAW BYTES"));

    // The page brings its own length header in small letters; it must be recognised whatever its
    // case, so that no second one is added.
    local.setPage(QStringLiteral("site.test"), QStringLiteral("/len"), "abc", "HTTP/1.1 200 OK",
                  {"content-length: 3"});
    QCOMPARE(fetch("GET /len HTTP/1.1\r\nHost: site.test\r\n\r\n"),
             QByteArray("HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabc"));

    HttpFixture::Behaviour noLength;
    noLength.noLength = true;
    local.setBehaviour(QStringLiteral("site.test"), QStringLiteral("/len"), noLength);
    // Setting the page again drops its extra header but leaves the behaviour in force, so the
    // answer has no length at all and its end is marked by the close.
    local.setPage(QStringLiteral("site.test"), QStringLiteral("/len"), "abc");
    QCOMPARE(fetch("GET /len HTTP/1.1\r\nHost: site.test\r\n\r\n"), QByteArray("HTTP/1.1 200 OK\r\n\r\nabc"));

    // Five calls of fetch() so far, the 404 included: an unanswered path is logged like the
    // others.
    QCOMPARE(local.requestCount(), 5);
    QCOMPARE(local.requestLines().first(), QStringLiteral("GET /a.html?x=1 HTTP/1.1"));
    QCOMPARE(local.requests().first(),
             QByteArray("GET /a.html?x=1 HTTP/1.1\r\nHost: site.test:80\r\nConnection: close\r\n\r\n"));
    local.clearLog();
    QCOMPARE(local.requestCount(), 0);
}

void TestWebFetch::fixtureChunkedAndSilent()
{
    HttpFixture local;
    QVERIFY(local.start());
    HttpFixture::Behaviour slow;
    slow.chunkSize = 10;
    slow.trickleMs = 30;
    local.setPage(QStringLiteral("s.test"), QStringLiteral("/slow"), QByteArray(40, 's'));
    local.setBehaviour(QStringLiteral("s.test"), QStringLiteral("/slow"), slow);
    HttpFixture::Behaviour silent;
    silent.silent = true;
    // No page is registered for this path; the behaviour alone is enough to keep the server
    // silent.
    local.setBehaviour(QStringLiteral("s.test"), QStringLiteral("/silent"), silent);

    QTcpSocket socket;
    int arrivals = 0;
    QByteArray reply;
    connect(&socket, &QTcpSocket::readyRead, this, [&] {
        ++arrivals;
        reply += socket.readAll();
    });
    socket.connectToHost(QHostAddress::LocalHost, local.port());
    socket.write("GET /slow HTTP/1.1\r\nHost: s.test\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kPatienceMs);
    QVERIFY(reply.endsWith(QByteArray(40, 's')));
    // The 40 body bytes go out in pieces of 10, but TCP may join neighbouring pieces, so the test
    // asks for at least three arrivals and not an exact number.
    QVERIFY2(arrivals >= 3, qPrintable(QString::number(arrivals)));

    // A request sent in two parts is complete at its blank line; the silent page never answers.
    QTcpSocket quiet;
    quiet.connectToHost(QHostAddress::LocalHost, local.port());
    quiet.write("GET /silent HTTP/1.1\r\n");
    // The pause lets the first part arrive by itself, so that the server really sees an unfinished
    // request.
    QTest::qWait(50);
    quiet.write("Host: s.test\r\n\r\n");
    // The slow page was the first request in this log, so the silent one is the second. It has to
    // be logged before its silence is worth measuring.
    QVERIFY(local.waitForRequests(2));
    QTest::qWait(300);
    // Silent means the connection stays open without a byte; a close would look to the client like
    // an empty answer.
    QCOMPARE(quiet.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(quiet.bytesAvailable(), qint64(0));
    QCOMPARE(local.requestLines().value(1), QStringLiteral("GET /silent HTTP/1.1"));

    // An endless page: the header without a length, then body pieces that never stop.
    HttpFixture::Behaviour endless;
    endless.endless = true;
    endless.trickleMs = 20;
    endless.chunkSize = 4;
    local.setPage(QStringLiteral("s.test"), QStringLiteral("/endless"), "abcdef");
    local.setBehaviour(QStringLiteral("s.test"), QStringLiteral("/endless"), endless);
    QTcpSocket stream;
    QByteArray streamed;
    connect(&stream, &QTcpSocket::readyRead, this, [&] { streamed += stream.readAll(); });
    stream.connectToHost(QHostAddress::LocalHost, local.port());
    stream.write("GET /endless HTTP/1.1\r\nHost: s.test\r\n\r\n");
    const QByteArray head = "HTTP/1.1 200 OK\r\n\r\n";
    // Twenty body bytes are five pieces of 4, more than the page's 6 bytes, so the page must have
    // started over.
    QTRY_VERIFY_WITH_TIMEOUT(streamed.size() >= head.size() + 20, kPatienceMs);
    // The pieces cut across the end of the page, as in "abcd", "efab", "cdef", and must still join
    // up without a gap.
    QVERIFY(streamed.startsWith(head + "abcdefabcdefabcdef"));
    QCOMPARE(stream.state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TestWebFetch)
#include "test_web_fetch.moc"
