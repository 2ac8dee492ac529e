// The five questions link extraction asks about a link or the current page.

#include "scan/link_tests.h"
#include "base/list_items.h"

#include "support/random_pieces.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
const QString H = QStringLiteral("hsite.org"); // the user's host, lower case

void Fill(ListItems& list, const QStringList& texts)
{
    for (const QString& text : texts)
        list.add(text);
}
} // namespace

// IsKnownUrl, IsLinkingUrl and IsDomainLink change the text they are given, so their tables carry
// a further column with what must be left in the caller's variable. A row therefore checks both
// the answer and that side effect.
class TestLinkTests : public QObject {
    Q_OBJECT
private slots:
    void knownUrl_data();
    void knownUrl();
    void knownUrlHistoryFull();
    void siteCompareForm_data();
    void siteCompareForm();
    void internalLink_data();
    void internalLink();
    void linkingUrl_data();
    void linkingUrl();
    void directAndDomainLink_data();
    void directAndDomainLink();
    void domainLinkOfACopy();
    void siteCompareFormFollowsThePlainRule();
};

void TestLinkTests::siteCompareForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("form");
    QTest::newRow("already in the form") << "hsite.org/a.html" << "hsite.org/a.html";
    QTest::newRow("lower-case www. removed") << "www.hsite.org" << "hsite.org";
    QTest::newRow("www. removed anywhere") << "a.www.b.org" << "a.b.org";
    QTest::newRow("capitals lowered") << "HSite.ORG/Dir" << "hsite.org/dir";
    QTest::newRow("capital WWW. kept, then lowered") << "WWW.hsite.org" << "www.hsite.org";
    QTest::newRow("other letters lowered") << QString::fromUtf16(u"\u00DCber.DE") << QString::fromUtf16(u"\u00FCber.de");
    QTest::newRow("empty") << "" << "";
}

void TestLinkTests::siteCompareForm()
{
    QFETCH(QString, text);
    QFETCH(QString, form);
    QCOMPARE(SiteCompareForm(text), form);
}

