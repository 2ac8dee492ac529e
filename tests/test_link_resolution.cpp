// Link resolution: the plain text rules that turn an "href=" value into a
// scheme-less page address, and the parent folder of an address.

#include "scan/link_resolution.h"

#include "support/counting_yield.h"
#include "support/random_pieces.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// A host that names itself ("www."), and one that contains none of the host marks.
const QString H = QStringLiteral("www.hsite.org");
const QString G = QStringLiteral("gsite.org");
} // namespace

// QtTest runs the private slots as tests and first calls the slot of the same name plus "_data" to
// fill the rows, so a test and its table must be renamed together.
class TestLinkResolution : public QObject {
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void resolveSlashRuns_data();
    void resolveSlashRuns();
    void backDirTable_data();
    void backDirTable();
    void helpersFollowThePlainRules();
    void longLinkInSlices_data();
    void longLinkInSlices();
};

void TestLinkResolution::longLinkInSlices_data()
{
    QTest::addColumn<QString>("link");
    // Four characters repeated kLongTextChars / 2 times give twice kLongTextChars, plus 7 for the
    // page name. The cut ending "page.ht" brings the ending repair into the long case too.
    const QString tail = QStringLiteral("abc/").repeated(kLongTextChars / 2) + QStringLiteral("page.ht");
    QTest::newRow("root-relative") << "/" + tail;
    QTest::newRow("up a folder") << "../" + tail;
    QTest::newRow("same folder") << "./" + tail;
    QTest::newRow("relative") << tail;
    QTest::newRow("absolute") << "http://" + G + "/" + tail;
}

// A link of millions of characters resolves as a short one does, the text put in front
// of it copied a piece at a time, turning more than once; a stop gives nothing and no
// further turn.
void TestLinkResolution::longLinkInSlices()
{
    QFETCH(QString, link);
    const QString dir = H + QStringLiteral("/dir/");
    QString plainLink = link;
    // The overload without slices supplies the expected text, so this test holds the sliced one to
    // it and leaves the rules themselves to the resolve table. ResolveLink rewrites its first
    // argument, hence the separate plainLink.
    const QString expected = ResolveLink(plainLink, H, dir);
    QString slicedLink;
    // Starts from the untouched link at each call, because ResolveLink leaves its result in
    // slicedLink and a second run on that text would resolve an address already resolved.
    const auto resolve = [&](SlicedYield& slices) {
        slicedLink = link;
        return ResolveLink(slicedLink, H, dir, slices);
    };
    CountingSlices counted;
    const std::optional<QString> resolved = resolve(counted.slices);
    QVERIFY(resolved.has_value());
    QVERIFY(*resolved == expected);
    // Compared before the lambda is handed to PiecesFault, since each further run overwrites
    // slicedLink.
    QVERIFY(slicedLink == plainLink);
    // Only a text put in front is copied: an absolute link has none.
    if (link.startsWith(QLatin1String("http://")))
        QCOMPARE(counted.calls, 0);
    else
        QCOMPARE(PiecesFault(resolve, expected), QString());
}

