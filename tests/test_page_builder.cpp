// The Page Builder: the site list lookups, the generated links for both options, the
// links page and its file.

#include "projects/page_builder.h"
#include "base/list_items.h"
#include "support/lists.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Compares what the page builder functions return, and the file they write, with literal HTML.
// Most tests come in pairs: a `_data` slot fills a table, and the slot it is named after runs once
// for each row, filling new lists from rows split at `|`. The look-ups and the address rule are
// tested alone and again through GenerateLinks, whose text is the kind LinksPage sets between a
// page's top and bottom parts. The tests that save work in temporary folders of their own, so no
// test relies on another having run.
const QString Q = QStringLiteral("\"");

} // namespace

// Qt Test runs the private slots in the order declared and finds a table by the `_data` suffix, so
// a test and its table must be renamed together.
class TestPageBuilder : public QObject {
    Q_OBJECT
private slots:
    void lookups_data();
    void lookups();
    void linkAddress_data();
    void linkAddress();
    void generateLinks_data();
    void generateLinks();
    void generateWithEmptyResultList();
    void generateFollowsTheListOrder();
    void linksPage();
    void saveWebpage();
    void saveWebpageFailure();
    void saveWebpageWriteFailureKeepsOldFile();
    void boxTexts_data();
    void boxTexts();
};

// `site` is what is looked up; the last three columns are the expected answers. Without a filled
// column to use, link and name fall back to the site's own text and the description to an empty
// text.
void TestPageBuilder::lookups_data()
{
    QTest::addColumn<QStringList>("sites");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("all columns filled")
        << QStringList{"x.com|1|l|n|d", "a.com|1|http://a.com/|A Site|All about A"} << "a.com" << "http://a.com/"
        << "A Site" << "All about A";
    QTest::newRow("no such site") << QStringList{"a.com|1|l|n|d"} << "b.com" << "b.com" << "b.com" << "";
    // Neither row may match `a.com`: one differs in case, the other merely begins with it.
    QTest::newRow("case-sensitive, whole text") << QStringList{"A.com|1|l|n|d", "a.com/x|1|l|n|d"} << "a.com"
                                                << "a.com" << "a.com" << "";
    QTest::newRow("empty columns fall back") << QStringList{"a.com|1|||"} << "a.com" << "a.com" << "a.com" << "";
    // The fallback works column by column, not row by row: the first row gives `l1`, but its empty
    // name and description let the second row supply `n2` and `d2`.
    QTest::newRow("empty column passed over for a later row")
        << QStringList{"a.com|1|l1||", "a.com|1|l2|n2|d2"} << "a.com" << "l1" << "n2" << "d2";
    QTest::newRow("first filled row wins") << QStringList{"a.com|1|l1|n1|d1", "a.com|1|l2|n2|d2"} << "a.com" << "l1"
                                           << "n1" << "d1";
    // A row that has just its first column must read like one whose other columns are empty.
    QTest::newRow("rows without sub-items") << QStringList{"a.com"} << "a.com" << "a.com" << "a.com" << "";
}

void TestPageBuilder::lookups()
{
    QFETCH(QStringList, sites);
    QFETCH(QString, site);
    ListItems List1;
    Fill(List1, sites);
    // The copy shows whether a look-up changed the caller's string. QString shares its data until
    // one side is written to, so `before` keeps the old text.
    const QString before = site;
    // QTEST compares with the named column of the current table row, which is why the expected
    // values are not fetched above.
    QTEST(GetHtmlLink(List1, site), "link");
    QTEST(GetHtmlName(List1, site), "name");
    QTEST(GetSiteDescription(List1, site), "description");
    QCOMPARE(site, before);
}