// The columns hold the link, the three places it is looked up in, the top history index, the
// answer and the link as IsKnownUrl leaves it. The first rows keep all three places empty, so they
// show the normalisation alone.
void TestLinkTests::knownUrl_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("sites");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("history"); // stored from index 1, as the scan stores them
    QTest::addColumn<int>("pagesFound");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("normalised");

    const QStringList none;
    // Normalisation: scheme remnants, in order, then blanks.
    QTest::newRow("http://www. removed") << "http://www." + H + "/a" << none << none << none << 0 << false
                                         << H + "/a";
    QTest::newRow("capitals removed too") << "HTTP://WWW." + H + "/a" << none << none << none << 0 << false
                                          << H + "/a";
    QTest::newRow("remnant ttp://www leaves the dot") << "ttp://www." + H << none << none << none << 0 << false
                                                      << "." + H;
    QTest::newRow("remnant tp://") << "tp://www." + H << none << none << none << 0 << false << "www." + H;
    QTest::newRow("remnant p://") << "p://" + H << none << none << none << 0 << false << H;
    QTest::newRow("remnant ://") << "://" + H << none << none << none << 0 << false << H;
    QTest::newRow("blanks trimmed") << "  " + H + "/a  " << none << none << none << 0 << false << H + "/a";
    QTest::newRow("https is not a remnant") << "https://" + H << none << none << none << 0 << false << "https" + H;

    // Site list: whole text, without lower-case "www.", ignoring letter case.
    QTest::newRow("site without www") << H << QStringList{"www." + H} << none << none << 0 << true << H;
    QTest::newRow("site in capitals") << H << QStringList{"HSite.ORG"} << none << none << 0 << true << H;
    QTest::newRow("link with scheme and www") << "http://www." + H << QStringList{H} << none << none << 0 << true
                                              << H;
    QTest::newRow("upper-case WWW. stays for the site test") << "WWW." + H << QStringList{H} << none << none << 0
                                                             << false << "WWW." + H;
    QTest::newRow("trailing slash differs") << H + "/" << QStringList{H} << none << none << 0 << false << H + "/";
    // The site list needs the whole text to agree, unlike the queue and the history, where being
    // part of an entry is enough.
    QTest::newRow("a part of a site is not enough") << H << QStringList{H + "/dir"} << none << none << 0 << false
                                                    << H;
    QTest::newRow("second site matches") << H << QStringList{"other.org", H} << none << none << 0 << true << H;

    // Queue: a part of a queued page, ignoring case.
    QTest::newRow("queued page") << H + "/dir/page.html" << none << QStringList{H + "/dir/page.html"} << none << 0
                                 << true << H + "/dir/page.html";
    // The link must lie within the queued page, so a folder counts as known once a page inside it
    // is queued.
    QTest::newRow("part of a queued page") << H + "/dir/" << none << QStringList{"x.org/a", H + "/dir/page.html"}
                                           << none << 0 << true << H + "/dir/";
    QTest::newRow("queue ignores case") << "HSITE.ORG/DIR/" << none << QStringList{H + "/dir/page.html"} << none << 0
                                        << true << "HSITE.ORG/DIR/";
    QTest::newRow("not in the queue") << H + "/other/" << none << QStringList{H + "/dir/page.html"} << none << 0
                                      << false << H + "/other/";

    // History: indices 0 to pagesFound.
    QTest::newRow("seen page") << H + "/dir/" << none << none << QStringList{H + "/dir/page.html"} << 1 << true
                               << H + "/dir/";
    // The entry stands at index 1 while pagesFound is 0, so reading ends at the empty index 0. The
    // row before has the same data with pagesFound 1 and finds it.
    QTest::newRow("entry above the top is not read") << H + "/dir/" << none << none
                                                     << QStringList{H + "/dir/page.html"} << 0 << false
                                                     << H + "/dir/";
    QTest::newRow("later entry") << H + "/b.html" << none << none << QStringList{H + "/a.html", H + "/b.html"} << 2
                                 << true << H + "/b.html";
    QTest::newRow("nothing anywhere") << H + "/new.html" << QStringList{"x.org"} << QStringList{"x.org/a"}
                                      << QStringList{"x.org/b"} << 1 << false << H + "/new.html";
}

void TestLinkTests::knownUrl()
{
    QFETCH(QString, link);
    QFETCH(QStringList, sites);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, history);
    QFETCH(int, pagesFound);
    QFETCH(bool, known);
    QFETCH(QString, normalised);

    ListItems list1, list2;
    Fill(list1, sites);
    Fill(list2, queue);
    // Sized in full so that any index below kPageHistorySize can be read. The unused entries are
    // empty, and an empty text contains no link that has characters.
    QVector<QString> pages(kPageHistorySize);
    for (int i = 0; i < history.size(); ++i)
        pages[i + 1] = history[i];

    // Normalises link in place, so the comparison with the expected text has to follow this call.
    QCOMPARE(IsKnownUrl(link, list1, list2, pages, pagesFound), known);
    QCOMPARE(link, normalised);
    // Looking a link up must not add it to the site list or the queue.
    QCOMPARE(list1.count(), sites.size());
    QCOMPARE(list2.count(), queue.size());
}

// A pagesFound of kPageHistorySize or more lies past the last index, and there IsKnownUrl answers
// true for any link, so a caller with a full history sees nothing as new.
void TestLinkTests::knownUrlHistoryFull()
{
    ListItems list1, list2;
    QVector<QString> pages(kPageHistorySize);
    pages[1] = H + "/a.html";

    QString link = H + "/new.html";
    // Index kPageHistorySize - 1 is empty at this point, so the link is unknown and the answer
    // true on the next line can come only from the count.
    QVERIFY(!IsKnownUrl(link, list1, list2, pages, kPageHistorySize - 1)); // the last entry is still read
    QVERIFY(IsKnownUrl(link, list1, list2, pages, kPageHistorySize));     // past it every link is known
    // Holds while kPageHistorySize is at most 250000; with a larger history this count would be an
    // ordinary index and the answer false.
    QVERIFY(IsKnownUrl(link, list1, list2, pages, 250000));
    QCOMPARE(link, H + "/new.html");

    // A match before the end still answers on its own.
    pages[kPageHistorySize - 1] = H + "/late.html";
    // With pagesFound one below the size the history does not yet count as full, so the answer
    // comes from the match in its last entry.
    QString late = H + "/late.html";
    QVERIFY(IsKnownUrl(late, list1, list2, pages, kPageHistorySize - 1));
}

