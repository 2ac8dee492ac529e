// The scan's life cycle driven without a window: Start's checks, the page and
// expected-links rules, the closing rows, Next and Stop, and site list edits during
// a scan. Sites are served by a loopback fixture.

#include <QtTest>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "support/scan_rig.h"
#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/statistics.h"
#include "support/loopback.h"
#include "support/patience.h"

// Runs the scan engine against a recording host and a loopback web server, and checks what each
// click leaves behind in the lists, buttons, panels, sounds and counters. A test builds its own
// Rig, fills the site list, tells the shared fixture how each host answers, then calls the
// engine's click handlers directly. Handler effects are checked straight after the call, while
// fetches need the event loop, so those tests wait for a request to arrive or for scanning() to
// turn false. The fixture is the main state shared between tests and is emptied before each one.
class TestScanLifeCycle : public QObject {
    Q_OBJECT
    HttpFixture fixture;
    // Lives as long as the test object, and QTemporaryDir removes the folder on destruction, so
    // what the engine is pointed at stays valid for each test.
    QTemporaryDir programFolder;

private slots:
    void initTestCase()
    {
        // The server must be up before ScanThrough gets the fixture. A failed check in
        // initTestCase makes Qt Test skip the test functions, so none of them runs without a
        // server.
        QVERIFY(fixture.start());
        ScanThrough(fixture, programFolder);
    }
    void init()
    {
        // Qt Test calls init before each data row as well as each test, so pages, behaviours and
        // logged requests of one row can't satisfy the checks of the next.
        fixture.clear();
    }
    void cleanupTestCase() { SetEndpointOverrideForTests({}, 0); }

