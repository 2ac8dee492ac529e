// The embedded browser control, driven against local files and a loopback server.

#include "controls/web_browser.h"
#include "support/browser_test_main.h"
#include "support/patience.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

namespace {

// Upper limit for waiting on a page load. The waits end as soon as their condition holds, so a
// generous value costs time only when a test fails.
constexpr int LoadTimeoutMs = kPatienceMs;

// A minimal HTTP server on 127.0.0.1 that records request lines. With answer off it
// accepts connections and never replies, so a load stays in progress.
class LoopbackServer : public QObject {
public:
    // Looked at when a request's header is complete, so it has to be set before the navigation it
    // should affect.
    bool answer = true;
    // Filled before the answer is decided, so a line appears here even with answer off. That lets
    // a test know that a load has truly reached the server.
    QStringList requestLines;

    LoopbackServer()
    {
        // One signal may stand for several waiting connections, hence the loop until none is left.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The socket is also the context object of the connection, so the handler goes
                // away together with the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Port 0 lets the system choose a free port, so parallel runs do not collide. port() is
    // meaningful only after this has succeeded.
    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void read(QTcpSocket* socket)
    {
        // TCP may deliver a header in several parts, so each socket collects its own bytes until
        // the blank line arrives; until then read() just returns and waits for the next readyRead.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
        requestLines << QString::fromLatin1(line);
        buffer.clear();
        if (!answer)
            return;
        const QByteArray body = "<html><head><title>Served</title></head><body><p>served page</p></body></html>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the bytes queued by write() have gone out, so the page is not cut
        // short.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

// Drives a real WebBrowser through its public calls and checks return values, signals and the
// address, title and body it reports. Pages come from files that writePage() puts in a temporary
// directory, or from LoopbackServer where the request itself matters. Loading is asynchronous: a
// test attaches its signal spies, starts a navigation, and lets the event loop run until a signal
// or a time limit, often through loadAndWait(). Each browser test makes its own browser, so
// history and load state do not carry over.
class TestWebBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addressToUrl_data();
    void addressToUrl();
    void nothingToDoOnAFreshBrowser();
    void navigateFileShowsPage();
    void navigateFileMissing();
    void aboutBlank();
    void historyBackAndForward();
    void refreshReloads();
    void bodyHtml();
    void bareAddressReachesServerUnchanged();
    void stopEndsALoadInProgress();
    void crashedPageIsSurvived();

private:
    QString writePage(const QString& name, const QString& title, const QString& body);
    bool loadAndWait(WebBrowser& browser, const std::function<bool()>& start);

    // Shared by the tests and removed with the test object. Writing a name a second time replaces
    // the earlier page, which refreshReloads() depends on.
    QTemporaryDir m_dir;
};

void TestWebBrowser::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestWebBrowser::writePage(const QString& name, const QString& title, const QString& body)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The two-argument arg() fills both places in one pass, so a percent sign with a digit in the
    // title is not taken for a placeholder. The declared charset has to match toUtf8().
    file.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                              "<body>%2</body></html>")
                   .arg(title, body)
                   .toUtf8());
    return path;
}

// Starts a navigation and waits, bounded, for the page to complete.
bool TestWebBrowser::loadAndWait(WebBrowser& browser, const std::function<bool()>& start)
{
    // The spy must exist before start() runs, or a completion signalled early would be lost.
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    if (!start())
        return false;
    // wait() reports only signals that arrive while it is waiting; the second test accepts one
    // that was already recorded during start().
    return done.wait(LoadTimeoutMs) || !done.isEmpty();
}

void TestWebBrowser::addressToUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url"); // empty: no usable address

    QTest::newRow("bare domain") << "example.com" << "http://example.com";
    QTest::newRow("bare domain and path") << "example.com/links/page.html" << "http://example.com/links/page.html";
    // Read as a plain URL, "localhost:" would pass for a scheme. The row demands that it is seen
    // as host and port, while about:blank below must keep its scheme.
    QTest::newRow("host with port, no scheme") << "localhost:8080/x" << "http://localhost:8080/x";
    QTest::newRow("address with port, no scheme") << "127.0.0.1:81/a" << "http://127.0.0.1:81/a";
    // An encoded question mark belongs to the path. Decoding it to "?" would turn the rest into a
    // query and ask the server for another page.
    QTest::newRow("encoded query kept") << "http://h.test/dir/p%3Fk%3Dv" << "http://h.test/dir/p%3Fk%3Dv";
    QTest::newRow("real query kept") << "http://h.test/p?k=v&w=%2F" << "http://h.test/p?k=v&w=%2F";
    QTest::newRow("https") << "https://h.test/" << "https://h.test/";
    QTest::newRow("about:blank") << "about:blank" << "about:blank";
    QTest::newRow("surrounding blanks") << "  http://h.test/  " << "http://h.test/";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
}