// Two conditions are crossed: the site list must have an entry, and the link must lie in the
// current folder, ignoring letter case.
void TestLinkTests::internalLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("sites");
    QTest::addColumn<QString>("curDir");
    QTest::addColumn<bool>("internal");
    QTest::newRow("inside the folder") << H + "/dir/a.html" << 1 << H + "/dir/" << true;
    QTest::newRow("deeper") << H + "/dir/sub/a.html" << 2 << H + "/dir/" << true;
    QTest::newRow("ignores case") << "HSITE.ORG/DIR/a.html" << 1 << H + "/dir/" << true;
    QTest::newRow("outside the folder") << H + "/a.html" << 1 << H + "/dir/" << false;
    QTest::newRow("other host") << "x.org/dir/a.html" << 1 << H + "/dir/" << false;
    // The link lies in the folder, as in the first row, and fails for want of a site alone.
    QTest::newRow("empty site list") << H + "/dir/a.html" << 0 << H + "/dir/" << false;
}

void TestLinkTests::internalLink()
{
    QFETCH(QString, link);
    QFETCH(int, sites);
    QFETCH(QString, curDir);
    QFETCH(bool, internal);
    ListItems list1;
    // The names site0.org, site1.org and so on match none of the links, so the rows depend on how
    // many sites there are and not on their text.
    for (int i = 0; i < sites; ++i)
        list1.add(QStringLiteral("site%1.org").arg(i));
    QCOMPARE(IsInternalLink(link, list1, curDir), internal);
}

void TestLinkTests::linkingUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("linking");
    QTest::addColumn<QString>("normalised");

    // Shared by all rows but the last. An address counts as linking when it is part of one of
    // these texts, so the folder H/dir/ is found through the second.
    const QStringList rows{"x.org/links.html", H + "/dir/links.html"};
    QTest::newRow("same page") << H + "/dir/links.html" << rows << true << H + "/dir/links.html";
    QTest::newRow("folder of a row's page") << H + "/dir/" << rows << true << H + "/dir/";
    QTest::newRow("ignores case") << "HSITE.ORG/Dir/" << rows << true << "HSITE.ORG/Dir/";
    QTest::newRow("scheme and blanks removed") << " HTTP://" + H + "/dir/ " << rows << true << H + "/dir/";
    QTest::newRow("remnants in order") << "ttp://" + H << rows << true << H;
    QTest::newRow("p:// remnant") << "p://x.org" << rows << true << "x.org";
    QTest::newRow("www. is kept") << "http://www." + H + "/dir/" << rows << false << "www." + H + "/dir/";
    QTest::newRow("other page") << H + "/other/" << rows << false << H + "/other/";
    QTest::newRow("no rows") << H + "/dir/" << QStringList() << false << H + "/dir/";
}

void TestLinkTests::linkingUrl()
{
    QFETCH(QString, address);
    QFETCH(QStringList, urls);
    QFETCH(bool, linking);
    QFETCH(QString, normalised);
    QCOMPARE(IsLinkingUrl(address, urls), linking);
    QCOMPARE(address, normalised);
}