void TestPageBuilder::linkAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no scheme") << "a.com/links.html" << "http://a.com/links.html";
    QTest::newRow("http") << "http://a.com" << "http://a.com";
    QTest::newRow("HTTP in capitals") << "HTTP://A.COM" << "HTTP://A.COM";
    // The scheme counts at the start alone; a search anywhere in the text would leave this address
    // without one.
    QTest::newRow("http further on") << "www.a.com/?u=http://b" << "http://www.a.com/?u=http://b";
    QTest::newRow("https") << "https://a.com" << "https://a.com";
    QTest::newRow("HTTPS in capitals") << "HTTPS://A.COM/x" << "HTTPS://A.COM/x";
    QTest::newRow("other scheme") << "ftp://files.a.com" << "http://ftp://files.a.com";
    QTest::newRow("host and port") << "a.com:8080/x" << "http://a.com:8080/x";
    // Addresses that would run script in the links page.
    QTest::newRow("javascript://") << "javascript://%0aalert(document.cookie)"
                                   << "http://javascript://%0aalert(document.cookie)";
    QTest::newRow("javascript: with http:// further on") << "javascript:alert(1)//http://x.example"
                                                         << "http://javascript:alert(1)//http://x.example";
    QTest::newRow("JavaScript: in mixed case") << "JavaScript:alert(1)" << "http://JavaScript:alert(1)";
    QTest::newRow("vbscript://") << "vbscript://msgbox(1)" << "http://vbscript://msgbox(1)";
    QTest::newRow("data:") << "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg=="
                           << "http://data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==";
    QTest::newRow("blank before the scheme") << " javascript:alert(1)" << "http:// javascript:alert(1)";
    QTest::newRow("tab inside http") << "ht\ttp://x.example" << "http://ht\ttp://x.example";
    // Comparing the letters `http` alone would accept this one; the `://` has to belong to the
    // match.
    QTest::newRow("scheme that starts like http") << "httpx://x.example" << "http://httpx://x.example";
}

void TestPageBuilder::linkAddress()
{
    QFETCH(QString, address);
    QTEST(LinkAddress(address), "expected");
}

