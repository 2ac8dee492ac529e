// The address taken from a page line's first "href=", and the links dropped; the page
// prepared for reading (blanks after "href=", a line break before each) and its lines.

#include <QtTest>

#include "scan/link_extraction.h"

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
};

QTEST_GUILESS_MAIN(TestLinkExtraction)
#include "test_link_extraction.moc"
