// The List Builder's run without its window: result page addresses and search terms,
// the domains a result page yields, the scratch file, and when a run ends.

#include <QtTest>

#include "app/test_hooks.h"
#include "maildb/list_builder.h"
#include "base/list_items.h"
#include "base/statistics.h"
#include "support/email_db.h"
#include "support/result_pages.h"
#include "support/files.h"

namespace {

// A run with the page queue and statistics it works on.
struct RunRig {
    // Members are built in the order they are declared and run takes both objects in its
    // initializer, so queue and stats must stay above it.
    ListItems queue;
    ScanStatistics stats;
    ListBuilderRun run{queue, stats};

    // Takes a whole page, as the window does after it has loaded.
    bool take(const QByteArray& html)
    {
        // The callback answers true after every line, so ExtractPage reads the page to its end and
        // returns true; afterEveryLine() covers a callback that answers false.
        return run.ExtractPage(QString::fromUtf8(html), [] { return true; });
    }
};

} // namespace

// Qt Test calls initTestCase() once and init() before every test function and every data row. The
// tests share the program folder, the scratch file path and the database, so init() has to bring
// these back to empty; everything else lives in a RunRig local to the test.
class TestListBuilder : public QObject {
    Q_OBJECT
    QTemporaryDir programFolder;

private slots:
    void initTestCase()
    {
        // A temporary folder that could not be made would give no usable path. Failing here makes
        // Qt Test skip all the test functions.
        QVERIFY(programFolder.isValid());
        SetAppPathForTests(programFolder.path());
    }
    void init()
    {
        // QFile::remove() does not delete a folder and removeRecursively() does not delete a plain
        // file, so both are called. Their results are ignored because in most cases there is
        // nothing to delete.
        QDir(ListBuilderRun::ScratchFile()).removeRecursively(); // a folder left by a test
        QFile::remove(ListBuilderRun::ScratchFile());
        // Websites() reads from the database, so it has to start empty for the exact list
        // comparisons in the tests to hold.
        MakeDatabase({});
    }

    // ---- Reading a result line ----------------------------------------------------