    void startRefusals_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("withSite");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        const QString noDomain = QStringLiteral("Please enter the Domain you want to find links to.");
        const QString noSites = QStringLiteral("Please enter at least one website to search for links.");
        // Both domain rows do have a site, so the domain is the only possible reason for the
        // refusal. A single blank counts as empty, and the focus goes to the field that needs
        // filling.
        QTest::newRow("empty domain") << QString() << true << noDomain << int(ScanField::txtDomain);
        QTest::newRow("single blank domain") << QStringLiteral(" ") << true << noDomain << int(ScanField::txtDomain);
        QTest::newRow("no sites") << QStringLiteral("mysite.example") << false << noSites << int(ScanField::Text1);
    }
    void startRefusals()
    {
        QFETCH(QString, domain);
        QFETCH(bool, withSite);
        QFETCH(QString, message);
        QFETCH(int, focus);
        Rig rig;
        rig.host.domain = domain;
        if (withSite)
            rig.addSite(QStringLiteral("partner.example"));
        // Leftovers of an earlier scan go even when Start refuses.
        rig.List3.add(QStringLiteral("old"));
        // The three lists and the page counter are filled by hand so that the zeros checked below
        // prove a reset. On a fresh rig they could be zero without Start having done anything.
        rig.lstErr.add(QStringLiteral("old"));
        rig.List2.add(QStringLiteral("old"));
        rig.stats.lStatPagesScanned = 5;

        rig.engine.Command1_Click();

        QCOMPARE(rig.host.messages, QStringList{message});
        // The size is checked first because QCOMPARE leaves the function on failure, which keeps
        // focus[0] on the next line from reading an empty list.
        QCOMPARE(rig.host.focus.size(), 1);
        QCOMPARE(int(rig.host.focus[0]), focus);
        QCOMPARE(rig.List3.count(), 0);
        QCOMPARE(rig.lstErr.count(), 0);
        QCOMPARE(rig.List2.count(), 0);
        QCOMPARE(rig.stats.lStatPagesScanned, 0);
        QVERIFY(!rig.engine.scanning());
        QVERIFY(rig.host.sounds.isEmpty());
        // An empty map means that no button was switched at all, not merely that the buttons ended
        // in their old state. A refused Start also plays nothing and leaves the saved state alone.
        QVERIFY(rig.host.buttons.isEmpty());
        QCOMPARE(rig.host.clearedSaved, 0);
        // Site numbers start at 1, so 0 stands for no current site.
        QCOMPARE(rig.engine.currentSite(), 0);
    }

    void domainNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("upper-case scheme and www") << "HTTP://WWW.MySite.example" << "MySite.example";
        QTest::newRow("https") << "https://www.mysite.example/links" << "mysite.example/links";
        QTest::newRow("scheme inside") << "mysite.example/http://x" << "mysite.example/x";
        QTest::newRow("www. alone stays") << "www." << "www.";
        QTest::newRow("wwwx is no prefix") << "wwwx.example" << "wwwx.example";
        QTest::newRow("plain") << "mysite.example" << "mysite.example";
    }
    void domainNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalised);
        Rig rig;
        rig.host.domain = typed;
        rig.addSite(QStringLiteral("partner.example"));
        fixture.setPage(QStringLiteral("partner.example"), QStringLiteral("/"), "<html></html>");
        rig.engine.Command1_Click();
        QCOMPARE(rig.host.domain, normalised);
        // The host's field is written back only when the text changed, and then once. An unchanged
        // domain such as wwwx.example must cause no write.
        QCOMPARE(rig.host.domainWrites, typed == normalised ? 0 : 1);
        // Lets the scan finish before the rig goes out of scope, so no fetch is left running into
        // the next data row.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
    }

    void startSetsButtonsAndQueue()
    {
        Rig rig;
        rig.addSite(QStringLiteral("http://partner.example/links/"), QStringLiteral("2"));
        rig.addSite(QStringLiteral("second.example"));
        // With this behaviour the request arrives but no answer ends the page, so the scan stands
        // still on site 1 while the checks run. silentServerTimesOut relies on the same setting.
        fixture.setBehaviour(QStringLiteral("partner.example"), QStringLiteral("/links"), {0, true});
        rig.engine.Command1_Click();
        QVERIFY(rig.engine.scanning());
        QCOMPARE(rig.engine.currentSite(), 1);
        // The site keeps the text of its list row, scheme and trailing slash included. Only the
        // request below uses the shortened form, /links.
        QCOMPARE(rig.engine.site(), QStringLiteral("http://partner.example/links/"));
        QCOMPARE(rig.engine.linksExpected(), 2);
        QCOMPARE(rig.host.sounds, QStringList{"nextsearch.wav"});
        // Each lookup gives the opposite of the expected value as its default, so a button that
        // the engine never touched fails the check instead of passing by accident.
        QCOMPARE(rig.host.buttons.value(ScanButton::Command1, true), false);
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdStop, false), true);
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdSave, true), false);
        // The page step enables Next while later sites remain.
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdNextSearch, false), true);
        QCOMPARE(rig.host.clearedSaved, 1);
        QCOMPARE(rig.host.panels[2], QStringLiteral("Searching http://partner.example/links/"));
        // The click returns before the server has necessarily seen anything, so the log is read
        // only after one request has arrived.
        QVERIFY(fixture.waitForRequests(1));
        QCOMPARE(fixture.requestLines().value(0), QStringLiteral("GET /links HTTP/1.1"));
        // Ends the scan by hand, since the unanswered page would otherwise hold it until the
        // timeout.
        rig.engine.cmdStop_Click();
    }

    void closingRows_data()
    {
        QTest::addColumn<bool>("linkFound");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("redirectOption");
        QTest::addColumn<bool>("redirect");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("row"); // empty: no closing row
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("linksCounted");
        const QString site = QStringLiteral("partner.example");
        // The number is expected minus found, padded to three digits: 3 - 1 gives 002. The last
        // column names the page the scan was on, unlike the None Found rows, which name the site.
        QTest::newRow("two of three missing") << true << 1 << 3 << 0 << false << QString()
                                              << "partner.example|Missing 002|000|partner.example/last.html"
                                              << 1 << 255 << 0;
        // Three digits are a minimum width, not a limit: 1500 - 1 gives 1499 uncut.
        QTest::newRow("four digits") << true << 1 << 1500 << 0 << false << QString()
                                     << "partner.example|Missing 1499|000|partner.example/last.html" << 1 << 255
                                     << 0;
        QTest::newRow("all found") << true << 2 << 2 << 0 << false << QString() << QString() << 0 << 0 << 0;
        // A surplus gives no row, just like an exact match. The redirect flag and option are both
        // on here to show that they don't matter once a link was found.
        QTest::newRow("more than expected") << true << 3 << 2 << 1 << true << QString() << QString() << 0 << 0 << 0;
        // Without a direct link, a redirect counts as one found link when the option is on. The
        // row then names the page that held the redirect, and both link counters go up by one.
        QTest::newRow("redirect link") << false << 0 << 1 << 1 << true << QStringLiteral("Possible Redirected URL")
                                       << "partner.example|Redirect Link|001|partner.example/mentions.html" << 2
                                       << 16711680 << 1;
        // Same state as the row before but with the option off: the redirect shrinks to a note in
        // brackets, the site is named instead of the redirect page, and nothing is counted.
        QTest::newRow("redirect option off") << false << 0 << 1 << 0 << true
                                             << QStringLiteral("Possible Redirected URL")
                                             << "partner.example|None Found (Possible Redirected URL)|000|partner.example"
                                             << 1 << 255 << 0;
        QTest::newRow("timeout note") << false << 0 << 1 << 1 << false << QStringLiteral("Timeout")
                                      << "partner.example|None Found (Timeout)|000|partner.example" << 1 << 255 << 0;
        // A note of blanks only counts as no note, so the text has no empty brackets after None
        // Found.
        QTest::newRow("blank note") << false << 0 << 1 << 0 << false << QStringLiteral(" ")
                                    << "partner.example|None Found|000|partner.example" << 1 << 255 << 0;
        Q_UNUSED(site);
    }
    void closingRows()
    {
        QFETCH(bool, linkFound);
        QFETCH(int, found);
        QFETCH(int, expected);
        QFETCH(int, redirectOption);
        QFETCH(bool, redirect);
        QFETCH(QString, note);
        QFETCH(QString, row);
        QFETCH(int, icon);
        QFETCH(int, color);
        QFETCH(int, linksCounted);
        Rig rig;
        rig.addSite(QStringLiteral("partner.example"));
        rig.host.redirect = redirectOption;
        // Designated initialisers have to follow the order in which the struct declares its
        // members, so new entries can't be put just anywhere. Start is never clicked here; the
        // state is planted and Next is left to judge it.
        ScanEngine& e = rig.engine;
        // The state a site leaves behind, as the page steps would have set it.
        e.SetStateForTests({.iCurrentSite = 1,
                            .strSite = QStringLiteral("partner.example"),
                            .iLinksExpected = expected,
                            .iLinksFound = found,
                            .bLinkFound = linkFound,
                            .bRedirect = redirect,
                            .strNote = note,
                            .strRedirectPage = QStringLiteral("partner.example/mentions.html"),
                            .page = QStringLiteral("partner.example/last.html")});

        // Runs without any wait: the row, the counters and the stop are all expected by the time
        // the click returns.
        e.cmdNextSearch_Click(); // the only site: the scan stops after its row

        if (row.isEmpty()) {
            QCOMPARE(rig.List3.count(), 0);
        } else {
            QCOMPARE(rig.List3.count(), 1);
            QCOMPARE(rig.row(1), row);
            // Icon and colour are compared only where a row exists; for the data rows without one,
            // their zeros are placeholders.
            QCOMPARE(rig.List3.smallIcon(1), icon);
            QCOMPARE(rig.List3.foreColor(1), color);
        }
        QCOMPARE(rig.stats.lStatLinksFound, linksCounted);
        QCOMPARE(rig.stats.lHistLinksFound, linksCounted);
        QVERIFY(!e.scanning());
        QCOMPARE(e.currentSite(), 0);
        QCOMPARE(rig.host.reports, 1);
        QCOMPARE(rig.host.panels[0], QStringLiteral("Stopped"));
        // The list holds one sound because Start, which plays nextsearch.wav, was not involved.
        QCOMPARE(rig.host.sounds, QStringList{"finished.wav"});
    }

    void zeroExpectedSkipsSite()
    {
        Rig rig;
        rig.addSite(QStringLiteral("zero.example"), QStringLiteral("0"));
        rig.addSite(QStringLiteral("second.example"));
        fixture.setPage(QStringLiteral("second.example"), QStringLiteral("/"), "<html>nothing</html>");
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // The site expecting 0 links is never requested, yet it still gets a closing row and its
        // own nextsearch.wav, as the checks below show. Skipping saves the fetch, not the
        // bookkeeping.
        QCOMPARE(HostsRequested(fixture), QStringList{"second.example"});
        QCOMPARE(rig.List3.count(), 2);
        QCOMPARE(rig.row(1), QStringLiteral("zero.example|None Found|000|zero.example"));
        QCOMPARE(rig.row(2), QStringLiteral("second.example|None Found|000|second.example"));
        QCOMPARE(rig.host.sounds, (QStringList{"nextsearch.wav", "nextsearch.wav", "finished.wav"}));
        QCOMPARE(rig.host.reports, 1);
    }

    void zeroExpectedFetchedWithoutRule()
    {
        Rig rig;
        // Turns off the rule that zeroExpectedSkipsSite relies on; the same site with 0 expected
        // links is then fetched like any other.
        rig.host.auto2 = 0;
        rig.addSite(QStringLiteral("zero.example"), QStringLiteral("0"));
        fixture.setPage(QStringLiteral("zero.example"), QStringLiteral("/"), "<html></html>");
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(HostsRequested(fixture), QStringList{"zero.example"});
    }

    void pageLimit_data()
    {
        QTest::addColumn<int>("limitOn");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("pagesFetched");
        // The site's own page counts towards the limit, so 1 leaves no room for queued pages and 3
        // means the own page plus two of the four queued ones.
        QTest::newRow("limit 1: only the site's own page") << 1 << 1 << 1;
        QTest::newRow("limit 3") << 1 << 3 << 3;
        // maxPages is still 1 here but has no effect while the switch is off: one own page plus
        // four queued pages make 5.
        QTest::newRow("limit off: queue runs empty") << 0 << 1 << 5;
    }
    void pageLimit()
    {
        QFETCH(int, limitOn);
        QFETCH(int, maxPages);
        QFETCH(int, pagesFetched);
        Rig rig;
        rig.host.auto1 = limitOn;
        rig.host.maxPages = maxPages;
        rig.addSite(QStringLiteral("big.example"));
        fixture.setBehaviour(QStringLiteral("big.example"), QStringLiteral("/"), {300});
        for (int i = 1; i <= 4; ++i)
            fixture.setPage(QStringLiteral("big.example"), QStringLiteral("/p%1.html").arg(i), "<html></html>");
        fixture.setPage(QStringLiteral("big.example"), QStringLiteral("/"), "<html></html>");
        // The queue is filled after this call because Start empties List2, and before the wait
        // below, which lets the scan move on to the queued pages.
        rig.engine.Command1_Click();
        // Pages the site's links would have queued.
        for (int i = 1; i <= 4; ++i)
            rig.List2.add(QStringLiteral("big.example/p%1.html").arg(i));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(fixture.requestCount(), pagesFetched);
        // The row names the site itself, even when the last page fetched was a queued one.
        QCOMPARE(rig.row(1), QStringLiteral("big.example|None Found|000|big.example"));
    }

    void nextDuringSite()
    {
        Rig rig;
        rig.addSite(QStringLiteral("silent.example"), QStringLiteral("2"));
        rig.addSite(QStringLiteral("second.example"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        fixture.setPage(QStringLiteral("second.example"), QStringLiteral("/"), "<html></html>");
        rig.engine.Command1_Click();
        // Makes sure the first site's request is logged before Next abandons it; otherwise the
        // list of requested hosts below could lack silent.example.
        QVERIFY(fixture.waitForRequests(1));

        rig.engine.cmdNextSearch_Click();
        // Two links were expected and none found, yet the row says None Found rather than Missing
        // 002: the missing count appears only once some link was found.
        QCOMPARE(rig.row(1), QStringLiteral("silent.example|None Found|000|silent.example"));
        QCOMPARE(rig.engine.currentSite(), 2);
        // The last site runs: Next is disabled while it does.
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdNextSearch, true), false);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(HostsRequested(fixture), (QStringList{"silent.example", "second.example"}));
        QCOMPARE(rig.List3.count(), 2);
        // Next on an earlier site closes that site but makes no report; the single one belongs to
        // the end of the whole scan.
        QCOMPARE(rig.host.reports, 1);
        QVERIFY(!rig.engine.WatchdogsArmed());
    }

    void stopDuringSite()
    {
        Rig rig;
        rig.addSite(QStringLiteral("silent.example"));
        rig.addSite(QStringLiteral("second.example"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        rig.engine.Command1_Click();
        QVERIFY(fixture.waitForRequests(1));
        QVERIFY(rig.engine.WatchdogsArmed());

        rig.engine.cmdStop_Click();
        // Stop drops the unfinished site without a closing row, whereas Next writes one for it.
        QCOMPARE(rig.List3.count(), 0);
        QVERIFY(!rig.engine.scanning());
        QVERIFY(!rig.engine.WatchdogsArmed());
        QCOMPARE(rig.host.panels[0], QStringLiteral("Stopped"));
        // Only panel 0 keeps a text, Stopped; panels 1 to 3 are blanked so that no site or page
        // from the ended scan stays on show.
        for (int p = 1; p < 4; ++p)
            QVERIFY(rig.host.panels[p].isEmpty());
        QCOMPARE(rig.host.progress, 100);
        QCOMPARE(rig.host.reports, 1);
        QCOMPARE(rig.host.sounds.last(), QStringLiteral("finished.wav"));
        QCOMPARE(rig.host.buttons.value(ScanButton::Command1, false), true);
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdStop, true), false);
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdOpen, false), true);

        // A new Start begins again at site 1.
        fixture.clearLog();
        // The log was emptied just before, so the wait below is met by a request of this second
        // run and not by the one left from the first.
        rig.engine.Command1_Click();
        QCOMPARE(rig.engine.currentSite(), 1);
        QVERIFY(fixture.waitForRequests(1));
        QCOMPARE(HostsRequested(fixture), QStringList{"silent.example"});
        rig.engine.cmdStop_Click();
    }

    void stopWithoutSound()
    {
        Rig rig;
        rig.host.audioFinished = 0;
        // Each sound has its own switch: audioNext covers the one at the start of a site,
        // audioFinished the one at the end of the scan. Both must be off for the list to stay
        // empty.
        rig.host.audioNext = 0;
        rig.addSite(QStringLiteral("silent.example"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        rig.engine.Command1_Click();
        rig.engine.cmdStop_Click();
        QVERIFY(rig.host.sounds.isEmpty());
    }

    void rowAddedDuringScanIsScanned()
    {
        Rig rig;
        rig.addSite(QStringLiteral("silent.example"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        fixture.setPage(QStringLiteral("late.example"), QStringLiteral("/"), "<html></html>");
        rig.engine.Command1_Click();
        QVERIFY(fixture.waitForRequests(1));
        rig.addSite(QStringLiteral("late.example"));
        // The site list had one row at Start, so reaching late.example shows that the row count is
        // looked up again when the scan moves on. A count kept from Start would end the scan here.
        rig.engine.cmdNextSearch_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(HostsRequested(fixture), (QStringList{"silent.example", "late.example"}));
    }

    void deletingRowAboveKeepsPosition()
    {
        Rig rig;
        rig.addSite(QStringLiteral("one.example"));
        rig.addSite(QStringLiteral("two.example"));
        rig.addSite(QStringLiteral("three.example"));
        fixture.setPage(QStringLiteral("one.example"), QStringLiteral("/"), "<html></html>");
        fixture.setBehaviour(QStringLiteral("two.example"), QStringLiteral("/"), {0, true});
        fixture.setPage(QStringLiteral("three.example"), QStringLiteral("/"), "<html></html>");
        rig.engine.Command1_Click();
        // The second request means that one.example is done and two.example is being fetched, so
        // the scan now stands still on site 2.
        QVERIFY(fixture.waitForRequests(2));
        QCOMPARE(rig.engine.currentSite(), 2);

        rig.List1.remove(1); // one.example, above the current site
        // The position follows its row: with row 1 gone, two.example moves from 2 to 1. Left at 2,
        // the number would point at three.example, and Next would step to 3 in a list of two rows
        // and miss that site.
        QCOMPARE(rig.engine.currentSite(), 1);
        QCOMPARE(rig.List1.text(rig.engine.currentSite()), QStringLiteral("two.example"));

        rig.engine.cmdNextSearch_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(HostsRequested(fixture), (QStringList{"one.example", "two.example", "three.example"}));
    }

    void unconvertibleNumberExpectsOne()
    {
        Rig rig;
        // Text that is no number falls back to 1, not to 0, which would make the site count as one
        // to be skipped.
        rig.addSite(QStringLiteral("silent.example"), QStringLiteral("many"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        rig.engine.Command1_Click();
        QCOMPARE(rig.engine.linksExpected(), 1);
        rig.engine.cmdStop_Click();
    }

    void timeoutSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("empty box") << QString() << 60;
        QTest::newRow("number") << QStringLiteral("15") << 15;
        QTest::newRow("blanks around") << QStringLiteral(" 7 ") << 7;
        QTest::newRow("no number") << QStringLiteral("abc") << 60;
        // Anything below 1 falls back to 60 just as unreadable text does, while 1 itself is
        // accepted as the smallest setting.
        QTest::newRow("zero would end every page at once") << QStringLiteral("0") << 60;
        QTest::newRow("negative") << QStringLiteral("-5") << 60;
        QTest::newRow("one second") << QStringLiteral("1") << 1;
    }
    void timeoutSetting()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        Rig rig;
        rig.host.timeoutText = text;
        rig.addSite(QStringLiteral("silent.example"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        rig.engine.Command1_Click();
        QCOMPARE(rig.engine.timeoutSeconds(), seconds);
        // One text box feeds both limits, so they have to agree after Start.
        QCOMPARE(rig.engine.timeout2Seconds(), seconds);
        rig.engine.cmdStop_Click();
    }

    void silentServerTimesOut()
    {
        Rig rig;
        rig.host.timeoutText = QStringLiteral("1");
        rig.addSite(QStringLiteral("silent.example"));
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        rig.engine.Command1_Click();
        // Nobody clicks Stop here; the timeout alone has to end the page, and with it the scan,
        // since there is no other site.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        // Both limits are one second, yet the page may produce only one error row. The row holds
        // the reason first and the address in sub-item 1, and the same reason returns as the note
        // in the closing row.
        QCOMPARE(rig.lstErr.count(), 1);
        QCOMPARE(rig.lstErr.text(1), QStringLiteral("Timeout"));
        QCOMPARE(rig.lstErr.subItem(1, 1), QStringLiteral("silent.example"));
        QCOMPARE(rig.row(1), QStringLiteral("silent.example|None Found (Timeout)|000|silent.example"));
    }

    void errorStatusGivesRowAndNote()
    {
        Rig rig;
        rig.addSite(QStringLiteral("gone.example/old.html"));
        fixture.setPage(QStringLiteral("gone.example"), QStringLiteral("/old.html"), "<html>gone</html>",
                        "HTTP/1.1 404 Not Found");
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);
        QCOMPARE(rig.lstErr.count(), 1);
        // The server sends Not Found but the row reads Not found, so the text is the engine's own
        // wording for the status and not a copy of the server's line.
        QCOMPARE(rig.lstErr.text(1), QStringLiteral("404 Not found"));
        QCOMPARE(rig.lstErr.subItem(1, 1), QStringLiteral("gone.example/old.html"));
        QCOMPARE(rig.row(1), QStringLiteral("gone.example/old.html|None Found (404 Not found)|000|gone.example/old.html"));
        // Counted at the connection and again at the status check.
        QCOMPARE(rig.stats.lStatPagesScanned, 2);
    }
};

// The guiless main creates a QCoreApplication, which gives the sockets and timers an event loop
// without needing a display. The moc include after it is required because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestScanLifeCycle)
#include "test_scan_life_cycle.moc"
