// The automation window's logic without a window: candidates from a links page and
// from a domain-list script, the posting addresses and log, the site import file,
// and the script request against a loopback server.

#include <QtTest>

#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/test_hooks.h"
#include "automation/link_candidates.h"
#include "automation/result_posting.h"
#include "automation/script_request.h"
#include "automation/site_import.h"
#include "fixtures/http_server.h"
#include "base/list_items.h"
#include "support/loopback.h"
#include "support/files.h"
#include "support/lists.h"
#include "support/plain_domain_list.h"
#include "support/random_pieces.h"

namespace {

const QString kBase = QStringLiteral("mysite.example/");

// The site names an import of `bytes` gives: from a file holding them, and from the
// bytes alone, which must agree. Empty with `ok` false when the file read failed.
QStringList ImportedNames(const QByteArray& bytes, bool* ok)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sites.txt"));
    // If the file can't be written, nothing is read and a default ImportFile takes the place of
    // the result.
    const ImportFile file = WriteFile(path, bytes) ? ReadSiteImportFile(path) : ImportFile{};
    QStringList fromFile, fromBytes;
    for (const ImportedSite& site : file.sites)
        fromFile << site.website;
    // The same bytes parsed without a file. A difference between the two lists shows up only in
    // `ok`, so a caller has to check that flag as well as the names.
    for (const ImportedSite& site : ParseSiteImportBytes(bytes))
        fromBytes << site.website;
    *ok = file.ok && !file.cut && fromFile == fromBytes;
    // The file's names are returned even when the two ways disagree, so a failing comparison in
    // the caller shows what the file gave.
    return fromFile;
}

// A result list with the main window's columns.
void AddResultColumns(ListItems& list)
{
    // "Site" is the row's own text and the rest are its sub-items: Status is 1, No. is 2 and URL
    // is 3. PostingRequestForRow() looks the columns up by these captions, so their spelling
    // matters here.
    for (const char* caption : {"Site", "Status", "No.", "URL"})
        list.addColumn(QLatin1String(caption));
}

} // namespace

// Runs the automation functions directly and compares what they return. Qt Test calls the slots
// itself: a slot ending in _data fills a table of rows, and the slot of the same name without the
// ending runs once per row, reading it with QFETCH. The pure text functions need no set-up; the
// script requests go to `server`, which initTestCase() starts once and init() resets. Tests that
// redirect the endpoint elsewhere rely on that reset and do not undo it themselves.
class TestAutomation : public QObject {
    Q_OBJECT
    HttpFixture server; // own thread: the script request blocks this one

private slots:
    // Runs once before the tests. If the server can't start, the QVERIFY fails here and Qt Test
    // runs none of the test functions.
    void initTestCase()
    {
        QVERIFY(server.startInThread());
        ScanThrough(server);
    }
    // Drops the endpoint and application folder overrides before the server stops. This also
    // covers a test that failed halfway, since a failed check returns from the function before its
    // own reset.
    void cleanupTestCase()
    {
        SetEndpointOverrideForTests(QString(), 0);
        SetAppPathForTests(QString());
        server.stop();
    }
    // Runs before each test function and before each row of a table. It points requests back at
    // the fixture after a test that sent them to a closed port, and forgets the requests seen so
    // far: scriptAnswers() expects exactly one request line in each of its rows.
    void init()
    {
        ScanThrough(server);
        server.clear();
    }

    // ---- Simple mode --------------------------------------------------------------