void TestWebBrowser::addressToUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, url);
    const QUrl result = WebBrowser::addressToUrl(address);
    if (url.isEmpty()) {
        QVERIFY(!result.isValid() || result.isEmpty());
        return;
    }
    QVERIFY(result.isValid());
    // Compared fully encoded, since a prettier form of the URL could hide that an escape was
    // changed.
    QCOMPARE(result.toString(QUrl::FullyEncoded), url);
}

void TestWebBrowser::nothingToDoOnAFreshBrowser()
{
    // Without any page there is nothing to stop, reload or go to, and each call has to say so by
    // returning false.
    WebBrowser browser;
    QVERIFY(!browser.Busy());
    QVERIFY(!browser.GoBack());
    QVERIFY(!browser.GoForward());
    QVERIFY(!browser.Stop());
    QVERIFY(!browser.Refresh());
    QVERIFY(!browser.Navigate(QString()));
    QCOMPARE(browser.LocationURL(), QString());
}

void TestWebBrowser::navigateFileShowsPage()
{
    // The blank in the file name is deliberate: the reported address must carry it as %20, which
    // is checked below.
    const QString path = writePage("first page.html", "Local Page", "<p>hello</p>");
    QVERIFY(!path.isEmpty());
    WebBrowser browser;
    browser.resize(400, 300);
    browser.show();
    QSignalSpy begun(&browser, &WebBrowser::DownloadBegin);
    QSignalSpy completed(&browser, &WebBrowser::DownloadComplete);
    QSignalSpy documents(&browser, &WebBrowser::DocumentComplete);
    QSignalSpy titles(&browser, &WebBrowser::TitleChange);
    QSignalSpy progress(&browser, &WebBrowser::ProgressChange);
    QSignalSpy status(&browser, &WebBrowser::StatusTextChange);

    QVERIFY(browser.NavigateFile(path));
    QVERIFY(browser.Busy()); // at once, before the engine has reported anything
    QTRY_VERIFY_WITH_TIMEOUT(!documents.isEmpty(), LoadTimeoutMs);

    const QString expectedUrl = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QVERIFY(expectedUrl.contains("first%20page.html"));
    QCOMPARE(documents.count(), 1);
    QCOMPARE(documents.first().at(0).toString(), expectedUrl);
    QCOMPARE(browser.LocationURL(), expectedUrl);
    QCOMPARE(browser.LocationName(), QString("Local Page"));
    QCOMPARE(begun.count(), 1);
    QCOMPARE(completed.count(), 1);
    QVERIFY(!browser.Busy());
    // The title signal may come after the document is complete, so it gets its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!titles.isEmpty(), kPatienceMs);
    QCOMPARE(titles.last().at(0).toString(), QString("Local Page"));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), QVariantList({100, 100}));
    // The status line told where the page came from and that it finished.
    bool named = false;
    for (const QVariantList& args : std::as_const(status))
        named = named || args.at(0).toString().contains(expectedUrl);
    QVERIFY(named);
    QCOMPARE(status.last().at(0).toString(), QString("Done"));
}

void TestWebBrowser::navigateFileMissing()
{
    WebBrowser browser;
    QSignalSpy completed(&browser, &WebBrowser::DownloadComplete);
    // The call returns false because the file does not exist, yet a load still takes place and has
    // to be waited out until the browser is no longer busy.
    QVERIFY(!browser.NavigateFile(m_dir.filePath("no such page.html")));
    // The engine shows its own error page and still says it is done.
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), LoadTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!browser.Busy(), kPatienceMs);
}

void TestWebBrowser::aboutBlank()
{
    WebBrowser browser;
    QVERIFY(loadAndWait(browser, [&] { return browser.Navigate("about:blank"); }));
    QCOMPARE(browser.LocationURL(), QString("about:blank"));
    QVERIFY(!browser.Busy());
    QCOMPARE(browser.BodyHtml(), QString());
}

void TestWebBrowser::historyBackAndForward()
{
    const QString a = writePage("a.html", "Page A", "<p>a</p>");
    const QString b = writePage("b.html", "Page B", "<p>b</p>");
    WebBrowser browser;
    QVERIFY(!browser.GoBack());

    QVERIFY(loadAndWait(browser, [&] { return browser.NavigateFile(a); }));
    QVERIFY(!browser.GoBack()); // one page: nothing earlier
    QVERIFY(loadAndWait(browser, [&] { return browser.NavigateFile(b); }));
    QCOMPARE(browser.LocationName(), QString("Page B"));
    QVERIFY(!browser.GoForward());

    QVERIFY(loadAndWait(browser, [&] { return browser.GoBack(); }));
    QCOMPARE(browser.LocationURL(), QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded));
    // The address is compared at once after the document completes, but the title of a page from
    // the history may follow later, so this one is polled.
    QTRY_COMPARE_WITH_TIMEOUT(browser.LocationName(), QString("Page A"), kPatienceMs);
    QVERIFY(!browser.GoBack());

    QVERIFY(loadAndWait(browser, [&] { return browser.GoForward(); }));
    QCOMPARE(browser.LocationURL(), QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded));
    QVERIFY(!browser.GoForward());
}

