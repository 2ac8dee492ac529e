// The address taken from a page line's first "href=", and the links dropped; the page
// prepared for reading (blanks after "href=", a line break before each) and its lines.

#include <QtTest>

#include "base/fold_search.h"
#include "base/yield.h"
#include "scan/link_extraction.h"
#include "support/counting_yield.h"

namespace {

// Characters that fold in interesting ways: ASCII letters of both cases, the two
// characters that fold onto ASCII (long s, Kelvin sign), others that fold but not onto
// ASCII, a surrogate pair and lone surrogates.
const char16_t kAlphabet[] = {u'a', u'A', u's', u'S', u'k', u'K', u'h', u'H', u'r', u'e', u'f', u'=',
                              u' ', u'<', u'"', u'/', u'.', 0x017F, 0x212A, 0x0130, 0x0131, 0x00C5,
                              0x00E5, 0x212B, 0x00DF, 0x1E9E, 0xD835, 0xDC00, u'\r', u'\n'};

QString RandomText(QRandomGenerator& rng, int maxLength, bool asciiOnly)
{
    const int alphabet = asciiOnly ? 16 : int(sizeof kAlphabet / sizeof *kAlphabet);
    QString text;
    const int n = int(rng.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i) {
        if (!asciiOnly && rng.bounded(12) == 0) {
            text += QChar(0xD835); // a whole surrogate pair now and then
            text += QChar(0xDC00 + char16_t(rng.bounded(26)));
            continue;
        }
        text += QChar(kAlphabet[rng.bounded(alphabet)]);
    }
    return text;
}

// The plain rule of link extraction, written out with Qt's own searches.
QString PlainExtract(const QString& line)
{
    const qsizetype at = line.indexOf(QLatin1String("href="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    QString working = line.mid(at);
    working.replace(QStringLiteral("href=\""), QStringLiteral("href="), Qt::CaseInsensitive);
    working.replace(QStringLiteral("href='"), QStringLiteral("href="), Qt::CaseInsensitive);
    qsizetype end = -1;
    for (qsizetype k = 0; k + 1 < working.size() && end < 0; ++k)
        if (working[k] == QLatin1Char('\'') || working[k] == QLatin1Char('"') || working[k] == QLatin1Char('>'))
            end = k;
    QString link = end >= 0 ? working.left(end) : working.left(std::max<qsizetype>(0, working.size() - 2));
    link.replace(QStringLiteral("href="), QString(), Qt::CaseInsensitive);
    while (link.startsWith(QLatin1Char(' ')))
        link.remove(0, 1);
    while (link.endsWith(QLatin1Char(' ')))
        link.chop(1);
    if (link.contains(QLatin1Char(' ')))
        link.truncate(link.indexOf(QLatin1Char(' ')));
    if (link.size() < 6)
        return {};
    for (const char* word : {"javascript", "mailto", "file://", "unsaved:", "#"})
        if (link.contains(QLatin1String(word), Qt::CaseInsensitive))
            return {};
    for (const char* ending : {".mpg", ".js", ".mpeg", ".swf", ".avi", ".jpg", ".jpeg", ".gif", ".bmp", ".mov",
                               ".rm", ".mp3", ".wav", ".ra", ".pdf", ".css", ".exe", ".sit", ".zip", ".msi",
                               ".ppt", ".doc", ".xls", ".ico"})
        if (link.endsWith(QLatin1String(ending)))
            return {};
    return link;
}

const QStringList kExtractPieces{"href=", "HREF=", "hRef", "=", "\"", "'", ">", " ", "page.html", "x.JPG", ".jpg",
                                 "a.ht", "mailto:", "#", "JavaScript", "//", "/", ".", "file://", "ab",
                                 "href=\"", "href='", "\"'", "'\"", "java\u017Fcript", "MAILTO", "FILE://",
                                 "Unsaved:", "unsaved", "mail", "j", "x"};

} // namespace

class TestLinkExtraction : public QObject {
    Q_OBJECT
private slots:
    void extract_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("link"); // empty: dropped
        QTest::newRow("double quotes") << "href=\"page2.html\" class=\"x\">two</a>" << "page2.html";
        QTest::newRow("single quotes") << "href='page2.html'>two</a>" << "page2.html";
        QTest::newRow("text before the href") << "<a class=x href=\"p/q.html\">" << "p/q.html";
        QTest::newRow("upper case") << "HREF=\"Page2.html\">" << "Page2.html";
        QTest::newRow("to the end of the line loses two") << "href=dir/page.html" << "dir/page.ht";
        QTest::newRow("closing > as the last character") << "href=page.asp>" << "page.as";
        QTest::newRow("blank ends the value") << "href=page3.html target=_blank>" << "page3.html";
        QTest::newRow("blanks inside quotes trimmed") << "href=\"  page4.html  \">" << "page4.html";
        QTest::newRow("no href") << "<p>nothing</p>" << "";
        QTest::newRow("too short") << "href=\"a.htm\">" << "";
        QTest::newRow("six characters pass") << "href=\"ab.htm\">" << "ab.htm";
        QTest::newRow("javascript") << "href=\"javascript:go()\">" << "";
        QTest::newRow("mailto any case") << "href=\"MAILTO:me@x.example\">" << "";
        QTest::newRow("anchor") << "href=\"index.html#top\">" << "";
        QTest::newRow("file") << "href=\"file://c/x.html\">" << "";
        QTest::newRow("unsaved") << "href=\"unsaved:///x.html\">" << "";
        QTest::newRow(".jpg dropped") << "href=\"photo.jpg\">" << "";
        QTest::newRow(".JPG kept") << "href=\"photo.JPG\">" << "photo.JPG";
        QTest::newRow(".pdf dropped") << "href=\"paper.pdf\">" << "";
        QTest::newRow(".Pdf kept") << "href=\"paper.Pdf\">" << "paper.Pdf";
        QTest::newRow(".css dropped") << "href=\"style.css\">" << "";
        QTest::newRow(".js dropped") << "href=\"script.js\">" << "";
        QTest::newRow(".ico dropped") << "href=\"favicon.ico\">" << "";
        QTest::newRow("query kept") << "href=\"list.php?p=2\">" << "list.php?p=2";
        QTest::newRow("first href of the line only") << "href=\"one.html\"><a href=\"two.html\">" << "one.html";
    }
    void extract()
    {
        QFETCH(QString, line);
        QFETCH(QString, link);
        QCOMPARE(ExtractHrefLink(line), link);
    }

    void normalise_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("normalised");
        const auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
        QTest::newRow("no href") << "<p>no link here</p>" << "<p>no link here</p>";
        QTest::newRow("blank before the sign stays") << "href =x" << "href =x";
        QTest::newRow("any case, written in lower case") << "a HREF=x hReF=y" << "a \r\nhref=x \r\nhref=y";
        QTest::newRow("two blanks go in the pass for two") << "a href=" + blanks(2) + "x" << "a \r\nhref=x";
        // 10: eight go, the two left go in the pass for two.
        QTest::newRow("ten blanks") << "href=" + blanks(10) + "x" << "\r\nhref=x";
        // 8 + 7 + ... + 1 = 36 is the most the passes take.
        QTest::newRow("thirty-six blanks") << "href=" + blanks(36) + "x" << "\r\nhref=x";
        QTest::newRow("thirty-seven blanks keep one") << "href=" + blanks(37) + "x" << "\r\nhref= x";
        QTest::newRow("forty blanks keep four") << "href=" + blanks(40) + "x" << "\r\nhref=" + blanks(4) + "x";
        QTest::newRow("tab is no blank") << "href=\tx" << "\r\nhref=\tx";
        QTest::newRow("back to back") << "href=HREF= x" << "\r\nhref=\r\nhref=x";
        QTest::newRow("at the end") << "<a href=" << "<a \r\nhref=";
        QTest::newRow("blanks only after it") << "href=" + blanks(3) << "\r\nhref=";
    }
    void normalise()
    {
        QFETCH(QString, page);
        QFETCH(QString, normalised);
        QCOMPARE(NormaliseHrefs(page), normalised);
    }