    void siteBase_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base");
        QTest::newRow("links page") << "http://www.mysite.example/links.htm" << "mysite.example/";
        QTest::newRow("deeper page") << "https://mysite.example/a/b/links.htm" << "mysite.example/";
        QTest::newRow("no path") << "http://mysite.example" << "mysite.example";
        QTest::newRow("no scheme") << "mysite.example/links.htm" << "mysite.example/";
        QTest::newRow("box default") << "http://" << "";
    }
    void siteBase()
    {
        QFETCH(QString, address);
        QFETCH(QString, base);
        QCOMPARE(SiteBase(address), base);
    }

    void resolveSiteLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("absolute") << "http://alpha.com/links.htm" << "alpha.com/links.htm";
        QTest::newRow("absolute, any case") << "HTTP://Alpha.com/Links.htm" << "Alpha.com/Links.htm";
        QTest::newRow("root-relative") << "/about.htm" << "mysite.example/about.htm";
        QTest::newRow("parent folder") << "../up.htm" << "mysite.example/up.htm";
        QTest::newRow("no host mark: the user's own") << "partner.example/x.htm" << "mysite.example/partner.example/x.htm";
        QTest::newRow("no host mark, absolute") << "http://partner.example/x.htm" << "partner.example/x.htm";
        // A host with no path gains a slash, so it has the same shape as the other addresses.
        QTest::newRow("bare absolute host") << "http://partner.example" << "partner.example/";
        QTest::newRow("https is absolute like http") << "https://partner.example/a.html"
                                                     << "partner.example/a.html";
        QTest::newRow("host mark") << "www.beta.org/x.html" << "www.beta.org/x.html";
        QTest::newRow("slash runs") << "WWW.Beta.org//a///b.htm" << "WWW.Beta.org/a/b.htm";
        // Endings that lost their last character are completed. The extraction can cut a value
        // short, and these repairs put back what it lost.
        QTest::newRow(".ht repaired") << "www.beta.org/page.ht" << "www.beta.org/page.htm";
        QTest::newRow(".as repaired") << "www.beta.org/x.as" << "www.beta.org/x.asp";
        // The ending is replaced in lower case, not just lengthened: adding a letter to ".PH"
        // would give ".PHp".
        QTest::newRow(".PH repaired") << "www.beta.org/x.PH" << "www.beta.org/x.php";
        // The slash in front of the leftover goes with it, and none is added back, unlike for the
        // bare host above.
        QTest::newRow("/hre cut") << "www.beta.org/hre" << "www.beta.org";
        QTest::newRow("/http: cut") << "http://www.beta.org/http:" << "www.beta.org";
        // The host holds ".as" too, inside ".asx", and stays as it is: a repair applies to the end
        // of the address.
        QTest::newRow("only the end repaired") << "http://a.asx.com/page.ht" << "a.asx.com/page.htm";
        // The length is counted after the scheme is gone. "a/b.ht" has 6 characters and is left
        // alone, although the link as given has 13; "ab/b.ht" in the next row has 7 and is
        // repaired.
        QTest::newRow("6 characters: no repair") << "http://a/b.ht" << "a/b.ht";
        QTest::newRow("7 characters: repair") << "http://ab/b.ht" << "ab/b.htm";
    }
    void resolveSiteLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, resolved);
        // This comparison has to come first: the call rewrites `link`, and the next line checks
        // the rewritten value.
        QCOMPARE(ResolveSiteLink(link, kBase), resolved);
        QCOMPARE(link, resolved); // the caller's variable holds the same
    }

    void extractExternalLinks_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("links");

        QTest::newRow("quotes, no quotes, relative dropped")
            << "<p><a href=\"http://alpha.com/links.htm\">A</a> <a href='/about.htm'>About</a> "
               "<a href=www.beta.org/x.html>B</a></p>"
            << QStringList{"alpha.com/links.htm", "www.beta.org/x.html"};
        QTest::newRow("closing quote ends the line: one character repaired")
            << "<a href=\"www.beta.org/page.htm\"\r\n>Beta</a>" << QStringList{"www.beta.org/page.htm"};
        // Two characters are lost here: "links.html" shrinks to "links.ht", which is repaired to
        // "links.htm". The expected link therefore differs from the one on the page.
        QTest::newRow("no closing character: two lost, repaired")
            << "<a href=www.beta.org/links.html" << QStringList{"www.beta.org/links.htm"};
        QTest::newRow("upper-case HREF") << "<A HREF=\"HTTP://Alpha.com/Links.htm\">A</A>"
                                         << QStringList{"Alpha.com/Links.htm"};
        QTest::newRow("host without mark needs a scheme")
            << "<a href=\"partner.example/x.htm\">x</a><a href=\"http://partner.example/y.htm\">y</a>"
            << QStringList{"partner.example/y.htm"};
        // None of the six values is kept. The picture, fragment, radio and PDF addresses have a
        // scheme and a foreign host, so it is their content that drops them, not being relative.
        // ".JPG" shows that case makes no difference.
        QTest::newRow("skipped values")
            << "<a href=\"mailto:me@alpha.com\">m</a><a href=\"http://alpha.com/pic.JPG\">p</a>"
               "<a href=\"http://alpha.com/page.htm#top\">t</a><a href=\"javascript:go()\">j</a>"
               "<a href=\"http://www.radio.example/\">r</a><a href=\"http://alpha.com/a.pdf\">d</a>"
            << QStringList{};
        // A blank does not end an unquoted value, so the following attribute stays part of the
        // expected link.
        QTest::newRow("only a quote or > ends a value")
            << "<a href=www.beta.org/ target=_blank>B</a>" << QStringList{"www.beta.org/ target=_blank"};
        // The own site is recognised anywhere in the address: "shop-mysite.example/links.htm"
        // contains "mysite.example/" and is dropped although it is another host.
        QTest::newRow("the user's site inside an address")
            << "<a href=\"http://shop-mysite.example/links.htm\">s</a><a href=\"http://www.mysite.example/p.htm\">"
            << QStringList{};
        QTest::newRow("page order over CR LF, LF and CR lines")
            << "<a href=\"http://one.com/\">1</a>\n<a href=\"http://two.net/\">2</a>\r"
               "<a href='http://three.org/'>3</a>\r\n"
            << QStringList{"one.com/", "two.net/", "three.org/"};
        QTest::newRow("empty page") << "" << QStringList{};
    }
    void extractExternalLinks()
    {
        // The links come back as one comma-separated text, which SplitExtractedList() must turn
        // into the same list. The row with a blank inside a link shows that the split happens at
        // commas and not at blanks.
        QFETCH(QString, page);
        QFETCH(QStringList, links);
        QStringList statuses;
        const QString list =
            ExtractExternalLinks(page, kBase, {}, [&](const QString& text) { statuses << text; });
        QCOMPARE(list, links.join(QLatin1Char(',')));
        QCOMPARE(SplitExtractedList(list), links);
        // One status text is expected per kept link, with a running count, so a page without
        // external links must report nothing.
        QStringList expected;
        for (int i = 1; i <= links.size(); ++i)
            expected << QStringLiteral("Extracted %1 link(s)").arg(i);
        QCOMPARE(statuses, expected);
    }

    // A yield callback that answers false ends the extraction, and the links found up to then are
    // still returned. The count of calls fixes where the callback is asked: before a line and
    // after a found link.
    void extractionYieldsAndStops()
    {
        const QString page = QStringLiteral("<a href=\"http://one.com/\">1</a><a href=\"http://two.com/\">2</a>");
        int calls = 0;
        // Before the lines "<a ", the first link, after it, then before the second.
        QCOMPARE(ExtractExternalLinks(page, kBase, [&] { return ++calls <= 3; }), QStringLiteral("one.com/"));
        // The fourth call is the one that answered false, so the callback is not asked again after
        // it.
        QCOMPARE(calls, 4);

        calls = 0;
        QCOMPARE(ExtractExternalLinks(page, kBase, [&] { return ++calls > 0; }),
                 QStringLiteral("one.com/,two.com/"));
        QCOMPARE(calls, 3 + 2); // three lines ("<a " and one per link), then once per link found
    }

    // A temp.txt in the application folder holds a link of its own. The extraction must neither
    // read it, or stale.com would turn up in the result, nor write to it, which the byte
    // comparison at the end shows.
    void leftoverScratchFileIgnored()
    {
        QTemporaryDir folder;
        SetAppPathForTests(folder.path());
        const QByteArray stale = "\r\nhref=\"http://stale.com/\">\r\n";
        const QString scratch = folder.filePath(QStringLiteral("temp.txt"));
        QVERIFY(WriteFile(scratch, stale));

        QCOMPARE(ExtractExternalLinks(QStringLiteral("<a href=\"http://fresh.com/\">f</a>"), kBase),
                 QStringLiteral("fresh.com/"));
        QFile file(scratch);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stale);
        SetAppPathForTests(QString());
    }

    // ---- Advanced mode ------------------------------------------------------------

    void delimiterFor()
    {
        // For the choices 0 to 3 the index decides and the text beside it is ignored. With -1 the
        // typed text itself is the delimiter, even when it is empty.
        QCOMPARE(DelimiterFor(0, QStringLiteral("Vertical Bar Symbol")), QStringLiteral("|"));
        QCOMPARE(DelimiterFor(1, QString()), QStringLiteral("%"));
        QCOMPARE(DelimiterFor(2, QString()), QStringLiteral(","));
        QCOMPARE(DelimiterFor(3, QString()), QStringLiteral("!"));
        QCOMPARE(DelimiterFor(-1, QStringLiteral(";")), QStringLiteral(";"));
        QCOMPARE(DelimiterFor(-1, QString()), QString());
    }

    // The names are what remains after both steps: DomainListFromScript() turns the script's
    // output into a comma-separated list and SplitExtractedList() cuts it up.
    void domainList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("vertical bar") << "alpha.com|beta.org|gamma.net" << "|"
                                      << QStringList{"alpha.com", "beta.org", "gamma.net"};
        QTest::newRow("percent") << "alpha.com%beta.org" << "%" << QStringList{"alpha.com", "beta.org"};
        // The comma and the blank after it each separate, so there is an empty name between the
        // two. Empty names are kept here; AddSelectedCandidates() skips them later.
        QTest::newRow("comma and blank: an empty piece") << "alpha.com, beta.org" << ","
                                                         << QStringList{"alpha.com", "", "beta.org"};
        QTest::newRow("exclamation, trailing") << "alpha.com!beta.org!" << "!"
                                               << QStringList{"alpha.com", "beta.org", ""};
        QTest::newRow("blanks and commas separate too") << "alpha.com beta.org|gamma.net,delta.edu" << "|"
                                                        << QStringList{"alpha.com", "beta.org", "gamma.net",
                                                                       "delta.edu"};
        // The pair is removed and not turned into a separator, so names on lines of their own run
        // together.
        QTest::newRow("CR LF pairs removed first") << "alpha.com\r\nbeta.org" << "|"
                                                   << QStringList{"alpha.combeta.org"};
        QTest::newRow("a lone LF stays") << "alpha.com\nbeta.org|gamma.net" << "|"
                                         << QStringList{"alpha.com\nbeta.org", "gamma.net"};
        QTest::newRow("tags removed") << "<html><body>alpha.com|<b>beta.org</b></body></html>" << "|"
                                      << QStringList{"alpha.com", "beta.org"};
        // The sample names contain no "x" themselves, because a letter used as the delimiter would
        // split them too.
        QTest::newRow("typed delimiter, any case") << "alpha.orgxbeta.orgXgamma.org" << "x"
                                                   << QStringList{"alpha.org", "beta.org", "gamma.org"};
        QTest::newRow("longer typed delimiter") << "alpha.com;;beta.org" << ";;"
                                                << QStringList{"alpha.com", "beta.org"};
        // Without a delimiter a blank no longer separates: it is deleted and its neighbours join,
        // while a comma still splits the list.
        QTest::newRow("empty delimiter: blanks removed") << "alpha.com beta.org,gamma.net" << ""
                                                         << QStringList{"alpha.combeta.org", "gamma.net"};
        // Tag removal looks at the first "<" and the first ">". With the ">" in front there is no
        // tag to take, and the text stays whole.
        QTest::newRow("> before <: no tag") << "a.com>b.com<c.com" << "|" << QStringList{"a.com>b.com<c.com"};
        // Taking a tag takes its copies too. "<p>" and "</p>" go from the whole text, including
        // those behind the stray ">". After that the first ">" stands before the first "<", so
        // removal stops and "<i>" and "</i>" stay.
        QTest::newRow("copies of taken tags go after a stray >")
            << "<p>a.com</p> > <p>b.com</p><i>c.com</i>" << "|" << QStringList{"a.com", ">", "b.com<i>c.com</i>"};
        // A tag runs from the first "<" to the first ">", so "<a<b>" is one tag, and its second
        // copy goes with it.
        QTest::newRow("tag holding a <") << "<a<b>x.com<a<b>|y.com<c>" << "|" << QStringList{"x.com", "y.com"};
        QTest::newRow("unclosed tag stays") << "<b>x.com</b>|<y.com" << "|" << QStringList{"x.com", "<y.com"};
        // Empty output means no names at all, not one empty name.
        QTest::newRow("nothing fetched") << "" << "|" << QStringList{};
    }
    void domainList()
    {
        QFETCH(QString, output);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, names);
        QCOMPARE(SplitExtractedList(DomainListFromScript(output, delimiter)), names);
    }

    // Malformed tags too: the removal of one tag can join the text around it into
    // another one, or leave a copy of a later tag behind.
    void domainListTagsAsThePlainLoop()
    {
        const QString bar = QStringLiteral("|");
        // Taking "<br>" and its copy leaves "x<yz>w". The text around the second copy has now
        // formed the new tag "<yz>", which goes as well, leaving "xw".
        QCOMPARE(DomainListFromScript(QStringLiteral("<br>x<y<br>z>w"), bar), QStringLiteral("xw"));
        // Both copies of "<>" go in one step. What remains, "a<ab", has no ">" left, so its "<"
        // stays.
        QCOMPARE(DomainListFromScript(QStringLiteral("a<><ab<>"), bar), QStringLiteral("a<ab"));

        // Small alphabets make nested, broken and repeated tags frequent. The last one adds what
        // the other steps work on: the delimiter, a blank, a CR LF pair and a lone CR.
        const QList<QStringList> alphabets{
            {"<", ">", "a", "b"},
            {"<", ">", "a"},
            {"<", ">", "<a>", "a", "b", "<", ">"},
            {"<", ">", "<br>", "</", "x", "y", "|", " ", "\r\n", "\r", "B"},
        };
        // The fixed seed gives the same texts on each run, so a reported difference can be
        // reproduced.
        QRandomGenerator rng(23);
        for (const QStringList& alphabet : alphabets) {
            for (int round = 0; round < 30000; ++round) {
                // Every third text is built with 40 in place of 12, to mix longer inputs in with
                // the short ones.
                const QString text = RandomPieces(rng, alphabet, round % 3 ? 12 : 40);
                const QString fast = DomainListFromScript(text, bar);
                const QString plain = DomainListPlainly(text, bar);
                // Compared by hand so that the message can show the input along with both results.
                // QFAIL leaves the function, so the first difference ends the search.
                if (fast != plain)
                    QFAIL(qPrintable(QStringLiteral("%1 gives %2, the plain loop %3").arg(text, fast, plain)));
            }
        }
    }

    void splitTrimsBlanksOnly()
    {
        // Only blanks are trimmed, so the tab after "b.com" stays. The piece holding a single
        // blank becomes empty but keeps its place in the list.
        QCOMPARE(SplitExtractedList(QStringLiteral("  a.com , ,b.com\t")),
                 (QStringList{"a.com", "", "b.com\t"}));
        QCOMPARE(SplitExtractedList(QString()), QStringList{});
        // One comma separates two empty pieces, whereas the empty text above has no pieces.
        QCOMPARE(SplitExtractedList(QStringLiteral(",")), (QStringList{"", ""}));
    }

    void addSelectedCandidates()
    {
        ListItems candidates;
        candidates.setMultiSelect(true);
        // Rows count from 1. Row 2 is empty, row 3 holds one blank, and row 5 repeats row 1.
        for (const char* text : {"alpha.com", "", " ", "beta.org", "alpha.com", "gamma.net"})
            candidates.add(QLatin1String(text));
        ListItems List1;
        const int existing = AppendSiteEntry(List1, QStringLiteral("old.example"), QStringLiteral("4"));
        QCOMPARE(existing, 1);

        QCOMPARE(AddSelectedCandidates(candidates, List1), 0); // nothing selected
        QCOMPARE(List1.count(), 1);

        // Row 4, "beta.org", is left unselected on purpose, so it must not show up in List1.
        for (int row : {1, 2, 3, 5, 6})
            candidates.setSelected(row, true);
        // Five rows are selected and three are added: the empty one and the blank one are passed
        // over. The repeated "alpha.com" goes in a second time, so duplicates are not filtered.
        QCOMPARE(AddSelectedCandidates(candidates, List1), 3);
        QCOMPARE(List1.count(), 4);
        const QStringList websites{List1.text(2), List1.text(3), List1.text(4)};
        QCOMPARE(websites, (QStringList{"alpha.com", "alpha.com", "gamma.net"}));
        for (int row = 2; row <= 4; ++row) {
            // An added site gets the number "1" and nothing in its other columns, while the entry
            // that was there before was given its own "4".
            QCOMPARE(List1.subItem(row, 1), QStringLiteral("1"));
            for (int column = 2; column <= 4; ++column)
                QVERIFY(List1.subItem(row, column).isEmpty());
        }
        QVERIFY(candidates.selected(1) && candidates.selected(6)); // the selection stays
        QCOMPARE(candidates.count(), 6);
    }

    // ---- Result posting -----------------------------------------------------------

    void postingUrl_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("domain2");
        QTest::addColumn<QString>("url");

        const QString tmpl = QStringLiteral("http://script.example/post.asp?site=$domain&page=$domain2&ok=$status");
        // Values are percent-encoded as they go in, so the "/" of the page address arrives as %2F.
        // The template's own characters are left alone.
        QTest::newRow("all three") << tmpl << "partner.example" << "True" << "partner.example/links.htm"
                                   << "http://script.example/post.asp?site=partner.example&page=partner.example%2F"
                                      "links.htm&ok=True";
        QTest::newRow("any case") << "x.example/p?a=$DOMAIN&b=$Domain2&c=$sTaTuS" << "s.example" << "False"
                                  << "s.example/l" << "x.example/p?a=s.example&b=s.example%2Fl&c=False";
        QTest::newRow("every occurrence") << "x.example/?a=$domain&b=$domain" << "s.example" << "True" << ""
                                          << "x.example/?a=s.example&b=s.example";
        // The values contain variable names themselves. They must come out as encoded text, with
        // "$" as %24, so the inserted text may not be searched a second time.
        QTest::newRow("values are not searched again")
            << tmpl << "a$status.example" << "True" << "b$domain2/$domain"
            << "http://script.example/post.asp?site=a%24status.example&page=b%24domain2%2F%24domain&ok=True";
        // The longer name has to be tried first. "$domain22" is "$domain2" followed by a 2 and
        // gives "two2"; if "$domain" matched first it would give "one22".
        QTest::newRow("$domain2 has its own value, a following 2 stays")
            << "x/?a=$domain22&b=$domain" << "one" << "True" << "two" << "x/?a=two2&b=one";
        QTest::newRow("query characters encoded")
            << "x/?a=$domain" << "a b&c=d#e+f%g?h" << "True" << "" << "x/?a=a%20b%26c%3Dd%23e%2Bf%25g%3Fh";
        QTest::newRow("scheme in a value encoded") << "x/?a=$domain" << "http://s.example" << "True" << ""
                                                   << "x/?a=http%3A%2F%2Fs.example";
        // Other characters are encoded byte by byte in UTF-8: é is the two bytes C3 A9 and € the
        // three bytes E2 82 AC.
        QTest::newRow("unreserved kept, UTF-8 bytes")
            << "x/?a=$domain" << QString::fromUtf8("A-z_0.9~\u00e9\u20ac") << "True" << ""
            << "x/?a=A-z_0.9~%C3%A9%E2%82%AC";
        QTest::newRow("Cyrillic and CJK")
            << "x/?a=$domain&b=$domain2" << QString::fromUtf8("пример.example") << "True"
            << QString::fromUtf8("例子.example/链接.htm")
            << "x/?a=%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.example&b=%E4%BE%8B%E5%AD%90.example%2F%E9%93%BE%E6%8E%A5.htm";
        // A template without variables comes back as it is.
        QTest::newRow("no variables") << "http://" << "s" << "True" << "s/l" << "http://";
        QTest::newRow("a lone $") << "x/?a=$&b=$stat" << "s" << "True" << "" << "x/?a=$&b=$stat";
    }
    void postingUrl()
    {
        QFETCH(QString, tmpl);
        QFETCH(QString, domain);
        QFETCH(QString, status);
        QFETCH(QString, domain2);
        QFETCH(QString, url);
        QCOMPARE(BuildPostingUrl(tmpl, domain, status, domain2), url);
    }

    void postingStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("value"); // empty: not posted
        // Direct and redirect links count as found, while a domain link is posted as "False" just
        // like a result where none was found.
        QTest::newRow("direct") << "Direct Link" << "True";
        QTest::newRow("redirect") << "Redirect Link" << "True";
        QTest::newRow("domain") << "Domain Link" << "False";
        QTest::newRow("none found") << "None Found" << "False";
        // The note in brackets does not matter: the status is recognised by how it begins.
        QTest::newRow("none found with a note") << "None Found (2 of 3 expected)" << "False";
        QTest::newRow("missing") << "Missing " << "";
        QTest::newRow("missing, any case") << "MISSING link" << "";
    }
    void postingStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, value);
        // "Not posted" is a missing value in the function's result; it is compared here as the
        // empty text of the table.
        QCOMPARE(PostingStatusValue(status).value_or(QString()), value);
    }

    void postingRequestsForResultList()
    {
        ListItems List3;
        AddResultColumns(List3);
        AddResult(List3, "a.example", "Direct Link", "a.example/links.htm");
        AddResult(List3, "b.example", "Missing ", "b.example");
        AddResult(List3, "c.example", "Redirect Link", "c.example/r.htm");
        AddResult(List3, "d.example", "Domain Link", "d.example/x.htm");
        AddResult(List3, "e.example", "None Found (1 of 2 expected)", "e.example");

        const QString tmpl = QStringLiteral("s.example/p.php?d=$domain&u=$domain2&s=$status");
        const QList<PostingRequest> requests = PostingRequests(List3, tmpl);
        QList<int> rows;
        QStringList urls;
        for (const PostingRequest& r : requests) {
            rows << r.row;
            urls << r.url;
            QCOMPARE(r.site, List3.text(r.row));
        }
        // The missing site in row 2 gets no request, and the others keep their row in the list:
        // the second request belongs to row 3, not 2.
        QCOMPARE(rows, (QList<int>{1, 3, 4, 5}));
        QCOMPARE(urls, (QStringList{"s.example/p.php?d=a.example&u=a.example%2Flinks.htm&s=True",
                                    "s.example/p.php?d=c.example&u=c.example%2Fr.htm&s=True",
                                    "s.example/p.php?d=d.example&u=d.example%2Fx.htm&s=False",
                                    "s.example/p.php?d=e.example&u=e.example&s=False"}));
        QVERIFY(!PostingRequestForRow(List3, 2, tmpl));
        // Rows 0 and 6 lie just outside the five rows of the list and give no request.
        QVERIFY(!PostingRequestForRow(List3, 0, tmpl));
        QVERIFY(!PostingRequestForRow(List3, 6, tmpl));
    }

    void postingColumnsFoundByCaption()
    {
        // The columns in another order: the captions decide.
        ListItems List3;
        for (const char* caption : {"Site", "URL", "Status"})
            List3.addColumn(QLatin1String(caption));
        const int row = List3.add(QStringLiteral("a.example"));
        List3.setSubItem(row, 1, QStringLiteral("a.example/l.htm"));
        List3.setSubItem(row, 2, QStringLiteral("Direct Link"));
        // The bars belong to the template and stay as they are, which keeps the three inserted
        // values apart in the result.
        const std::optional<PostingRequest> r = PostingRequestForRow(List3, row, QStringLiteral("$domain|$domain2|$status"));
        QVERIFY(r);
        QCOMPARE(r->url, QStringLiteral("a.example|a.example%2Fl.htm|True"));
    }

    void postingLogEntry()
    {
        ScriptAnswer saved;
        saved.ok = true;
        saved.httpStatus = 200;
        saved.body = QStringLiteral("saved");
        QCOMPARE(PostingLogEntry(QStringLiteral("http://s/p"), saved),
                 QStringLiteral("\r\nURL: http://s/p\r\n\r\nReturned: saved\r\n"));
        // An answer without a body leaves out the "Returned" part altogether.
        ScriptAnswer empty;
        empty.ok = true;
        empty.httpStatus = 200;
        QCOMPARE(PostingLogEntry(QStringLiteral("http://s/p"), empty), QStringLiteral("\r\nURL: http://s/p\r\n"));
        // `ok` is not set here, and the entry then reports the error in place of a body.
        ScriptAnswer failed;
        failed.error = QStringLiteral("Connection refused");
        QCOMPARE(PostingLogEntry(QStringLiteral("http://s/p"), failed),
                 QStringLiteral("\r\nURL: http://s/p\r\n\r\nFailed: Connection refused\r\n"));
        ScriptAnswer longest;
        longest.ok = true;
        // A body of exactly the limit is logged whole; the next case, two characters longer, is
        // cut back to the limit and says how many were left out.
        longest.body = QString(kMaxLoggedAnswer, QLatin1Char('x'));
        QCOMPARE(PostingLogEntry(QStringLiteral("u"), longest), "\r\nURL: u\r\n\r\nReturned: " + longest.body + "\r\n");
        ScriptAnswer tooLong = longest;
        tooLong.body = longest.body + QStringLiteral("yz");
        QCOMPARE(PostingLogEntry(QStringLiteral("u"), tooLong),
                 "\r\nURL: u\r\n\r\nReturned: " + longest.body + " [2 more characters not shown]\r\n");
    }

    void helpTexts()
    {
        const QStringList variables = UrlVariablesText().split(QStringLiteral("\r\n"));
        QCOMPARE(variables.size(), 7); // six lines, each ended by CR LF
        QVERIFY(variables[0].startsWith(QStringLiteral("Where ever you place the following variables")));
        QCOMPARE(variables[1], QString());
        QCOMPARE(variables[2], QStringLiteral("$domain - Inserts the Domain/URL from your Remote Site List"));
        QCOMPARE(variables[4],
                 QStringLiteral("$domain2 - Inserts the Domain/URL of the page a reciprocal link was found on"));
        QCOMPARE(variables[5], QString());

        const QString S = QLatin1String(kSampleSite);
        for (const QString& untouched : {QString(), QStringLiteral("http://")}) {
            const QStringList lines = UrlExampleText(untouched).split(QStringLiteral("\r\n"));
            QCOMPARE(lines.size(), 13);
            QCOMPARE(lines[4], QStringLiteral("Linking Site: ") + S);
            QCOMPARE(lines[6], QStringLiteral("Actual Link URL: ") + S + QStringLiteral("/links.htm"));
            QVERIFY(lines[8].endsWith(QStringLiteral("/getlinks.asp?myURL=$domain&&myStatus=$status&&myLinkPage=$domain2")));
            QCOMPARE(lines[9], QStringLiteral("would become"));
            QCOMPARE(lines[10], lines[8].left(lines[8].indexOf(QLatin1Char('?'))) + QStringLiteral("?myURL=") + S
                                    + QStringLiteral("&&myStatus=True&&myLinkPage=") + S + QStringLiteral("/links.htm"));
            QCOMPARE(lines.last(),
                     QStringLiteral("Enter a test URL and click this button again to see it's variables replaced."));
        }

        const QString tmpl = QStringLiteral("my.example/in.php?u=$DOMAIN2&s=$status");
        const QStringList lines = UrlExampleText(tmpl).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.mid(12), (QStringList{"If the same site existed in your results list, the URL you entered", "",
                                             tmpl, "would become",
                                             "my.example/in.php?u=" + S + "%2Flinks.htm&s=True", "",
                                             "After replacing all variables in your URL."}));
    }

    // ---- Site import --------------------------------------------------------------

    void importText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("websites");
        QTest::addColumn<QStringList>("numbers");

        // The empty line and the line holding one blank are skipped. The address is trimmed, the
        // number is the text between the first and the second "|", and a line without a "|" gets
        // "1".
        QTest::newRow("blank lines, | and a second |")
            << "a.example\r\n\r\n \r\nb.example|3\r\n  c.example  |x|y\r\n"
            << QStringList{"a.example", "b.example", "c.example"} << QStringList{"1", "3", "x"};
        // Only an empty line or exactly one blank is skipped. Two blanks make an entry whose
        // address is empty after trimming.
        QTest::newRow("two blanks: an empty address") << "  \r\n" << QStringList{""} << QStringList{"1"};
        // A "|" with nothing after it gives an empty number: the default "1" is for lines that
        // have no "|".
        QTest::newRow("| first, | last") << "|5\r\nd.example|\r\n" << QStringList{"", "d.example"}
                                         << QStringList{"5", ""};
        QTest::newRow("scheme kept") << "http://e.example/links.htm\r\nhttps://f.example|2"
                                     << QStringList{"http://e.example/links.htm", "https://f.example"}
                                     << QStringList{"1", "2"};
        // Unlike the address, the number is not trimmed.
        QTest::newRow("count kept as typed") << "g.example| 7 " << QStringList{"g.example"} << QStringList{" 7 "};
        QTest::newRow("LF and CR endings leave nothing behind")
            << "h.example|2\ni.example\rj.example|4\r\n" << QStringList{"h.example", "i.example", "j.example"}
            << QStringList{"2", "1", "4"};
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    }
    void importText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, websites);
        QFETCH(QStringList, numbers);
        QStringList gotSites, gotNumbers;
        for (const ImportedSite& site : ParseImportText(text)) {
            gotSites << site.website;
            gotNumbers << site.number;
        }
        QCOMPARE(gotSites, websites);
        QCOMPARE(gotNumbers, numbers);
    }

    void importFile()
    {
        QTemporaryDir dir;
        const QString ansi = dir.filePath(QStringLiteral("ansi.txt"));
        const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
        const QString empty = dir.filePath(QStringLiteral("empty.txt"));
        QVERIFY(WriteFile(ansi, "caf\xe9.example|2\r\n"));
        // The literal is in two parts because "c", "a" and "f" are hex digits: written together,
        // the escape \xbf would go on and swallow them.
        QVERIFY(WriteFile(utf8, "\xef\xbb\xbf" "caf\xc3\xa9.example\r\n"));
        QVERIFY(WriteFile(empty, QByteArray()));

        ImportFile file = ReadSiteImportFile(ansi);
        QVERIFY(file.ok);
        QCOMPARE(file.sites.size(), 1);
        QCOMPARE(file.sites[0].website, QString::fromUtf8("caf\u00e9.example"));
        QCOMPARE(file.sites[0].number, QStringLiteral("2"));

        file = ReadSiteImportFile(utf8);
        QVERIFY(file.ok);
        QCOMPARE(file.sites.size(), 1);
        QCOMPARE(file.sites[0].website, QString::fromUtf8("caf\u00e9.example"));

        // An empty file is read successfully and has no sites, which is different from the
        // failures below.
        file = ReadSiteImportFile(empty);
        QVERIFY(file.ok);
        QVERIFY(file.sites.isEmpty());

        file = ReadSiteImportFile(dir.filePath(QStringLiteral("missing.txt")));
        QVERIFY(!file.ok);
        QVERIFY(!file.error.isEmpty());
        file = ReadSiteImportFile(dir.path()); // a folder is no file
        QVERIFY(!file.ok);
    }

    void importStopsAtTheSiteBound()
    {
        // Starts as true, so that the check after the first call proves the function sets it to
        // false.
        bool more = true;
        QCOMPARE(ParseImportText(QStringLiteral("a\r\nb\r\n\r\n \r\n"), 2, &more).size(), 2);
        QVERIFY(!more); // only skipped lines after the last site
        // The empty line does not count towards the bound of 2: "a" and "b" are taken, and "c" and
        // "d" are left, so `more` must be true.
        const QList<ImportedSite> sites = ParseImportText(QStringLiteral("a\r\n\r\nb|2\nc\rd"), 2, &more);
        QCOMPARE(sites.size(), 2);
        QCOMPARE(sites[1].website, QStringLiteral("b"));
        QVERIFY(more);
    }

    // A file longer than the byte bound: whole lines only, and the cut is reported.
    void importStopsAtTheByteBound_data()
    {
        QTest::addColumn<qint64>("lineBytes"); // line break included
        QTest::addColumn<qint64>("fileBytes");
        QTest::addColumn<bool>("cut");
        const qint64 mb = qint64(1) << 20;
        QTest::newRow("exactly the bound") << mb << kMaxImportBytes << false;
        // The extra byte begins a new line that can't be read whole, so it must not appear as a
        // site.
        QTest::newRow("a byte more") << mb << kMaxImportBytes + 1 << true;
        QTest::newRow("the bound inside a line") << mb + 7 << kMaxImportBytes + mb << true;
    }
    void importStopsAtTheByteBound()
    {
        QFETCH(qint64, lineBytes);
        QFETCH(qint64, fileBytes);
        QFETCH(bool, cut);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        {
            // The block closes the file, so that its buffered bytes are on disk before it is read
            // back.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray line = QByteArray(lineBytes - 2, 'x') + "\r\n";
            // The last write is shortened to what is still missing, so the file has exactly
            // `fileBytes` bytes, even if that ends it inside a line.
            for (qint64 done = 0; done < fileBytes; done += line.size())
                QVERIFY(file.write(line.left(fileBytes - done)) > 0);
        }
        const ImportFile file = ReadSiteImportFile(path);
        QVERIFY(file.ok);
        QCOMPARE(file.cut, cut);
        // The number of whole lines within the bound. Integer division leaves out a line the bound
        // cuts through.
        const qint64 whole = std::min(fileBytes, kMaxImportBytes) / lineBytes;
        // An unfinished last line is a site of its own when the file was read to its end, but is
        // dropped when the file was cut.
        const bool rest = !cut && fileBytes % lineBytes != 0;
        QCOMPARE(file.sites.size(), whole + (rest ? 1 : 0));
        for (const ImportedSite& site : file.sites)
            QCOMPARE(site.website.size(), lineBytes - 2);
    }

    // A site list saved as "Unicode" (UTF-16 with its byte order mark) or as UTF-8 with
    // one reads as the text it holds; a file without a mark as before.
    void importByByteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QString::fromUtf8("caf\u00e9.example|2\r\nb\u00fccher.example\r\n");
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // Writes each UTF-16 unit in both byte orders: é, U+00E9, becomes E9 00 for the
        // little-endian file and 00 E9 for the big-endian one.
        for (const QChar c : text) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("UTF-16LE") << le;
        QTest::newRow("UTF-16BE") << be;
        QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + text.toUtf8();
        QTest::newRow("UTF-8") << text.toUtf8();
        // One byte per letter and no mark. The literal is split because the "c" of "cher" would be
        // read as part of the hex escape.
        QTest::newRow("code page") << QByteArray("caf\xE9.example|2\r\nb\xFC" "cher.example\r\n");
    }
    void importByByteOrderMark()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sites.txt"));
        QVERIFY(WriteFile(path, bytes));
        const ImportFile file = ReadSiteImportFile(path);
        QVERIFY(file.ok);
        QStringList sites, numbers;
        for (const ImportedSite& site : file.sites)
            sites << site.website, numbers << site.number;
        QCOMPARE(sites, (QStringList{QString::fromUtf8("caf\u00e9.example"), QString::fromUtf8("b\u00fccher.example")}));
        QCOMPARE(numbers, (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
        QCOMPARE(ParseSiteImportBytes(bytes).size(), 2);
    }

    // Only a UTF-16 file has half units to drop: a code-page or UTF-8 file of any length,
    // with or without a break at its end, gives every name whole.
    void importKeepsEveryByteOfNarrowFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("sites");
        const QString e = QStringLiteral("e.example");
        const QString books = QString::fromUtf8("b\u00fccher.example");
        const QString cafe = QString::fromUtf8("caf\u00e9"), cafee = QString::fromUtf8("cafe\u00e9");
        auto utf8 = [](const QString& text) { return text.toUtf8(); };
        // The rows cover odd and even lengths, with and without a closing break. This one has 10 +
        // 2 + 9 = 21 bytes, so taking a last odd byte away, as for UTF-16, would turn "e.example"
        // into "e.exampl".
        QTest::newRow("code page, odd, no break") << QByteArray("ab.example\r\ne.example")
                                                  << QStringList{"ab.example", e};
        QTest::newRow("code page, even, no break") << QByteArray("a.example\r\ne.example")
                                                   << QStringList{"a.example", e};
        QTest::newRow("code page, even, break") << QByteArray("a.example\r\ne.example\r\n")
                                                << QStringList{"a.example", e};
        QTest::newRow("code page, odd, break") << QByteArray("ab.example\r\ne.example\r\n")
                                               << QStringList{"ab.example", e};
        QTest::newRow("code page letter last, odd") << QByteArray("a.example\r\ncaf\xE9")
                                                    << QStringList{"a.example", cafe};
        QTest::newRow("code page letter last, even") << QByteArray("a.example\r\ncafe\xE9")
                                                     << QStringList{"a.example", cafee};
        QTest::newRow("UTF-8, even, no break") << utf8(books + "\r\ne.example") << QStringList{books, e};
        QTest::newRow("UTF-8, odd, no break") << utf8(books + "\r\nee.example") << QStringList{books, "ee.example"};
        QTest::newRow("UTF-8, even, break") << utf8(books + "\r\ne.example\r\n") << QStringList{books, e};
        // é takes two bytes at the very end: 15 + 2 + 5 = 22 bytes. Losing one of them would leave
        // half a letter.
        QTest::newRow("UTF-8, two-byte letter last, even") << utf8(books + "\r\n" + cafe) << QStringList{books, cafe};
        QTest::newRow("UTF-8, two-byte letter last, odd") << utf8(books + "\r\n" + cafee) << QStringList{books, cafee};
        QTest::newRow("UTF-8 with its mark, two-byte letter last")
            << "\xEF\xBB\xBF" + utf8(cafe + "|2\r\nd\u00e9") << QStringList{cafe, QString::fromUtf8("d\u00e9")};
        // The length is given because a QByteArray made from a plain literal ends at its first
        // NUL. The NUL is an ordinary character of the name and does not end it.
        QTest::newRow("NUL in a name") << QByteArray("a.ex\0ample\r\ne.example", 21)
                                       << QStringList{QString::fromUtf16(u"a.ex\0ample", 10), e};
        QTest::newRow("one letter") << QByteArray("x") << QStringList{"x"};
    }
    void importKeepsEveryByteOfNarrowFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, sites);
        bool ok = false;
        QCOMPARE(ImportedNames(bytes, &ok), sites);
        QVERIFY(ok);
    }

    // A UTF-16 file cut short or holding lone surrogates gives no half character: an
    // odd last byte and a high surrogate at the very end go, a lone surrogate anywhere
    // else becomes U+FFFD.
    void importMendsUtf16Endings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cutBytes");
        QTest::addColumn<QStringList>("sites");
        const QString two = QStringLiteral("a.example\r\nb.example");
        const QString fffd(QChar::ReplacementCharacter);
        QTest::newRow("whole") << two << 0 << QStringList{"a.example", "b.example"};
        // Removing a byte breaks the LF in half. The odd byte is dropped, the CR before it still
        // ends the line, and both names stay whole.
        QTest::newRow("odd byte after a break") << two + "\r\n" << 1 << QStringList{"a.example", "b.example"};
        // Here the cut goes through the final "e", so the whole letter is lost and not replaced.
        QTest::newRow("last character cut") << two << 1 << QStringList{"a.example", "b.exampl"};
        // U+1F600 is the pair D83D DE00. Cutting two bytes leaves D83D as the last unit, which is
        // dropped without a U+FFFD in its place.
        QTest::newRow("pair cut after its high half") << two + QString::fromUtf16(u"\U0001F600") << 2
                                                      << QStringList{"a.example", "b.example"};
        QTest::newRow("pair whole") << two + QString::fromUtf16(u"\U0001F600") << 0
                                    << QStringList{"a.example", "b.example" + QString::fromUtf16(u"\U0001F600")};
        QTest::newRow("lone low") << QString::fromUtf16(u"a\xDC00" u"b.example") << 0
                                  << QStringList{"a" + fffd + "b.example"};
        QTest::newRow("lone high inside") << QString::fromUtf16(u"a\xD800" u"b.example\r\nc") << 0
                                          << QStringList{"a" + fffd + "b.example", "c"};
        // D800 is followed by another high surrogate, so it stands alone and is replaced; D83D
        // still pairs with DE00, and the character survives.
        QTest::newRow("two highs, then a low") << QString::fromUtf16(u"x\xD800\xD83D\xDE00" u"y") << 0
                                               << QStringList{"x" + fffd + QString::fromUtf16(u"\U0001F600") + "y"};
    }
    void importMendsUtf16Endings()
    {
        QFETCH(QString, text);
        QFETCH(int, cutBytes);
        QFETCH(QStringList, sites);
        // The same text is written in both byte orders, so the cut hits the low byte of the last
        // unit in one file and the high byte in the other.
        for (const bool bigEndian : {false, true}) {
            QByteArray bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
            for (const QChar c : text) {
                const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
                bytes += bigEndian ? high : low;
                bytes += bigEndian ? low : high;
            }
            bytes.chop(cutBytes);
            bool ok = false;
            QCOMPARE(ImportedNames(bytes, &ok), sites);
            QVERIFY(ok);
        }
    }

    // A UTF-16 file longer than the bound is cut at its last whole line too.
    void importCutsUtf16AtALine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long16.txt"));
        // A line is 499 + 2 = 501 units, or 1002 bytes. U+0101 is the byte 01 twice, so a search
        // for break bytes finds none inside a name, in either byte order.
        const QString line = QString(499, QChar(0x0101)) + QStringLiteral("\r\n"); // 0x0101: no byte of a break
        QByteArray block;
        // utf16() gives the units in the machine's own byte order, so the FF FE mark written below
        // fits on a little-endian machine.
        for (int i = 0; i < 1024; ++i)
            block.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("\xFF\xFE") == 2);
            // Blocks are written until more than the bound is in the file, so the reader has to
            // cut it.
            for (qint64 done = 0; done <= kMaxImportBytes; done += block.size())
                QVERIFY(file.write(block) == block.size());
        }
        const ImportFile file = ReadSiteImportFile(path);
        QVERIFY(file.ok);
        QVERIFY(file.cut);
        // The two bytes of the mark count towards the bound, so they come off before dividing by
        // the 1002 bytes of a line. The remainder is the line the bound cuts through.
        QCOMPARE(file.sites.size(), (kMaxImportBytes - 2) / 1002);
        for (const ImportedSite& site : file.sites)
            QCOMPARE(site.website, QString(499, QChar(0x0101)));
    }

    // Only a regular file is imported: a pipe or a device is refused at once.
    void importRefusesPipesAndDevices()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("sites.txt"));
        // Nobody writes to this pipe, so opening it for plain reading would wait for a writer and
        // hang the test. The reader has to find out what kind of file it is first.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        ImportFile file = ReadSiteImportFile(pipe);
        QVERIFY(!file.ok);
        QVERIFY2(file.error.contains(QLatin1String("pipe")), qPrintable(file.error));
        // /dev/zero would deliver bytes without end, so it has to be refused by its kind and not
        // by reaching a size.
        file = ReadSiteImportFile(QStringLiteral("/dev/zero"));
        QVERIFY(!file.ok);
        QVERIFY2(file.error.contains(QLatin1String("device")), qPrintable(file.error));
        QVERIFY(file.sites.isEmpty());
    }

    void importFolder()
    {
        QTemporaryDir folder;
        SetAppPathForTests(folder.path());
        QCOMPARE(SiteImportFolder(), folder.path() + QStringLiteral("/Project Files"));
        SetAppPathForTests(QString());
    }

    // ---- Script request -----------------------------------------------------------

    void scriptAnswers_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("httpStatus");

        QTest::newRow("answer") << QByteArray("HTTP/1.1 200 OK") << QByteArray("saved a.example") << false << 200;
        QTest::newRow("empty answer") << QByteArray("HTTP/1.1 200 OK") << QByteArray() << false << 200;
        QTest::newRow("long answer") << QByteArray("HTTP/1.1 200 OK") << QByteArray(3000, 'z') << false << 200;
        // An error status counts as failed, yet the status and the body are still handed over,
        // together with an error text.
        QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Internal Server Error") << QByteArray("oops")
                                      << true << 500;
    }
    void scriptAnswers()
    {
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, body);
        QFETCH(bool, failed);
        QFETCH(int, httpStatus);
        server.setPage(QStringLiteral("script.example"), QStringLiteral("/p.php?d=a%26b"), body, statusLine);

        QString address = QStringLiteral("script.example/p.php?d=a%26b");
        const ScriptAnswer answer = RequestScript(address);
        QCOMPARE(address, QStringLiteral("http://script.example/p.php?d=a%26b"));
        QCOMPARE(!answer.ok, failed);
        QCOMPARE(answer.httpStatus, httpStatus);
        QCOMPARE(answer.body, QString::fromLatin1(body));
        QCOMPARE(answer.error.isEmpty(), !failed);
        // The %26 must reach the server still encoded. Decoded, it would be a "&" and split the
        // value of d in two.
        QCOMPARE(server.requestLines(), QStringList{QStringLiteral("GET /p.php?d=a%26b HTTP/1.1")});
    }

    // Cyrillic and CJK values reach the script whole, and a script on an international
    // host is asked for by the host's IDNA form.
    void postingInternationalValues()
    {
        ListItems List3;
        AddResultColumns(List3);
        AddResult(List3, QString::fromUtf8("пример.example"), "Direct Link", QString::fromUtf8("例子.example/链接.htm"));
        const std::optional<PostingRequest> r =
            PostingRequestForRow(List3, 1, QString::fromUtf8("скрипт.example/p.php?d=$domain&u=$domain2&s=$status"));
        QVERIFY(r);
        const QByteArray target = "/p.php?d=%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.example"
                                  "&u=%E4%BE%8B%E5%AD%90.example%2F%E9%93%BE%E6%8E%A5.htm&s=True";
        // The page is registered under the IDNA form of the Cyrillic host in the template, so it
        // is served only if the request asks for that form.
        server.setPage(QStringLiteral("xn--h1adqcdk.example"), QString::fromLatin1(target), "saved");
        QString address = r->url;
        const ScriptAnswer answer = RequestScript(address);
        QCOMPARE(answer.body, QStringLiteral("saved"));
        QVERIFY(answer.ok);
        // The caller's address keeps the host as the user typed it; the IDNA form is used for the
        // request alone.
        QCOMPARE(address, QString::fromUtf8("http://скрипт.example") + QString::fromLatin1(target));
        QCOMPARE(server.requestLines(), QStringList{"GET " + QString::fromLatin1(target) + " HTTP/1.1"});
        // The line breaks on both sides make this match the complete header line and not just a
        // part of one.
        QVERIFY(server.requests().value(0).contains("\r\nHost: xn--h1adqcdk.example\r\n"));
    }

    void scriptRefusedConnectionFails()
    {
        const quint16 closed = ClosedPort();
        QVERIFY(closed != 0);
        // Sends the request to a port where nothing listens. init() points requests back at the
        // fixture before the next test.
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), closed);
        QString address = QStringLiteral("http://script.example/p.php");
        const ScriptAnswer answer = RequestScript(address);
        QVERIFY(!answer.ok);
        // No answer came, so there is no status to report: 0 together with an error text sets this
        // apart from a server's error page.
        QCOMPARE(answer.httpStatus, 0);
        QVERIFY(!answer.error.isEmpty());
        QVERIFY(answer.body.isEmpty());
        QCOMPARE(address, QStringLiteral("http://script.example/p.php"));
    }

    void scriptSchemeKept()
    {
        // A secure address is not given "http://" (nothing listens, so the request
        // itself fails at once).
        const quint16 closed = ClosedPort();
        QVERIFY(closed != 0);
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), closed);
        QString address = QStringLiteral("https://script.example/p.php");
        const ScriptAnswer answer = RequestScript(address);
        QCOMPARE(address, QStringLiteral("https://script.example/p.php"));
        QVERIFY(!answer.ok);
    }

    void scriptYieldCanStop()
    {
        server.setPage(QStringLiteral("script.example"), QStringLiteral("/slow.php"), QByteArray(2000, 'q'));
        // The 2000 bytes go out in 20 pieces, 25 ms apart, so the answer takes about half a second
        // and the request has time to call back while it is still arriving.
        HttpFixture::Behaviour pieces;
        pieces.chunkSize = 100;
        pieces.trickleMs = 25;
        server.setBehaviour(QStringLiteral("script.example"), QStringLiteral("/slow.php"), pieces);

        int yields = 0;
        QString address = QStringLiteral("script.example/slow.php");
        // The second call answers false. The request must end there, fail, not call again and hold
        // less than the whole body.
        ScriptAnswer answer = RequestScript(address, [&] { return ++yields < 2; });
        QVERIFY(!answer.ok);
        QCOMPARE(yields, 2);
        QVERIFY(answer.body.size() < 2000);

        yields = 0;
        // The same page without a stop arrives complete. How many calls that takes depends on
        // timing, so only a minimum of one is checked.
        answer = RequestScript(address, [&] { ++yields; return true; });
        QVERIFY(answer.ok);
        QCOMPARE(answer.body.size(), 2000);
        QVERIFY(yields >= 1);
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestAutomation)
#include "test_automation.moc"