    void domainFromLine_data()
    {
        // One result line, the domains known before it, and the domain expected back. An empty
        // domain means that the line is refused.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QString>("domain");
        QTest::newRow("www dropped") << "http://www.example.com/a/b.html\">Example</a>" << QStringList{} << "example.com";
        QTest::newRow("bare domain kept") << "http://example.org\">x</a>" << QStringList{} << "example.org";
        // The blank inside the host and the apostrophe after it both disappear: "ex ample.net'"
        // gives example.net.
        QTest::newRow("quotes and blanks removed") << "http://www.ex ample.net'/\">" << QStringList{} << "example.net";
        QTest::newRow("cut at >") << "http://www.shop.com>Shop" << QStringList{} << "shop.com";
        // The ending is accepted as COM or Com and comes back in the case it had, but cOm is
        // refused, so this is not a plain comparison that ignores case.
        QTest::newRow("upper COM") << "http://www.BIG.COM/" << QStringList{} << "BIG.COM";
        QTest::newRow("capital Com") << "http://www.big.Com/" << QStringList{} << "big.Com";
        QTest::newRow("mixed cOm refused") << "http://www.big.cOm/" << QStringList{} << "";
        // The two gov rows have the same host and differ in the text behind it: "x.com" later in
        // the line lets agency.gov through. The info row shows that such text does not help just
        // any ending.
        QTest::newRow("gov with .com in line") << "http://www.agency.gov/\">see x.com</a>" << QStringList{} << "agency.gov";
        QTest::newRow("gov alone refused") << "http://www.agency.gov/\">agency</a>" << QStringList{} << "";
        QTest::newRow("other top level refused") << "http://www.site.info/ x.com" << QStringList{} << "";
        // Without www this leaves shop.example.com, which still has three labels and is refused,
        // not shortened to example.com.
        QTest::newRow("three labels after reduction") << "http://www.shop.example.com/" << QStringList{} << "";
        QTest::newRow("co.uk refused") << "http://www.shop.co.uk/ x.com" << QStringList{} << "";
        // The skip list is looked for in the whole line and without regard to case: fine.com is
        // refused because "Google.com" follows it, and again two rows down because of an image
        // address on us.YIMG.com.
        QTest::newRow("google in following text") << "http://www.fine.com/\">via Google.com</a>" << QStringList{} << "";
        QTest::newRow("yahoo host") << "http://dir.yahoo.com/x" << QStringList{} << "";
        QTest::newRow("image host") << "http://www.fine.com/ <img src=us.YIMG.com/i.gif>" << QStringList{} << "";
        // The address must open the line, with its scheme in small letters. ExtractPage still gets
        // a domain from a capital HTTP in a page, as pagesOfARun() shows with Capital.com.
        QTest::newRow("not at line start") << " http://www.example.com/" << QStringList{} << "";
        QTest::newRow("scheme in capitals") << "HTTP://www.example.com/" << QStringList{} << "";
        QTest::newRow("empty") << "" << QStringList{} << "";
        QTest::newRow("no known ending") << "http://www.example.de/" << QStringList{} << "";
        // Known domains are compared whole and without regard to case. The rows below would fail
        // if the known ones were searched as joined text: ample.com is part of example.com, and
        // comb.net appears where example.com and b.net meet in "example.comb.net".
        const QStringList known{"a.com", "example.com", "b.net"};
        QTest::newRow("already known") << "http://www.example.com/" << known << "";
        QTest::newRow("known ignoring case") << "http://www.EXAMPLE.Com/" << known << "";
        QTest::newRow("piece of a known one is new") << "http://www.ample.com/" << known << "ample.com";
        QTest::newRow("known one is a piece of it") << "http://www.myexample.com/" << known << "myexample.com";
        QTest::newRow("two known ones run together") << "http://www.comb.net/" << known << "comb.net";
        // Containing .com is not enough. This line and the three after it have an angle bracket or
        // a colon in the host part and yield nothing, a port number included.
        QTest::newRow("angle bracket") << "http://www.a<b.com/" << QStringList{} << "";
        QTest::newRow("mailto") << "http://mailto:x.com/" << QStringList{} << "";
        QTest::newRow("ttp:.com") << "http://www.ttp:.com/" << QStringList{} << "";
        QTest::newRow("port refused") << "http://www.example.com:8080/" << QStringList{} << "";
    }
    void domainFromLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, known);
        QFETCH(QString, domain);
        const QStringList skip{"yahoo.com", "google.com", "yimg.com"};
        // Called on the class and not on a run, so a row needs no queue, statistics or Start().
        QCOMPARE(ListBuilderRun::DomainFromLine(line, QSet<QString>(known.begin(), known.end()), skip), domain);
    }

    // ---- Start ----------------------------------------------------------------------

    void startFromInputs_data()
    {
        // countChoice counts from 0: positions 0 to 5 stand for 100, 200, 500, 1000, 5000 and
        // 10000 domains. The rows with -1 and 6 lie outside that range and fall back to 100.
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QString>("engineText"); // Combo1's text
        QTest::addColumn<int>("countChoice");    // Combo2's position
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("firstAddress");
        // "Google Search" is the search text here, not the engine. The engine text is empty and no
        // count is chosen, which gives Google and 100.
        QTest::newRow("nothing chosen") << "Google Search" << "" << -1 << "Google" << 100
                                        << GooglePage(0, "Google+Search");
        QTest::newRow("Google 200") << "red shoes" << "Google Search" << 1 << "Google" << 200
                                    << GooglePage(0, "red+shoes");
        // Each blank becomes a plus of its own, so two blanks give "a++b"; they are not merged.
        // The ampersand must become %26 or it would end the query value.
        QTest::newRow("Yahoo 500") << "a  b&c" << "Yahoo Search" << 2 << "Yahoo" << 500 << YahooPage(1, "a++b%26c");
        QTest::newRow("Yahoo 1000") << "x" << "Yahoo Search" << 3 << "Yahoo" << 1000 << YahooPage(1, "x");
        QTest::newRow("5000") << "x" << "Google Search" << 4 << "Google" << 5000 << GooglePage(0, "x");
        // The engine text is matched with its case: "yahoo search" does not select Yahoo and ends
        // up as Google, as "Bing" does in the next row.
        QTest::newRow("10000, typed yahoo") << "x" << "yahoo search" << 5 << "Google" << 10000 << GooglePage(0, "x");
        QTest::newRow("past the list") << "x" << "Bing" << 6 << "Google" << 100 << GooglePage(0, "x");
        // A typed plus has to become %2B, since a bare plus in the query stands for a blank.
        QTest::newRow("query characters encoded")
            << "c++ #1 a=b?" << "Google Search" << 0 << "Google" << 100 << GooglePage(0, "c%2B%2B+%231+a%3Db%3F");
        // The accented letter is encoded as its two UTF-8 bytes, C3 and A9, not as the single
        // Latin-1 byte E9.
        QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("caf\u00e9 /x") << "Google Search" << 0 << "Google"
                                            << 100 << GooglePage(0, "caf%C3%A9+%2Fx");
        QTest::newRow("unreserved kept") << "a-b_c.d~e" << "Google Search" << 0 << "Google" << 100
                                         << GooglePage(0, "a-b_c.d~e");
    }
    void startFromInputs()
    {
        QFETCH(QString, terms);
        QFETCH(QString, engineText);
        QFETCH(int, countChoice);
        QFETCH(QString, engine);
        QFETCH(int, target);
        QFETCH(QString, firstAddress);
        RunRig rig;
        rig.run.Start({terms, engineText, countChoice});
        QCOMPARE(rig.run.strEngine, engine);
        QCOMPARE(rig.run.lDomainTarget, target);
        QCOMPARE(rig.run.lResultStart, 1);
        // lResultStart counts results from 1 for both engines. The Google address carries one
        // less, 0 for the first page, while the Yahoo address carries the 1 itself.
        QCOMPARE(rig.run.ResultPageAddress(rig.run.lResultStart), firstAddress);
    }

    // Every value is set to something other than its starting value first, so that the checks
    // after Start() prove a reset and not merely a fresh object.
    void startEmptiesWebsitesQueueAndCounters()
    {
        MakeDatabase({}, {"old.com", "older.net"});
        RunRig rig;
        rig.queue.add(QStringLiteral("queued.example/page.html"));
        rig.stats.lStatPagesFound = 7;
        rig.stats.lStatPagesScanned = 3;
        rig.stats.lStatLinksFound = 5;
        // What a run before this one left.
        rig.run.lDomainCount = 40;
        // If this entry survived Start(), old.com would count as known and the last check of the
        // test would find no website.
        rig.run.strDomainList.insert(QStringLiteral("old.com"));
        rig.run.bListDone = true;
        // 201 is where the third Google page begins; kept, it would make the new search skip its
        // first two pages.
        rig.run.lResultStart = 201;
        rig.run.Start({QStringLiteral("x"), QString(), 0});
        QVERIFY(Websites().isEmpty());
        QCOMPARE(rig.queue.count(), 0);
        QCOMPARE(rig.stats.lStatPagesFound, 0);
        QCOMPARE(rig.stats.lStatPagesScanned, 0);
        // Start() resets the two page counters but leaves the link counter as it was.
        QCOMPARE(rig.stats.lStatLinksFound, 5);
        QCOMPARE(rig.run.lDomainCount, 0);
        QVERIFY(rig.run.strDomainList.isEmpty());
        QVERIFY(!rig.run.bListDone);
        QCOMPARE(rig.run.lResultStart, 1);
        // A domain of the run before is new again.
        QVERIFY(rig.take("<a href=\"http://www.old.com/\">old</a>"));
        QCOMPARE(Websites(), QStringList{"old.com"});
    }

    // ---- Taking a result page ---------------------------------------------------------

    void pagesOfARun()
    {
        RunRig rig;
        rig.run.Start({QStringLiteral("blue widgets"), QStringLiteral("Google Search"), 0});
        // A repeat, an engine link and a scheme in capitals among 15 new hosts.
        QStringList first = Hosts("alpha", 15);
        // alpha1.com is already among the 15 hosts and google.com is an engine link, so neither
        // counts. With Capital.com from the extra paragraph the page brings 15 + 1 = 16 new
        // domains.
        first << QStringLiteral("www.alpha1.com") << QStringLiteral("www.google.com");
        QVERIFY(rig.take(ResultPage(first, QStringLiteral("<p>HTTP://www.Capital.com/x</p>\n"))));
        QCOMPARE(rig.run.lPageDomains, 16);
        QVERIFY(rig.take(ResultPage(Hosts("beta", 10))));
        QCOMPARE(rig.run.lPageDomains, 10);
        // alpha1 to alpha3 came with the first page. Domains stay known for the whole run, not
        // just for one page, so this page counts 0.
        QVERIFY(rig.take(ResultPage(Hosts("alpha", 3)))); // nothing new
        QCOMPARE(rig.run.lPageDomains, 0);

        // The order matters in this comparison: websites are expected in the order in which the
        // pages gave them, with Capital.com behind the 15 hosts.
        QStringList expected;
        for (int i = 1; i <= 15; ++i)
            expected << QStringLiteral("alpha%1.com").arg(i);
        expected << QStringLiteral("Capital.com");
        for (int i = 1; i <= 10; ++i)
            expected << QStringLiteral("beta%1.com").arg(i);
        QCOMPARE(Websites(), expected);
        // lPageDomains starts again with each page, while lDomainCount adds up over the run: 16 +
        // 10 + 0 = 26. The pages found counter moves with it.
        QCOMPARE(rig.run.lDomainCount, 26);
        QCOMPARE(rig.stats.lStatPagesFound, 26);
        QVERIFY(!QFile::exists(ListBuilderRun::ScratchFile()));
    }

    void afterEveryLine()
    {
        RunRig rig;
        rig.run.Start({QStringLiteral("x"), QString(), 0});
        // Three lines: the text before the first address, then one per address.
        const QString html = QStringLiteral("see http://www.a.com/ and http://www.b.net/");
        QList<qint32> counts;
        QVERIFY(rig.run.ExtractPage(html, [&] {
            counts << rig.run.lDomainCount;
            return true;
        }));
        // The callback runs after its line has been dealt with: 0 after the leading text "see", 1
        // after a.com and 2 after b.net.
        QCOMPARE(counts, (QList<qint32>{0, 1, 2}));

        // A window that goes away while a line is shown: nothing more is taken, and the
        // scratch file stays for the next run.
        MakeDatabase({});
        RunRig again;
        again.run.Start({QStringLiteral("x"), QString(), 0});
        int calls = 0;
        // The first call answers true and the second false. The second comes after the a.com line,
        // so a.com is already stored while the b.net line is not read any more, and ExtractPage
        // returns false.
        QVERIFY(!again.run.ExtractPage(html, [&] { return ++calls < 2; }));
        QCOMPARE(calls, 2);
        QCOMPARE(Websites(), QStringList{"a.com"});
        QVERIFY(QFile::exists(ListBuilderRun::ScratchFile()));
    }

    void leftoverScratchFileIsReadAndDeleted()
    {
        // The address stands on a line of its own because DomainFromLine accepts it only at the
        // start of a line.
        QVERIFY(WriteFile(ListBuilderRun::ScratchFile(), "\r\nhttp://www.leftover.com/\r\n"));
        RunRig rig;
        rig.run.Start({QStringLiteral("left"), QString(), 0});
        QVERIFY(rig.take(ResultPage({"www.fresh.net"})));
        // The leftover line is taken before the page's own addresses. Start() ran in between, so
        // it must leave the scratch file alone.
        QCOMPARE(Websites(), (QStringList{"leftover.com", "fresh.net"}));
        QVERIFY(!QFile::exists(ListBuilderRun::ScratchFile()));
    }

    void unwritableScratchFileStillHarvestsThePage()
    {
        // With a folder at this path the file cannot be opened for writing, so the page has to be
        // read without it. init() clears the folder away before the next test.
        QVERIFY(QDir().mkpath(ListBuilderRun::ScratchFile())); // a folder where the file would go
        RunRig rig;
        rig.run.Start({QStringLiteral("noscratch"), QString(), 0});
        QVERIFY(rig.take(ResultPage({"www.one.com", "www.two.org"})));
        QCOMPARE(Websites(), (QStringList{"one.com", "two.org"}));
        // NextStep() has to run before the address is asked for: it moves lResultStart from 1 to
        // 101, which the Google address shows as 100.
        QCOMPARE(rig.run.NextStep(0), ListBuilderStep::NextPage);
        QCOMPARE(rig.run.ResultPageAddress(rig.run.lResultStart), GooglePage(100, "noscratch"));
    }

    // ---- Paging and the end of a run -----------------------------------------------------

    void runSteps_data()
    {
        // Each row plays one run with "cats & dogs" and a target of 100 domains; the lambdas below
        // spell those terms in encoded form and must match what runSteps() passes to Start().
        QTest::addColumn<QString>("engineText");
        QTest::addColumn<QList<int>>("newPerPage"); // new domains each result page brings
        QTest::addColumn<int>("sites");             // rows of the main window's site list
        QTest::addColumn<QStringList>("addresses"); // the result pages asked for
        QTest::addColumn<int>("end");
        const auto google = [](QList<int> starts) {
            QStringList out;
            for (int s : starts)
                out << GooglePage(s, "cats+%26+dogs");
            return out;
        };
        const auto yahoo = [](QList<int> bs) {
            QStringList out;
            for (int b : bs)
                out << YahooPage(b, "cats+%26+dogs");
            return out;
        };
        // The steps are kept as int to fit the table's column; runSteps() casts its last step the
        // same way before comparing.
        const int begin = int(ListBuilderStep::BeginSite), next = int(ListBuilderStep::TryNextSearch),
                  more = int(ListBuilderStep::AddMoreTerms);
        // A page without new domains ends the run. 15 + 10 = 25 domains are more than 20, so the
        // next step is to begin a site.
        QTest::newRow("Google pages by 100") << "Google Search" << QList<int>{15, 10, 0} << 0
                                             << google({0, 100, 200}) << begin;
        // Yahoo moves on by 20 results per page. The total of 10 is too small, and with no sites
        // listed the answer is to add more terms.
        QTest::newRow("Yahoo pages by 20") << "Yahoo Search" << QList<int>{5, 5, 0} << 0 << yahoo({1, 21, 41}) << more;
        // 60 is below the target of 100, so a second page is asked for. It brings the total to
        // 120, and the surplus is kept because the target is tested between pages only.
        QTest::newRow("target tested after a whole page")
            << "Google Search" << QList<int>{60, 60} << 0 << google({0, 100}) << begin;
        // When too few domains were found, the site list decides: with two rows the next search is
        // tried, with one or none more terms are asked for.
        QTest::newRow("none, two sites") << "Google Search" << QList<int>{0} << 2 << google({0}) << next;
        QTest::newRow("none, one site") << "Google Search" << QList<int>{0} << 1 << google({0}) << more;
        QTest::newRow("none, no site") << "Google Search" << QList<int>{0} << 0 << google({0}) << more;
        // 20 still counts as too few and 21 is enough. The row with 21 begins a site even though
        // two sites are listed.
        QTest::newRow("exactly 20") << "Google Search" << QList<int>{20, 0} << 0 << google({0, 100}) << more;
        QTest::newRow("exactly 20, two sites") << "Google Search" << QList<int>{20, 0} << 2 << google({0, 100})
                                               << next;
        QTest::newRow("21") << "Google Search" << QList<int>{21, 0} << 2 << google({0, 100}) << begin;
    }
    // Plays the window's part: ask for an address, take the page, then ask for the next step,
    // until the row's pages are used up.
    void runSteps()
    {
        QFETCH(QString, engineText);
        QFETCH(QList<int>, newPerPage);
        QFETCH(int, sites);
        QFETCH(QStringList, addresses);
        QFETCH(int, end);
        RunRig rig;
        rig.run.Start({QStringLiteral("cats & dogs"), engineText, 0});
        QStringList asked;
        int total = 0;
        ListBuilderStep step = ListBuilderStep::NextPage;
        for (int page = 0; page < newPerPage.size(); ++page) {
            // A run that ends before the row's last page fails here; the first pass succeeds
            // because step starts as NextPage.
            QCOMPARE(step, ListBuilderStep::NextPage);
            asked << rig.run.ResultPageAddress(rig.run.lResultStart);
            // The page number in the prefix keeps hosts of different pages apart, so each one
            // counts as new. The x keeps page 1, host 11 distinct from page 11, host 1.
            QVERIFY(rig.take(ResultPage(Hosts(QStringLiteral("p%1x").arg(page), newPerPage[page]))));
            total += newPerPage[page];
            step = rig.run.NextStep(sites);
        }
        QCOMPARE(asked, addresses);
        QCOMPARE(int(step), end);
        QCOMPARE(rig.run.lDomainCount, total);
        QCOMPARE(Websites().size(), total);
        // At the end of a run the domains held in memory are dropped, while the count and the
        // stored websites keep the full total.
        QVERIFY(rig.run.bListDone);
        QVERIFY(rig.run.strDomainList.isEmpty());
    }

    // Sets the two fields directly, without Start(), to show that the address follows the position
    // passed in.
    void pagingAddresses()
    {
        RunRig rig;
        rig.run.strSearchTerms = QStringLiteral("t");
        rig.run.strEngine = QStringLiteral("Yahoo");
        QCOMPARE(rig.run.ResultPageAddress(21), YahooPage(21, "t"));
        QCOMPARE(rig.run.ResultPageAddress(41), YahooPage(41, "t"));
        rig.run.strEngine = QStringLiteral("Google");
        QCOMPARE(rig.run.ResultPageAddress(101), GooglePage(100, "t"));
        QCOMPARE(rig.run.ResultPageAddress(201), GooglePage(200, "t"));
    }

    void countFileLines()
    {
        const QString path = programFolder.filePath(QStringLiteral("count.txt"));
        // CR LF and a lone CR each end a line, but a lone LF does not: one, two, three, and "four"
        // with "still four" make 4. The closing CR LF opens no fifth line.
        QVERIFY(WriteFile(path, "one\r\ntwo\rthree\r\nfour\nstill four\r\n"));
        QCOMPARE(ListBuilderRun::CountFileLines(path), 4);
        QCOMPARE(ListBuilderRun::CountFileLines(programFolder.filePath(QStringLiteral("missing.txt"))), 0);
    }
};

// The moc include has to follow the class, because it holds the code generated for the Q_OBJECT
// class defined in this .cpp.
QTEST_MAIN(TestListBuilder)
#include "test_list_builder.moc"