    // The reader gives the lines of a line-by-line read of the page with a final line
    // break added, as PageLines does on that text.
    void lineReader_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty page: one empty line") << "" << QStringList{""};
        QTest::newRow("one line") << "abc" << QStringList{"abc"};
        QTest::newRow("final break gives an empty line") << "abc\r\n" << QStringList{"abc", ""};
        QTest::newRow("lone CR breaks") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("lone LF does not") << "a\nb" << QStringList{"a\nb"};
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("final CR") << "a\r" << QStringList{"a", ""};
        QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\r\nc")
                                    << QStringList{QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "c"};
    }
    void lineReader()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, lines);
        QStringList read;
        PageLineReader reader(page);
        QStringView line;
        for (int i = 0; i < 100 && reader.next(line); ++i)
            read << line.toString();
        QCOMPARE(read, lines);
        QCOMPARE(PageLines(page + QStringLiteral("\r\n")), lines);
        QVERIFY(!reader.next(line));
    }

    // The fast case-insensitive search gives Qt's answers, position for position.
    void foldSearchAnswersAsQt()
    {
        QRandomGenerator rng(20240917);
        for (int round = 0; round < 4000; ++round) {
            // Short texts and long ones: a long text is searched another way.
            const QString text = RandomText(rng, round % 2 ? 24 : 160, false);
            const QString needle = RandomText(rng, 4, rng.bounded(5) != 0);
            for (qsizetype from = 0; from <= text.size() + 1; ++from)
                QCOMPARE(FoldSearch::IndexOfNoCase(text, needle, from), text.indexOf(needle, from, Qt::CaseInsensitive));
            QCOMPARE(FoldSearch::ContainsNoCase(text, needle), text.contains(needle, Qt::CaseInsensitive));
            if (!needle.isEmpty()) {
                const QString with = RandomText(rng, 3, true);
                QCOMPARE(FoldSearch::ReplaceNoCase(text, QStringView(needle), with),
                         QString(text).replace(needle, with, Qt::CaseInsensitive));
            }
            if (FoldSearch::IsAscii(needle)) {
                const QByteArray latin1 = needle.toLatin1();
                const QLatin1StringView view(latin1);
                QCOMPARE(FoldSearch::IndexOfNoCase(text, view), text.indexOf(view, 0, Qt::CaseInsensitive));
            }
        }
    }

    void foldSearchCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("at");
        QTest::newRow("upper case text") << "xxHREF=" << "href=" << 2;
        QTest::newRow("upper case needle") << "a href=" << "HREF=" << 2;
        QTest::newRow("long s is s") << QString::fromUtf16(u"<?ph\u017F") << "<?PHS" << 0;
        QTest::newRow("Kelvin sign is k") << QString::fromUtf16(u"www.\u212Aey.com") << "key" << 4;
        QTest::newRow("dotted capital I is no i") << QString::fromUtf16(u"\u0130ndex") << "index" << -1;
        QTest::newRow("dotless i is no i") << QString::fromUtf16(u"\u0131ndex") << "index" << -1;
        QTest::newRow("Angstrom sign folds, but not to ASCII") << QString::fromUtf16(u"\u212B") << QString::fromUtf16(u"\u00E5") << 0;
        QTest::newRow("needle longer than the text") << "abc" << "abcd" << -1;
        QTest::newRow("match at the very end") << "xyzabc" << "ABC" << 3;
        QTest::newRow("empty needle") << "abc" << "" << 0;
        QTest::newRow("empty text") << "" << "a" << -1;
    }
    void foldSearchCases()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, at);
        QCOMPARE(text.indexOf(needle, 0, Qt::CaseInsensitive), at); // the rule the search copies
        QCOMPARE(FoldSearch::IndexOfNoCase(text, needle), at);
        // The same in a long text, which is searched another way.
        if (!needle.isEmpty()) {
            const QString padding(100, QLatin1Char('.'));
            QCOMPARE(FoldSearch::IndexOfNoCase(padding + text + padding, needle, 1), at < 0 ? -1 : at + 100);
        }
    }

    // A long text: the search finds every occurrence Qt finds, in order.
    void foldSearchOnAPage()
    {
        QRandomGenerator rng(7);
        QString page;
        for (int i = 0; i < 3000; ++i) {
            page += RandomText(rng, 12, false);
            if (rng.bounded(10) == 0)
                page += rng.bounded(2) ? QStringLiteral("<TITLE>Object Moved") : QStringLiteral(" HrEf=");
        }
        for (const char* needle : {"<title>object moved", "href=", "s", "kk", "\"/"}) {
            const QLatin1StringView view(needle);
            qsizetype from = 0;
            int found = 0;
            for (;;) {
                const qsizetype want = page.indexOf(view, from, Qt::CaseInsensitive);
                QCOMPARE(FoldSearch::IndexOfNoCase(page, view, from), want);
                QCOMPARE(FoldSearch::IndexOfNoCase(page, QString(view), from), want);
                if (want < 0)
                    break;
                ++found;
                from = want + 1;
            }
            QVERIFY2(found > 0, needle);
        }
    }

    // Extraction is the plain rule, written out here with Qt's own calls: the text
    // from the first "href=", its quote removed, up to the first quote or ">" among
    // all but the last character (else all but the last two), "href=" removed,
    // blanks trimmed, cut at a blank, then the drops.
    void extractFollowsThePlainRule()
    {
        const QStringList& pieces = kExtractPieces;
        QRandomGenerator rng(31);
        for (int round = 0; round < 40000; ++round) {
            QString line;
            const int n = int(rng.bounded(12));
            for (int i = 0; i < n; ++i)
                line += rng.bounded(5) ? pieces[int(rng.bounded(pieces.size()))] : RandomText(rng, 3, false);
            QCOMPARE(ExtractHrefLink(line), PlainExtract(line));
        }
    }

    // A line of thousands or millions of characters gives the plain rule's link, copied
    // a piece at a time: a short link without a turn, a long one turning more than once;
    // a stop gives nothing and no further turn.
    void longLinesFollowThePlainRule()
    {
        QRandomGenerator rng(43);
        qsizetype longest = 0;
        for (int round = 0; round < 400; ++round) {
            QString line;
            for (int part = 0; part < 3; ++part) {
                const int n = int(rng.bounded(4));
                for (int i = 0; i < n; ++i)
                    line += kExtractPieces[int(rng.bounded(kExtractPieces.size()))];
                // A long run of address characters, which the searches skip in blocks.
                const qsizetype run = round < 4 ? 2 * kLongTextChars + 3 : 4096 + qsizetype(rng.bounded(200));
                line += QStringLiteral("dir/").repeated(run / 4 + 1);
            }
            const QString expected = PlainExtract(line);
            longest = std::max(longest, expected.size());
            CountingSlices counted;
            const std::optional<QString> link = ExtractHrefLink(line, counted.slices);
            QVERIFY(link.has_value());
            QCOMPARE(*link, expected);
            if (expected.size() < kLongTextChars)
                QCOMPARE(counted.calls, 0);
            const auto extract = [&line](SlicedYield& slices) { return ExtractHrefLink(line, slices); };
            if (expected.size() > 2 * kLongTextChars)
                QCOMPARE(PiecesFault(extract, expected), QString());
        }
        QVERIFY(longest > 2 * kLongTextChars);
    }

    // The engine reads the lines of a page as views; they are the lines the page
    // file gives, which ends with CR LF.
    void lineViewsAreThePageFileLines()
    {
        QRandomGenerator rng(77);
        const QStringList pieces{"\r", "\n", "\r\n", "ab", "href=x", " "};
        for (int round = 0; round < 3000; ++round) {
            QString page;
            const int n = int(rng.bounded(10));
            for (int i = 0; i < n; ++i)
                page += pieces[int(rng.bounded(pieces.size()))];
            const QStringList expected = PageLines(page + QStringLiteral("\r\n"));
            const QList<QStringView> views = PageLineViews(page);
            QStringList got;
            for (const QStringView v : views)
                got << v.toString();
            QCOMPARE(got, expected);
        }
    }

    // The flat page file's text: every CR and LF gone, everything else kept in order.
    void withoutLineBreaks()
    {
        QRandomGenerator rng(12);
        for (int round = 0; round < 2000; ++round) {
            const QString text = RandomText(rng, 70, false);
            QString expected = text;
            expected.remove(QLatin1Char('\r'));
            expected.remove(QLatin1Char('\n'));
            QCOMPARE(WithoutLineBreaks(text), expected);
        }
        QCOMPARE(WithoutLineBreaks(u"\r\n\r\n"), QString());
        // Written into a string that shares its text: the other keeps it.
        QString other = QStringLiteral("keep\r\nthis, a longer text");
        QString out = other;
        WithoutLineBreaksInto(u"a\r\nb", out);
        QCOMPARE(out, QStringLiteral("ab"));
        QCOMPARE(other, QStringLiteral("keep\r\nthis, a longer text"));
        WithoutLineBreaksInto(u"longer\rtext than before\n", out);
        QCOMPARE(out, QStringLiteral("longertext than before"));
    }

    // A page of millions of characters is normalised and flattened a piece at a time,
    // turning more than once, into what the whole-page versions give; a stop gives
    // nothing and no further turn.
    void longPageInSlices()
    {
        QRandomGenerator rng(8);
        QString page;
        const QStringList pieces{"href=", "HREF=    ", "\r\n", "\r", "\n", "a.html", " "};
        while (page.size() < 2 * kLongTextChars + 11) {
            page += pieces[int(rng.bounded(pieces.size()))];
            page += QString(int(rng.bounded(3000)), QLatin1Char('x'));
        }
        const auto normalise = [&page](SlicedYield& slices) { return NormaliseHrefs(page, slices); };
        QCOMPARE(PiecesFault(normalise, NormaliseHrefs(page)), QString());
        // Into a buffer that holds an older text, as the page step's does.
        QString flat = QStringLiteral("old text");
        const auto flatten = [&](SlicedYield& slices) {
            return WithoutLineBreaksInto(page, flat, slices) ? std::optional<QString>(flat) : std::nullopt;
        };
        QCOMPARE(PiecesFault(flatten, WithoutLineBreaks(page)), QString());
    }

    // Page saving's normalisation is the plain rule: eight case-insensitive passes
    // removing "href=" with eight blanks down to one, then every "href=" on a line of
    // its own, in lower case.
    void normaliseHrefsFollowsThePlainRule()
    {
        const auto plain = [](QString page) {
            if (page.contains(QLatin1String("href= "), Qt::CaseInsensitive)) {
                for (int blanks = 8; blanks >= 1; --blanks)
                    page.replace(QStringLiteral("href=") + QString(blanks, QLatin1Char(' ')), QStringLiteral("href="),
                                 Qt::CaseInsensitive);
            }
            return page.replace(QStringLiteral("href="), QStringLiteral("\r\nhref="), Qt::CaseInsensitive);
        };
        const QStringList pieces{"href=", "HREF=", "hReF=", "href", "=", " ", "  ", "\"a.html\"", "x", "\r\n"};
        QRandomGenerator rng(99);
        for (int round = 0; round < 3000; ++round) {
            QString page;
            const int n = int(rng.bounded(30));
            for (int i = 0; i < n; ++i)
                page += rng.bounded(4) ? pieces[int(rng.bounded(pieces.size()))] : RandomText(rng, 3, false);
            QCOMPARE(NormaliseHrefs(page), plain(page));
        }
        QCOMPARE(NormaliseHrefs(QStringLiteral("a HREF=   \"b\"")), QStringLiteral("a \r\nhref=\"b\""));
        QCOMPARE(NormaliseHrefs(QStringLiteral("no link here")), QStringLiteral("no link here"));
    }

    // Page saving's steps on a big page go a piece at a time with turns between the
    // pieces: the result is the same wherever the pieces end ("href=", its blanks and
    // line breaks cut in two among them), and a turn that says stop ends the step.
    void pageStepsInPieces()
    {
        const QStringList pieces{"href=", "HREF=", "href", "=", " ", "   ", "\"a.html\"", "x", "\r\n", "\r", "\n"};
        QRandomGenerator rng(31);
        for (int round = 0; round < 400; ++round) {
            QString page;
            const int n = int(rng.bounded(16));
            for (int i = 0; i < n; ++i)
                page += rng.bounded(4) ? pieces[int(rng.bounded(pieces.size()))] : RandomText(rng, 3, false);
            const QString normalised = NormaliseHrefs(page);
            const QString flat = WithoutLineBreaks(page);
            const QList<QStringView> lines = PageLineViews(page);
            for (const qsizetype piece : {1, 2, 3, 4, 5, 6, 7, 9, 13, 1 << 20}) {
                int turns = 0;
                const AutomationYield yield = [&turns] { ++turns; return true; };
                SlicedYield slices(yield, 0);
                const std::optional<QString> normalisedInPieces = NormaliseHrefs(page, slices, piece);
                QVERIFY(normalisedInPieces);
                QCOMPARE(*normalisedInPieces, normalised);
                QString out = QStringLiteral("old text");
                QVERIFY(WithoutLineBreaksInto(page, out, slices, piece));
                QCOMPARE(out, flat);
                const std::optional<QList<QStringView>> linesInPieces = PageLineViews(page, slices, piece);
                QVERIFY(linesInPieces);
                QCOMPARE(*linesInPieces, lines);
                if (page.size() > piece + 1)
                    QVERIFY(turns > 0);
            }
        }

        // Long enough for turns in every step; the n-th turn says stop.
        QString page;
        for (int i = 0; i < 20; ++i)
            page += QStringLiteral("<a href=\"p%1.html\">p</a>\r\n").arg(i);
        for (const int stopAt : {1, 2, 5}) {
            int turns = 0;
            const AutomationYield yield = [&turns, stopAt] { return ++turns < stopAt; };
            SlicedYield slices(yield, 0);
            QVERIFY(!NormaliseHrefs(page, slices, 10));
            QCOMPARE(turns, stopAt);
            turns = 0;
            QString out;
            QVERIFY(!WithoutLineBreaksInto(page, out, slices, 10));
            QCOMPARE(turns, stopAt);
            turns = 0;
            QVERIFY(!PageLineViews(page, slices, 10));
            QCOMPARE(turns, stopAt);
        }
    }
};

QTEST_GUILESS_MAIN(TestLinkExtraction)
#include "test_link_extraction.moc"