// The two answers differ in what they compare: a direct link contains the whole domain text,
// ignoring letter case, while a domain link needs its host to agree with the domain's, capitals
// included.
void TestLinkTests::directAndDomainLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("domainLink");
    QTest::addColumn<QString>("linkHost");

    const QString page = H + "/links.html";
    QTest::newRow("the links page itself") << page << page << true << true << H;
    QTest::newRow("another page of the host") << H + "/about.html" << page << false << true << H;
    QTest::newRow("www. host is neither") << "www." + H + "/about.html" << page << false << false << "www." + H;
    QTest::newRow("capital host: no domain link") << "HSITE.ORG/about.html" << page << false << false
                                                  << "HSITE.ORG";
    // Containing the page text in capitals is enough for a direct link, but the host "HSITE.ORG"
    // is not the domain's "hsite.org", so the same link is no domain link.
    QTest::newRow("capital host: direct with the page text") << "HSITE.ORG/LINKS.HTML" << page << true << false
                                                             << "HSITE.ORG";
    QTest::newRow("schemes removed from both") << "https://" + H + "/a" << "HTTP://" + page << false << true << H;
    QTest::newRow("http in the link") << "http://" + H + "/a" << page << false << true << H;
    QTest::newRow("bare host link") << H << page << false << true << H;
    QTest::newRow("bare own domain: direct") << H + "/about.html" << H << true << true << H;
    QTest::newRow("bare own domain: subdomain direct") << "www." + H + "/a" << H << true << false << "www." + H;
    QTest::newRow("other site") << "x.org/a.html" << page << false << false << "x.org";
    QTest::newRow("domain named as a folder") << H + "/a.html" << H + "/dir/" << false << true << H;
    // Each text contains the empty text, so a bare containment test would call this link direct;
    // an empty domain has to be answered false on its own.
    QTest::newRow("empty domain matches nothing") << H + "/a.html" << "" << false << false << H;
    // The link begins with a slash, so its host is empty like the domain, and two empty hosts must
    // still not count as a match.
    QTest::newRow("empty domain, path link") << "/a.html" << "" << false << false << "";
}

void TestLinkTests::directAndDomainLink()
{
    QFETCH(QString, link);
    QFETCH(QString, domain);
    QFETCH(bool, direct);
    QFETCH(bool, domainLink);
    QFETCH(QString, linkHost);

    // IsDirectLink has to leave the link as it is, and it has to run first: IsDomainLink cuts the
    // link to its host, and "hsite.org" no longer contains "hsite.org/links.html".
    const QString original = link;
    QCOMPARE(IsDirectLink(link, domain), direct);
    QCOMPARE(link, original);
    QCOMPARE(IsDomainLink(link, domain), domainLink);
    QCOMPARE(link, linkHost); // reduced to its host in the caller's variable
}

// "www." removed with case, then lower case, on random texts.
void TestLinkTests::siteCompareFormFollowsThePlainRule()
{
    const QStringList pieces{"www.", "WWW.", "ww", "w", ".", "x", "A", "\u00C4", "\u00E4", "/", "wwww."};
    QRandomGenerator rng(5);
    for (int round = 0; round < 20000; ++round) {
        const QString text = RandomPieces(rng, pieces, 5);
        // remove edits the text it is called on, so the plain rule works on a copy.
        QCOMPARE(SiteCompareForm(text), QString(text).remove(QLatin1String("www.")).toLower());
    }
}

// The test on a copy answers as the test that reduces the link, on random links.
void TestLinkTests::domainLinkOfACopy()
{
    // Schemes also arise from "https:" followed by slashes, and the two spellings of the host test
    // that letter case counts.
    const QStringList pieces{"http://", "HTTPS://", "https:", ":", "/", "//", "my.example", "My.example", "www.",
                             "x", "links.html", ""};
    const QStringList domains{"my.example", "http://my.example/links.html", "MY.example", "", "my.example/"};
    QRandomGenerator rng(88);
    for (int round = 0; round < 20000; ++round) {
        const QString link = RandomPieces(rng, pieces, 5);
        const QString domain = domains[int(rng.bounded(domains.size()))];
        // IsDomainLink cuts its argument, so it gets a copy of its own. With one shared variable
        // the result would hang on which argument of QCOMPARE is evaluated first, an order C++
        // leaves open.
        QString reduced = link;
        QCOMPARE(IsDomainLinkOf(link, domain), IsDomainLink(reduced, domain));
    }
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The moc include has
// to stay in this source because the Q_OBJECT class is declared here and not in a header.
QTEST_GUILESS_MAIN(TestLinkTests)
#include "test_link_tests.moc"
