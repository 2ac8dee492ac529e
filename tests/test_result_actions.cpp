// Actions on the result and error lists: the addresses rows open, the copy items and
// the hand-made verdicts.

#include "projects/result_actions.h"
#include "base/list_items.h"
#include "support/lists.h"

#include <QtTest>

namespace {

// Colours are packed numbers with red in the lowest byte and blue in the third, so 255 * 65536 =
// 16711680 is pure blue and plain 255 is pure red.
constexpr int Blue = 16711680;
constexpr int Red = 255;

} // namespace

// Each slot builds its own lists, so the slots share no state and can run in any order. A slot
// with a matching _data function runs once per row of that table. List rows count from 1.
class TestResultActions : public QObject {
    Q_OBJECT
private slots:
    void browseAddress_data();
    void browseAddress();
    void selectedRowsOpen();
    void externalAddress_data();
    void externalAddress();
    void copyFields();
    void marks_data();
    void marks();
    void marksWithoutRow();
};

void TestResultActions::browseAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("host, path and query")
        << "host.com/dir/page.php?key=value&x=1" << "http://host.com/dir/page.php?key=value&x=1";
    QTest::newRow("http kept") << "http://a.com/x" << "http://a.com/x";
    QTest::newRow("https in capitals kept") << "HTTPS://a.com" << "HTTPS://a.com";
    // Only the start of the address counts. A search for "http" anywhere would leave this one, and
    // the next, without a scheme.
    QTest::newRow("http inside the path only") << "a.com/http-guide.html" << "http://a.com/http-guide.html";
    QTest::newRow("address in the query") << "a.com/go?u=http://b.com" << "http://a.com/go?u=http://b.com";
    QTest::newRow("blanks around") << "  a.com/x  " << "http://a.com/x";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only blanks") << "   " << "";
}

void TestResultActions::browseAddress()
{
    QFETCH(QString, address);
    QTEST(BrowseAddress(address), "expected");
}

void TestResultActions::selectedRowsOpen()
{
    ListItems List3, lstErr;
    // Fill splits at "|": the site becomes the row's text and the rest sub-items 1 to 3, with the
    // URL in 3. The second row leaves its URL empty.
    Fill(List3, {"a.com|Direct Link|001|a.com/links?x=1", "b.com|None Found|000|"});
    // Error rows are shorter: the message is the text and the address is sub-item 1.
    Fill(lstErr, {"Timeout|c.com/slow", "Server Error|http://d.com/err"});

    // These checks must come before the first setSelectedIndex, while no row is selected.
    QCOMPARE(ResultBrowseAddress(List3), QString()); // nothing selected
    QCOMPARE(ErrorBrowseAddress(lstErr), QString());
    QCOMPARE(ErrorExternalAddress(lstErr), QString());

    List3.setSelectedIndex(1);
    QCOMPARE(ResultBrowseAddress(List3), QString("http://a.com/links?x=1"));
    List3.setSelectedIndex(2);
    QCOMPARE(ResultBrowseAddress(List3), QString()); // a row without URL opens nothing

    lstErr.setSelectedIndex(1);
    QCOMPARE(ErrorBrowseAddress(lstErr), QString("http://c.com/slow"));
    QCOMPARE(ErrorExternalAddress(lstErr), QString("http://c.com/slow"));
    lstErr.setSelectedIndex(2);
    QCOMPARE(ErrorExternalAddress(lstErr), QString("http://d.com/err"));
}

// Stricter than the browse rule: only http and https addresses with a host come through, and
// anything else gives an empty string, so nothing is opened.
void TestResultActions::externalAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no scheme") << "a.com/x?y=1&z=2" << "http://a.com/x?y=1&z=2";
    QTest::newRow("http") << "http://a.com/" << "http://a.com/";
    QTest::newRow("https in capitals") << "HTTPS://a.com/" << "HTTPS://a.com/";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("ftp") << "ftp://files.a.com/x" << "";
    QTest::newRow("script") << "javascript:alert(1)" << "";
    // The scheme is accepted here, but the third slash starts the path and leaves the host empty.
    QTest::newRow("no host") << "http:///path" << "";
    QTest::newRow("empty") << "" << "";
}

void TestResultActions::externalAddress()
{
    QFETCH(QString, address);
    QTEST(ExternalAddress(address), "expected");
}

