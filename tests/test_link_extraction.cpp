// The address taken from a page line's first "href=", and the links dropped.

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
};

QTEST_GUILESS_MAIN(TestLinkExtraction)
#include "test_link_extraction.moc"