void TestPageBuilder::generateLinks_data()
{
    QTest::addColumn<QStringList>("results"); // Site|Status|No.|URL
    QTest::addColumn<QStringList>("sites");   // Website|#|HTML Link|HTML Name|Description
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<bool>("bulleted");
    QTest::addColumn<QString>("expected");

    // A row qualifies when its status contains "direct" in any case, so "Indirect Link" yields a
    // link, while b.com's "None Found" is missing from all four expected texts below.
    const QStringList results{"a.com|Direct Link|001|a.com/links", "b.com|None Found|000|b.com",
                              "c.com|Indirect Link|001|c.com/x"};
    const QStringList sites{"a.com|1|http://www.a.com/|Site A|The A site", "b.com|1|||", "c.com|1|||"};

    QTest::newRow("both options off")
        << results << sites << false << false
        << "<a href=" + Q + "http://www.a.com/" + Q + ">Site A</a><BR>The A site<br><br>\r\n"
               "<a href=" + Q + "http://c.com" + Q + ">c.com</a><br><br>\r\n";
    QTest::newRow("new window")
        << results << sites << true << false
        << "<a href=" + Q + "http://www.a.com/" + Q + " target=" + Q + "_blank" + Q
               + ">Site A</a><BR>The A site<br><br>\r\n"
                 "<a href=" + Q + "http://c.com" + Q + " target=" + Q + "_blank" + Q + ">c.com</a><br><br>\r\n";
    QTest::newRow("bulleted")
        << results << sites << false << true
        << "<li><a href=" + Q + "http://www.a.com/" + Q + ">Site A</a><BR>The A site</li><br><br>\r\n"
               "<li><a href=" + Q + "http://c.com" + Q + ">c.com</a></li><br><br>\r\n";
    QTest::newRow("bulleted, new window")
        << results << sites << true << true
        << "<li><a href=" + Q + "http://www.a.com/" + Q + " target=" + Q + "_blank" + Q
               + ">Site A</a><BR>The A site</li><br><br>\r\n"
                 "<li><a href=" + Q + "http://c.com" + Q + " target=" + Q + "_blank" + Q
               + ">c.com</a></li><br><br>\r\n";

    // Three rows of one site give one link. It is built from the site, not from the URL column:
    // neither `a.com/1` nor `a.com/2` appears.
    QTest::newRow("a site once, closing row after")
        << QStringList{"a.com|Direct Link|001|a.com/1", "a.com|Direct Link|002|a.com/2", "a.com|Missing 001|001|a.com"}
        << QStringList{"a.com|2|||"} << false << false << "<a href=" + Q + "http://a.com" + Q + ">a.com</a><br><br>\r\n";
    // "Domain Link" does not qualify and must not mark a.com as done, or the "Redirect Link" row
    // after it, which does qualify, would be passed over and the text would be empty.
    QTest::newRow("only qualifying rows use a site")
        << QStringList{"a.com|Domain Link|001|a.com/1", "a.com|Redirect Link|001|a.com/r"} << QStringList{}
        << false << false << "<a href=" + Q + "http://a.com" + Q + ">a.com</a><br><br>\r\n";
    // "Redirected" contains "direct", so even a "None Found" status can qualify; c.com and d.com
    // have no such word and drop out.
    QTest::newRow("direct anywhere, any case")
        << QStringList{"a.com|None Found (Possible Redirected URL)|000|a.com", "b.com|DIRECT|001|b.com",
                       "c.com|Missing 002|000|c.com", "d.com|None Found|000|d.com"}
        << QStringList{} << false << false
        << "<a href=" + Q + "http://a.com" + Q + ">a.com</a><br><br>\r\n<a href=" + Q + "http://b.com" + Q
               + ">b.com</a><br><br>\r\n";
    // Rows that all fail to qualify give an empty text, which differs from the missing value that
    // an empty result list gives.
    QTest::newRow("rows but none qualifies") << QStringList{"a.com|Domain Link|001|a", "b.com|None Found|000|b"}
                                             << QStringList{"a.com|1|l|n|d"} << true << true << "";
    // A description of a single blank counts as none, so no `<BR>` follows the link.
    QTest::newRow("one-blank description, scheme in capitals, text as typed")
        << QStringList{"a.com|Direct Link|001|a"} << QStringList{"a.com|1|HTTP://WWW.A.COM|<b>A & B</b>| "} << false
        << false << "<a href=" + Q + "HTTP://WWW.A.COM" + Q + "><b>A & B</b></a><br><br>\r\n";
    QTest::newRow("https link kept")
        << QStringList{"a.com|Direct Link|001|a"} << QStringList{"a.com|1|https://a.com/||"} << false << false
        << "<a href=" + Q + "https://a.com/" + Q + ">a.com</a><br><br>\r\n";
    // With no site row, the site's text serves as both address and name, and each place has its
    // own escaping: `"y"` becomes `%22y%22` in the address and `&quot;y&quot;` in the name. An
    // ampersand becomes `&amp;` in both.
    QTest::newRow("address from a partner's page escaped")
        << QStringList{"evil.example/<svg onload=alert(1) x=\"y\">&|Direct Link|001|a"} << QStringList{} << false
        << false
        << "<a href=" + Q + "http://evil.example/%3Csvg%20onload=alert(1)%20x=%22y%22%3E&amp;" + Q
               + ">evil.example/&lt;svg onload=alert(1) x=&quot;y&quot;&gt;&amp;</a><br><br>\r\n";
    // Names and descriptions from the site list may carry markup and go out unchanged; the address
    // is escaped even when typed, here the quotes, the tab and the angle brackets.
    QTest::newRow("typed address escaped, typed name and description as typed")
        << QStringList{"a.com|Direct Link|001|a"}
        << QStringList{"a.com|1|a.com/?x=1&y=\"2\"\t<b>|<b>A</b>|<i>d</i>"} << false << false
        << "<a href=" + Q + "http://a.com/?x=1&amp;y=%222%22%09%3Cb%3E" + Q + "><b>A</b></a><BR><i>d</i><br><br>\r\n";
    // The first row is empty, the second gives `l.com` and `d2`, and the third is needed just for
    // the name `N`; its own link and description come too late.
    QTest::newRow("each column from the first row of the site that has it")
        << QStringList{"a.com|Direct Link|001|a"} << QStringList{"a.com|1|||", "a.com|1|l.com||d2", "a.com|1|x.com|N|d3"}
        << false << false << "<a href=" + Q + "http://l.com" + Q + ">N</a><BR>d2<br><br>\r\n";
    // With the prefix a browser reads the scheme as http. The rest is still escaped, as the
    // `%3Cscript%3E` in the last link shows.
    QTest::newRow("hostile HTML Links get http:// in front")
        << QStringList{"a.com|Direct Link|001|a", "b.com|Direct Link|001|b", "c.com|Direct Link|001|c",
                       "d.com|Direct Link|001|d"}
        << QStringList{"a.com|1|javascript://%0aalert(document.cookie)|A|", "b.com|1|javascript:alert(1)//http://x.example|B|",
                       "c.com|1|vbscript://msgbox(1)|C|", "d.com|1|data:text/html,<script>alert(1)</script>|D|"}
        << false << false
        << "<a href=" + Q + "http://javascript://%0aalert(document.cookie)" + Q + ">A</a><br><br>\r\n"
           "<a href=" + Q + "http://javascript:alert(1)//http://x.example" + Q + ">B</a><br><br>\r\n"
           "<a href=" + Q + "http://vbscript://msgbox(1)" + Q + ">C</a><br><br>\r\n"
           "<a href=" + Q + "http://data:text/html,%3Cscript%3Ealert(1)%3C/script%3E" + Q + ">D</a><br><br>\r\n";
    // The fallback to the site's text passes through the same address rule, while the visible name
    // stays without the prefix.
    QTest::newRow("hostile site address gets http:// in front")
        << QStringList{"javascript:alert(1)//http://x.example|Direct Link|001|a"} << QStringList{} << true << true
        << "<li><a href=" + Q + "http://javascript:alert(1)//http://x.example" + Q + " target=" + Q + "_blank" + Q
               + ">javascript:alert(1)//http://x.example</a></li><br><br>\r\n";
    QTest::newRow("edited site row no longer matches")
        << QStringList{"a.com|Direct Link|001|a"} << QStringList{"www.a.com|1|http://x|X|desc"} << false << false
        << "<a href=" + Q + "http://a.com" + Q + ">a.com</a><br><br>\r\n";
}