void TestWebBrowser::refreshReloads()
{
    const QString path = writePage("changing.html", "Before", "<p>old</p>");
    WebBrowser browser;
    QVERIFY(loadAndWait(browser, [&] { return browser.NavigateFile(path); }));
    QCOMPARE(browser.LocationName(), QString("Before"));
    // Same path, new content: only a real reload can show the new title and body.
    writePage("changing.html", "After", "<p>new</p>");
    QVERIFY(loadAndWait(browser, [&] { return browser.Refresh(); }));
    QTRY_COMPARE_WITH_TIMEOUT(browser.LocationName(), QString("After"), kPatienceMs);
    QCOMPARE(browser.BodyHtml(), QString("<p>new</p>"));
}

void TestWebBrowser::bodyHtml()
{
    const QString body = "<p id=\"x\">Hello <a href=\"http://partner.test/\">partner</a></p><!-- note -->"
                         "<ul><li>one</li><li>two &amp; three</li></ul>";
    const QString path = writePage("body.html", "Body", "\n" + body + "\n");
    WebBrowser browser;
    QVERIFY(loadAndWait(browser, [&] { return browser.NavigateFile(path); }));
    // Comment, entity, quotes and the line breaks around the body must come back exactly as
    // written, with nothing trimmed.
    QCOMPARE(browser.BodyHtml(), "\n" + body + "\n");
    // The title is in the head, not the body.
    QVERIFY(!browser.BodyHtml().contains("<title>"));
}

void TestWebBrowser::bareAddressReachesServerUnchanged()
{
    LoopbackServer server;
    QVERIFY(server.start());
    WebBrowser browser;
    const QString address = QStringLiteral("127.0.0.1:%1/dir/page%3Fk%3Dv").arg(server.port());
    QSignalSpy documents(&browser, &WebBrowser::DocumentComplete);
    QVERIFY(browser.Navigate(address));
    QTRY_VERIFY_WITH_TIMEOUT(!documents.isEmpty(), LoadTimeoutMs);
    QVERIFY(!server.requestLines.isEmpty());
    // The first line recorded is the page itself, and its escapes must be the ones typed in.
    // Further requests by the engine do not matter.
    QCOMPARE(server.requestLines.first(), QString("GET /dir/page%3Fk%3Dv HTTP/1.1"));
    QCOMPARE(browser.LocationURL(), "http://" + address);
    QCOMPARE(documents.first().at(0).toString(), "http://" + address);
    QTRY_COMPARE_WITH_TIMEOUT(browser.LocationName(), QString("Served"), kPatienceMs);
    QCOMPARE(browser.BodyHtml(), QString("<p>served page</p>"));
}

void TestWebBrowser::stopEndsALoadInProgress()
{
    LoopbackServer server;
    // Must be off before navigating, or the page could arrive before Stop() is called.
    server.answer = false;
    QVERIFY(server.start());
    WebBrowser browser;
    QSignalSpy begun(&browser, &WebBrowser::DownloadBegin);
    QSignalSpy completed(&browser, &WebBrowser::DownloadComplete);
    QSignalSpy documents(&browser, &WebBrowser::DocumentComplete);
    QVERIFY(browser.Navigate(QStringLiteral("http://127.0.0.1:%1/slow").arg(server.port())));
    // Once the server has the request and keeps silent, the load is certainly under way, so the
    // checks on Busy() and Stop() do not depend on timing.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestLines.isEmpty(), LoadTimeoutMs);
    QVERIFY(!begun.isEmpty());
    QVERIFY(browser.Busy());
    QVERIFY(completed.isEmpty());

    QVERIFY(browser.Stop());
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), LoadTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!browser.Busy(), kPatienceMs);
    QVERIFY(documents.isEmpty()); // a stopped load completes no document
    QVERIFY(!browser.Stop());
}

void TestWebBrowser::crashedPageIsSurvived()
{
    const QString path = writePage("after.html", "After Crash", "<p>still here</p>");
    WebBrowser browser;
    QVERIFY(loadAndWait(browser, [&] { return browser.Navigate("about:blank"); }));
    // These spies are made after the first load, so what they record comes from the crash and not
    // from about:blank.
    QSignalSpy completed(&browser, &WebBrowser::DownloadComplete);
    QSignalSpy status(&browser, &WebBrowser::StatusTextChange);
    QVERIFY(browser.Navigate("chrome://crash")); // the engine's own way to crash its page process
    QTRY_VERIFY_WITH_TIMEOUT(!completed.isEmpty(), LoadTimeoutMs);
    QVERIFY(!browser.Busy());
    QVERIFY(!status.isEmpty());
    // The same browser object must load and read a page again after its page process has died.
    QVERIFY(loadAndWait(browser, [&] { return browser.NavigateFile(path); }));
    QCOMPARE(browser.BodyHtml(), QString("<p>still here</p>"));
}

LT_BROWSER_TEST_MAIN(TestWebBrowser)

#include "test_web_browser.moc"