void TestResultActions::copyFields()
{
    ListItems List3;
    Fill(List3, {"a.com|Direct Link|001|a.com/links", "b.com|None Found|000|b.com/"});
    QCOMPARE(CopyFieldText(List3, CopyField::Site), QString());
    QCOMPARE(CopyFieldText(List3, CopyField::Url), QString());
    List3.setSelectedIndex(2);
    QCOMPARE(CopyFieldText(List3, CopyField::Site), QString("b.com"));
    QCOMPARE(CopyFieldText(List3, CopyField::Url), QString("b.com/"));
}

// The first three columns set up the row and the mark, the last four say what must be there
// afterwards.
void TestResultActions::marks_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("newStatus");
    QTest::addColumn<int>("newIcon");
    QTest::addColumn<int>("newColor");
    QTest::addColumn<bool>("changed");

    // The marks travel through the table as int, and marks() casts them back to ResultMark.
    const int found = int(ResultMark::Found), none = int(ResultMark::NoneFound);
    QTest::newRow("missing marked found") << "Missing 002" << 1 << found << "Direct Link" << 2 << Blue << true;
    QTest::newRow("none found marked found") << "None Found" << 1 << found << "Direct Link" << 2 << Blue << true;
    QTest::newRow("direct marked none found") << "Direct Link" << 2 << none << "None Found" << 1 << Red << true;
    QTest::newRow("domain link marked none found") << "Domain Link" << 2 << none << "None Found" << 1 << Red << true;
    // Nothing counts as changed when status and icon already fit the mark, yet the mark's colour
    // is expected although marks() gives row 2 none.
    QTest::newRow("already found") << "Direct Link" << 2 << found << "Direct Link" << 2 << Blue << false;
    QTest::newRow("already none found") << "None Found" << 1 << none << "None Found" << 1 << Red << false;
    // The status already fits, but the icon goes from 0 to 2, and that alone counts as a change.
    QTest::newRow("opened row without icon") << "Direct Link" << 0 << found << "Direct Link" << 2 << Blue << true;
}

void TestResultActions::marks()
{
    QFETCH(QString, status);
    QFETCH(int, icon);
    QFETCH(int, mark);
    ListItems List3;
    Fill(List3, {"other.com|Indirect Link|001|o", "a.com|" + status + "|007|a.com/x"});
    // Row 1 is the bystander. Its icon, colour and status are set apart from what a None Found
    // mark writes, so a write to the wrong row shows up below.
    List3.setSmallIcon(1, 2);
    List3.setForeColor(1, Blue);
    List3.setSmallIcon(2, icon);
    List3.setSelectedIndex(2);

    // This call does the marking, so it must stay ahead of the checks that read the row.
    QTEST(MarkSelectedResult(List3, ResultMark(mark)), "changed");
    QTEST(List3.subItem(2, 1), "newStatus");
    QTEST(List3.smallIcon(2), "newIcon");
    QTEST(List3.foreColor(2), "newColor");
    // The rest of the row and the other rows stay.
    QCOMPARE(List3.text(2), QString("a.com"));
    QCOMPARE(List3.subItem(2, 2), QString("007"));
    QCOMPARE(List3.subItem(2, 3), QString("a.com/x"));
    QCOMPARE(List3.subItem(1, 1), QString("Indirect Link"));
    QCOMPARE(List3.smallIcon(1), 2);
    QCOMPARE(List3.foreColor(1), Blue);
}

void TestResultActions::marksWithoutRow()
{
    ListItems List3;
    Fill(List3, {"a.com|Missing 001|000|a.com"});
    List3.setSmallIcon(1, 1);
    QVERIFY(!MarkSelectedResult(List3, ResultMark::Found));
    // With one row the only valid index is 1, so 0 and 2 are the nearest misses on either side.
    // Both must return false and leave the row alone.
    QVERIFY(!MarkResult(List3, 0, ResultMark::Found));
    QVERIFY(!MarkResult(List3, 2, ResultMark::NoneFound));
    QCOMPARE(List3.subItem(1, 1), QString("Missing 001"));
    QCOMPARE(List3.smallIcon(1), 1);
    // An explicit index works with nothing selected, which shows that the refusals above came from
    // the index and not from the list.
    QVERIFY(MarkResult(List3, 1, ResultMark::Found));
    QCOMPARE(List3.subItem(1, 1), QString("Direct Link"));
}

QTEST_GUILESS_MAIN(TestResultActions)
#include "test_result_actions.moc"