void TestPageBuilder::generateLinks()
{
    QFETCH(QStringList, results);
    QFETCH(QStringList, sites);
    QFETCH(bool, newWindow);
    QFETCH(bool, bulleted);
    QFETCH(QString, expected);
    ListItems List1, List3;
    Fill(List1, sites);
    Fill(List3, results);
    const std::optional<QString> text = GenerateLinks(List3, List1, newWindow, bulleted);
    // QVERIFY leaves the function on failure, so the optional is not dereferenced when it is
    // empty.
    QVERIFY(text.has_value());
    QCOMPARE(*text, expected);
}

// An empty result list gives no value at all, even with a filled site list, so a caller can tell
// "no results" from "no links".
void TestPageBuilder::generateWithEmptyResultList()
{
    ListItems List1, List3;
    Fill(List1, {"a.com|1|l|n|d"});
    QVERIFY(!GenerateLinks(List3, List1, true, false).has_value());
}

// Links follow the list's current order, not the order of adding: the rows go in as b, c, a and
// come out as c, b, a.
void TestPageBuilder::generateFollowsTheListOrder()
{
    ListItems List1, List3;
    Fill(List3, {"b.com|Direct Link|001|b", "c.com|Direct Link|001|c", "a.com|Direct Link|001|a"});
    EnhListView_SortColumns(List3, 1); // the first click sorts by Site, descending
    QCOMPARE(*GenerateLinks(List3, List1, false, false),
             "<a href=" + Q + "http://c.com" + Q + ">c.com</a><br><br>\r\n<a href=" + Q + "http://b.com" + Q
                 + ">b.com</a><br><br>\r\n<a href=" + Q + "http://a.com" + Q + ">a.com</a><br><br>\r\n");
}