void TestLinkResolution::resolve_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("curDir");
    QTest::addColumn<QString>("expected");

    const QString dir = H + "/dir/";
    // Current page H/dir/page.html.
    QTest::newRow("root-relative") << "/img/x.html" << H << dir << H + "/img/x.html";
    // Neither the current host nor its folder goes in front: what follows the two slashes is
    // already a full address.
    QTest::newRow("protocol-relative names its own host") << "//cdn.gsite.org/x.html" << H << dir
                                                          << "cdn.gsite.org/x.html";
    QTest::newRow("one level up") << "../x.html" << H << dir << H + "/x.html";
    // The first "../" turns H/dir/ into H/; the other two find no folder left to drop and change
    // nothing.
    QTest::newRow("up past the host stops at the host") << "../../../x.html" << H << dir << H + "/x.html";
    QTest::newRow("up from a deeper folder") << "../x.html" << H << H + "/a/b/" << H + "/a/x.html";
    // The "/." inside "x/./y.html" is replaced by ".", which gives "x./y.html" and not the
    // "x/y.html" a browser would reach. The row pins this result, as the next one does after two
    // steps up.
    QTest::newRow("up: '/.' in the rest becomes '.'") << "../x/./y.html" << H << dir << H + "/x./y.html";
    QTest::newRow("two up, '/.' in the rest") << "../../a/./b.html" << H << H + "/x/y/" << H + "/a./b.html";
    QTest::newRow("relative") << "other.html" << H << dir << H + "/dir/other.html";
    QTest::newRow("dot-slash is the current folder") << "./other.html" << H << dir << H + "/dir/other.html";
    QTest::newRow("dot-slash, every './' removed") << "./a/./b.html" << H << dir << H + "/dir/a/b.html";
    QTest::newRow("dot-slash on a plain host") << "./other.html" << G << G + "/dir/" << G + "/dir/other.html";
    QTest::newRow("http: absolute") << "http://" + G + "/a.html" << H << dir << G + "/a.html";
    QTest::newRow("http: capitals still absolute") << "HTTP://" + G + "/a.html" << H << dir << G + "/a.html";
    QTest::newRow("http: bare host gets '/'") << "http://" + G << H << dir << G + "/";
    QTest::newRow("https: absolute like http") << "https://" + G + "/a.html" << H << dir << G + "/a.html";
    QTest::newRow("https: bare host gets '/'") << "HTTPS://" + G << H << dir << G + "/";
    QTest::newRow("https: host mark keeps the host") << "https://www.gsite.org/a.html" << H << dir
                                                     << "www.gsite.org/a.html";
    QTest::newRow("no scheme, host mark: not prefixed") << "www.gsite.org/a.html" << H << dir
                                                        << "www.gsite.org/a.html";
    // The mark ".com" is found inside ".company", so the file name is taken for a host: no folder
    // goes in front, and having no slash it gets a closing "/" like a bare host.
    QTest::newRow("no scheme, .com somewhere: not prefixed") << "list.company.html" << H << dir
                                                             << "list.company.html/";
    QTest::newRow("no scheme, other host without mark: relative") << G + "/a.html" << H << dir
                                                                  << H + "/dir/" + G + "/a.html";
    // Ending repairs: only the end changes.
    QTest::newRow(".ht -> .htm") << "page.ht" << H << dir << H + "/dir/page.htm";
    QTest::newRow(".as -> .asp") << "x.as" << H << dir << H + "/dir/x.asp";
    QTest::newRow(".ph -> .php") << "x.ph" << H << dir << H + "/dir/x.php";
    // The matched ending is replaced by the lower-case one, while the text before it keeps its
    // capitals.
    QTest::newRow("end compared ignoring case") << "PAGE.HT" << H << dir << H + "/dir/PAGE.htm";
    // Case folding makes a long s an "s"; a letter with a mark stays itself.
    QTest::newRow("end: long s is s") << QString::fromUtf16(u"x.a\u017F") << H << dir << H + "/dir/x.asp";
    QTest::newRow("end: s with caron is no s") << QString::fromUtf16(u"x.a\u0161") << H << dir
                                               << H + QString::fromUtf16(u"/dir/x.a\u0161");
    QTest::newRow(".as inside the host stays") << "http://www.x.as.com/a.as" << H << dir
                                               << "www.x.as.com/a.asp";
    QTest::newRow("complete endings untouched") << "page.html" << H << dir << H + "/dir/page.html";
    QTest::newRow("/hre dropped") << "http://" + G + "/dir/hre" << H << dir << G + "/dir";
    QTest::newRow("/href dropped") << "http://" + G + "/dir/href" << H << dir << G + "/dir";
    QTest::newRow("/http: dropped") << "http://" + G + "/dir/http:" << H << dir << G + "/dir";
    QTest::newRow("/http dropped") << "http://" + G + "/dir/HTTP" << H << dir << G + "/dir";
    // Dropping "/hre" from "/a/http/hre" leaves "/a/http", whose end the later "/http" repair then
    // drops. In the opposite order "/http" would not yet stand at the end and would survive.
    QTest::newRow("repairs run in order: /hre then /http") << "http://" + G + "/a/http/hre" << H << dir
                                                           << G + "/a";
    // Below 7 characters no repair applies.
    QTest::newRow("6 characters: no repair") << "/b.ht" << "a" << "a/" << "a/b.ht";
    // The length that counts is that of the resolved address, not of the link: "/b.ht" has 5
    // characters in both rows, but "a/b.ht" has 6 and "ab/b.ht" has 7.
    QTest::newRow("7 characters: repaired") << "/b.ht" << "ab" << "ab/" << "ab/b.htm";
}

void TestLinkResolution::resolve()
{
    QFETCH(QString, link);
    QFETCH(QString, host);
    QFETCH(QString, curDir);
    QFETCH(QString, expected);

    // ResolveLink both returns the address and writes it into link, so link no longer holds the
    // row's input after this call.
    const QString result = ResolveLink(link, host, curDir);
    QCOMPARE(result, expected);
    QCOMPARE(link, expected); // the caller's variable holds the result too
}