void TestPageBuilder::linksPage()
{
    // The layout is top, two line breaks, links, two line breaks, bottom, one line break. The
    // links' own closing line break makes three in a row before the bottom part.
    QCOMPARE(LinksPage("<html>\r\n<body>", "<a>x</a><br><br>\r\n", "</body></html>"),
             QString("<html>\r\n<body>\r\n\r\n<a>x</a><br><br>\r\n\r\n\r\n</body></html>\r\n"));
    // Empty parts drop none of the separators: 2 + 2 + 1 gives five line breaks.
    QCOMPARE(LinksPage("", "", ""), QString("\r\n\r\n\r\n\r\n\r\n"));
}

void TestPageBuilder::saveWebpage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("links.htm");
    // The old file is far longer than the new page, so any old bytes left behind the new text
    // would show in the comparison.
    QVERIFY(WriteFile(path, QByteArray(3000, 'o')));
    QString error;
    QVERIFY2(SaveWebpage(path, "<p>Grüße €</p>", "<a>x</a>", "end", &error), qPrintable(error));
    // The file is UTF-8 without a byte order mark. The literal is split before `e` because a hex
    // escape would otherwise take that letter as another digit.
    QCOMPARE(ReadFile(path), QByteArray("<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</p>\r\n\r\n<a>x</a>\r\n\r\nend\r\n"));
    // A temporary file left beside the page, even a hidden one, would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"links.htm"});
}

void TestPageBuilder::saveWebpageFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder under the page's name makes the save fail without relying on file permissions,
    // which would not stop root.
    QVERIFY(QDir(dir.path()).mkdir("page.htm"));
    QString error;
    QVERIFY(!SaveWebpage(dir.filePath("page.htm"), "a", "b", "c", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.filePath("page.htm")).isDir());
    const QString message = SaveWebpageFailedMessage(dir.filePath("page.htm"), error);
    QVERIFY(message.contains(error));
    QVERIFY(message.contains(QDir::toNativeSeparators(dir.filePath("page.htm"))));
}

void TestPageBuilder::saveWebpageWriteFailureKeepsOldFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("page.htm");
    QVERIFY(WriteFile(path, "old page"));
    // No file of this process may grow beyond 64 bytes while the page is written.
    struct rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit and leaving the hard one allows the old value to be set again
    // without privileges.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = SaveWebpage(path, QString(4096, QLatin1Char('x')), "", "", &error);
    // The limit and the signal handler go back before the checks, since a failing check returns at
    // once and would leave later tests under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    // The old page must survive whole, so a failed save may neither truncate nor partly overwrite
    // it.
    QCOMPARE(ReadFile(path), QByteArray("old page"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page.htm"});
#else
    QSKIP("needs a file size limit");
#endif
}

// `box` has LF line breaks and `text` has CR LF; each row is used in both directions. Empty lines
// at the start and the end must survive.
void TestPageBuilder::boxTexts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << "abc" << "abc";
    QTest::newRow("two lines") << "a\nb" << "a\r\nb";
    QTest::newRow("empty lines") << "\n\na\n" << "\r\n\r\na\r\n";
}

void TestPageBuilder::boxTexts()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QCOMPARE(TextFromBox(box), text);
    QCOMPARE(TextForBox(text), box);
    // A text that already has CR LF line breaks keeps them.
    QCOMPARE(TextFromBox(text), text);
}

// The GUI-less main creates a QCoreApplication, so these tests need no display; code that creates
// widgets could not run here.
QTEST_GUILESS_MAIN(TestPageBuilder)
#include "test_page_builder.moc"