void TestLinkResolution::resolveSlashRuns_data()
{
    QTest::addColumn<int>("slashes");
    QTest::addColumn<QString>("expected");
    // Four halving passes: up to 16 slashes become one, 17 leave two.
    QTest::newRow("2") << 2 << G + "/a.html";
    QTest::newRow("8") << 8 << G + "/a.html";
    QTest::newRow("16") << 16 << G + "/a.html";
    // Each pass turns a pair of slashes into one and keeps an odd one over: 17, 9, 5, 3, 2. With
    // 16 the run goes 8, 4, 2, 1.
    QTest::newRow("17") << 17 << G + "//a.html";
}

void TestLinkResolution::resolveSlashRuns()
{
    QFETCH(int, slashes);
    QFETCH(QString, expected);
    QString link = "http://" + G + QString(slashes, QLatin1Char('/')) + "a.html";
    QCOMPARE(ResolveLink(link, H, H + "/"), expected);
}

// One trailing slash is dropped, then the text is cut after its last remaining slash: G/dir/
// becomes G/dir and then G/. An address with no folder to leave ends as the host and a slash.
void TestLinkResolution::backDirTable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("page") << G + "/dir/page.html" << G + "/dir/";
    QTest::newRow("folder") << G + "/dir/" << G + "/";
    QTest::newRow("folder without slash") << G + "/dir" << G + "/";
    QTest::newRow("bare host") << G << G + "/";
    QTest::newRow("host with slash") << G + "/" << G + "/";
    // Dropping one of the two slashes leaves G/dir/, which already ends in a slash, so the cut
    // removes nothing more.
    QTest::newRow("only one trailing slash dropped") << G + "/dir//" << G + "/dir/";
    QTest::newRow("http kept") << "http://" + G + "/dir/x" << "http://" + G + "/dir/";
    QTest::newRow("HTTP written lower case") << "HTTP://" + G + "/dir/x" << "http://" + G + "/dir/";
    QTest::newRow("https kept") << "https://" + G + "/a/b" << "https://" + G + "/a/";
    QTest::newRow("http bare host loses the scheme") << "http://" + G << G + "/";
    QTest::newRow("https bare host loses the scheme") << "https://" + G + "/" << G + "/";
    QTest::newRow("empty") << QString() << "/";
    QTest::newRow("slash alone") << "/" << "/";
}

void TestLinkResolution::backDirTable()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const QString before = address;
    QCOMPARE(backDir(address), expected);
    QCOMPARE(address, before); // taken as a copy
}


// The host-mark test and the scheme removal are Qt's case-insensitive contains and
// replace, written out: compared on random links.
void TestLinkResolution::helpersFollowThePlainRules()
{
    // Fragments such as "ht", "tp" and "ww" let marks and schemes arise across joins. The long s
    // folds to "s", so "http", long s and "://" must count as https; the Kelvin sign folds to "k",
    // which no mark or scheme contains.
    const QStringList pieces{"http://", "HTTPS://", "hTtP://", "https:/", "http:", ":", "/", "//", "ww2.", "WWW.",
                             "ww", "w", ".", ".com", ".NET", ".edu", ".gOv", ".co", "x", "\u017F", "\u212A", "ht", "tp"};
    // The fixed seed gives the same links at each run, so a failing round can be repeated.
    QRandomGenerator rng(2024);
    for (int round = 0; round < 20000; ++round) {
        const QString link = RandomPieces(rng, pieces, 7);

        bool marked = false;
        for (const char* mark : {"ww2.", ".com", "www.", ".net", ".edu", ".gov"})
            marked = marked || link.contains(QLatin1String(mark), Qt::CaseInsensitive);
        QCOMPARE(HasHostMark(link), marked);

        QString plain = link;
        bool absolute = false;
        for (const char* scheme : {"http://", "https://"}) {
            if (plain.contains(QLatin1String(scheme), Qt::CaseInsensitive)) {
                plain.replace(QLatin1String(scheme), QString(), Qt::CaseInsensitive);
                absolute = true;
            }
        }
        QString fast = link;
        QCOMPARE(StripLinkSchemes(fast), absolute);
        QCOMPARE(fast, plain);
    }
}

QTEST_GUILESS_MAIN(TestLinkResolution)
#include "test_link_resolution.moc"
