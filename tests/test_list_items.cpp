// The list object behind every list view and list box.

#include "base/list_items.h"
#include "support/lists.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The rows' own texts from top to bottom, for comparing the order of a whole list at once.
QStringList texts(const ListItems& list)
{
    QStringList out;
    for (int r = 1; r <= list.count(); ++r)
        out << list.text(r);
    return out;
}

// Takes the same numbers as setSortKey(): 0 is the row's own text and n is sub-item n. The 0 needs
// its own branch because subItem(r, 0) gives an empty string.
QStringList column(const ListItems& list, int sub)
{
    QStringList out;
    for (int r = 1; r <= list.count(); ++r)
        out << (sub == 0 ? list.text(r) : list.subItem(r, sub));
    return out;
}

// Scans from the top, so the numbers come out ascending whatever order the rows were selected in.
QList<int> selectedRows(const ListItems& list)
{
    QList<int> out;
    for (int r = 1; r <= list.count(); ++r)
        if (list.selected(r))
            out << r;
    return out;
}

} // namespace

// Each test builds its own ListItems, so they can run in any order. Two numberings meet here: the
// list's own methods count rows and headers from 1, with 0 meaning no row, while the Qt model
// calls (index, data, headerData) count from 0.
class TestListItems : public QObject {
    Q_OBJECT
private slots:
    void rowsAreNumberedFromOneAndAppended();
    void headersAreNumberedFromOne();
    void subItems();
    void iconAndColourRoles();
    void removeMovesRowsAndCurrent_data();
    void removeMovesRowsAndCurrent();
    void clearEmptiesListAndSelection();
    void sortByColumn_data();
    void sortByColumn();
    void sortOnEmptyListChangesNothing();
    void sortKeepsEqualRowsInOrder();
    void newRowsAreAppendedInSortedMode();
    void selectionFollowsRowsAcrossSort();
    void singleSelectKeepsOneRow();
    void multiSelectKeepsSeveralRows();
    void leavingMultiSelectKeepsCurrentOnly();
    void columnWidthsInTwips();
    void modelContractHolds();
};

void TestListItems::rowsAreNumberedFromOneAndAppended()
{
    ListItems list;
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.add("first"), 1);
    QCOMPARE(list.add("second"), 2);
    QCOMPARE(list.add("third"), 3);
    QCOMPARE(list.count(), 3);
    QCOMPARE(texts(list), QStringList({"first", "second", "third"}));
    // 0 and 4 lie just outside the valid rows 1 to 3. Reading there gives an empty string, not an
    // error.
    QCOMPARE(list.text(0), QString());
    QCOMPARE(list.text(4), QString());
    list.setText(2, "middle");
    QCOMPARE(list.text(2), QString("middle"));
    list.setText(9, "nowhere"); // out of range: ignored
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.rowCount(), 3);
    // Model row 1 is list row 2, so the view side must show the changed text.
    QCOMPARE(list.data(list.index(1, 0), Qt::DisplayRole).toString(), QString("middle"));
}

void TestListItems::headersAreNumberedFromOne()
{
    ListItems list;
    QCOMPARE(list.columnCount(), 1); // the row's own text always has a column
    QCOMPARE(list.addColumn("Site"), 1);
    // The first header labels the column that was already there, so the count stays 1; only the
    // second header adds a column.
    QCOMPARE(list.columnCount(), 1);
    QCOMPARE(list.addColumn("URL"), 2);
    QCOMPARE(list.addColumn("Status"), 3);
    QCOMPARE(list.headerCount(), 3);
    QCOMPARE(list.columnCount(), 3);
    QCOMPARE(list.columnCaption(1), QString("Site"));
    QCOMPARE(list.columnCaption(3), QString("Status"));
    QCOMPARE(list.columnCaption(0), QString());
    QCOMPARE(list.columnCaption(4), QString());
    // Section 1 of the model is header 2, hence URL and not Site.
    QCOMPARE(list.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("URL"));
}

void TestListItems::subItems()
{
    ListItems list;
    list.addColumn("A");
    list.addColumn("B");
    list.addColumn("C");
    const int row = list.add("own");
    QCOMPARE(list.subItem(row, 1), QString()); // never set
    // Sub-item 2 is set before sub-item 1. The gap has to read as empty and accept a value later
    // without disturbing sub-item 2.
    list.setSubItem(row, 2, "second sub");
    QCOMPARE(list.subItem(row, 2), QString("second sub"));
    QCOMPARE(list.subItem(row, 1), QString());
    list.setSubItem(row, 1, "first sub");
    QCOMPARE(list.subItem(row, 1), QString("first sub"));
    QCOMPARE(list.text(row), QString("own")); // sub-items never touch the row's text
    // 0 is not another name for the row's text: writing to it is ignored and reading it gives an
    // empty string.
    list.setSubItem(row, 0, "not a sub-item");
    QCOMPARE(list.text(row), QString("own"));
    QCOMPARE(list.subItem(row, 0), QString());
    // Sub-item n shows in column n of the model (0-based), i.e. header n + 1.
    QCOMPARE(list.data(list.index(0, 2), Qt::DisplayRole).toString(), QString("second sub"));
    // A sub-item beyond the headers is kept all the same.
    list.setSubItem(row, 5, "far");
    QCOMPARE(list.subItem(row, 5), QString("far"));
    // There is only one row, so asking row 2 for a sub-item gives an empty string as well.
    QCOMPARE(list.subItem(2, 1), QString());
}

void TestListItems::iconAndColourRoles()
{
    ListItems list;
    list.addColumn("A");
    list.addColumn("B");
    const int row = list.add("x");
    QCOMPARE(list.smallIcon(row), 0);
    // A row that was never coloured reports DefaultColor, so views can tell it from one with a
    // colour set.
    QCOMPARE(list.foreColor(row), ListItems::DefaultColor);
    list.setSmallIcon(row, 2);
    // 16711680 is 0xFF0000, and with blue in the highest byte that is pure blue; 255, used below,
    // is pure red.
    list.setForeColor(row, 16711680); // blue in 0xBBGGRR
    QCOMPARE(list.smallIcon(row), 2);
    QCOMPARE(list.foreColor(row), 16711680);
    QCOMPARE(list.data(list.index(0, 0), ListItems::SmallIconRole).toInt(), 2);
    QCOMPARE(list.data(list.index(0, 1), ListItems::SmallIconRole).toInt(), 0); // icons only on the first column
    QCOMPARE(list.data(list.index(0, 1), ListItems::ForeColorRole).toInt(), 16711680);

    // Created after the first colour was set, so it counts the next change only.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.setForeColor(row, 255);
    QCOMPARE(changed.count(), 1);
    // The colour is the whole row's, so every column must be redrawn.
    QCOMPARE(changed.first().at(0).toModelIndex().column(), 0);
    // With two headers the last model column is 1, so the one signal spans columns 0 to 1.
    QCOMPARE(changed.first().at(1).toModelIndex().column(), 1);
}

void TestListItems::removeMovesRowsAndCurrent_data()
{
    // All rows start from a, b, c, d, e. A current or currentAfter of 0 means that no row is
    // current.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("currentText");
    QTest::addColumn<bool>("signalled");

    // d is row 4; taking away b makes it row 3. The current row is the same one, but its number
    // changed, and that must be signalled.
    QTest::newRow("before current") << 4 << 2 << QStringList{"a", "c", "d", "e"} << 3 << "d" << true;
    // No neighbour takes over when the current row goes: the index becomes 0 and its text empty.
    QTest::newRow("the current row") << 3 << 3 << QStringList{"a", "b", "d", "e"} << 0 << "" << true;
    QTest::newRow("after current") << 2 << 5 << QStringList{"a", "b", "c", "d"} << 2 << "b" << false;
    QTest::newRow("first row, no current") << 0 << 1 << QStringList{"b", "c", "d", "e"} << 0 << "" << false;
    // Row 6 does not exist, so nothing is removed and nothing is signalled.
    QTest::newRow("out of range") << 2 << 6 << QStringList{"a", "b", "c", "d", "e"} << 2 << "b" << false;
}

void TestListItems::removeMovesRowsAndCurrent()
{
    QFETCH(int, current);
    QFETCH(int, removed);
    QFETCH(QStringList, left);
    QFETCH(int, currentAfter);
    QFETCH(QString, currentText);
    QFETCH(bool, signalled);

    ListItems list;
    Fill(list, {"a", "b", "c", "d", "e"});
    // Set before the spy exists, so the signal of this selection is not mistaken for one from
    // remove().
    list.setSelectedIndex(current);
    QSignalSpy spy(&list, &ListItems::selectionChanged);
    list.remove(removed);
    QCOMPARE(texts(list), left);
    QCOMPARE(list.selectedIndex(), currentAfter);
    QCOMPARE(list.text(list.selectedIndex()), currentText);
    // With no current row there is nothing that could be selected, so the check is left out.
    if (currentAfter)
        QVERIFY(list.selected(currentAfter));
    // Checks only whether a signal came, not how many, so remove() may send more than one.
    QCOMPARE(spy.count() > 0, signalled);
}

void TestListItems::clearEmptiesListAndSelection()
{
    ListItems list;
    Fill(list, {"a", "b"});
    list.setSelectedIndex(2);
    QSignalSpy spy(&list, &ListItems::selectionChanged);
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.selectedIndex(), 0);
    // One signal for the whole clear, not one for each row that goes.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list.add("new"), 1);
    // A row added to the emptied list must not come up selected because of what was selected
    // before.
    QVERIFY(!list.selected(1));
}

void TestListItems::sortByColumn_data()
{
    // A row is written as its own text and then its sub-items, parted by bars: "banana|3|Direct
    // Link" has the text banana and two sub-items. The key is 0 for the row's own text or the
    // number of a sub-item.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected"); // the key column after sorting

    const QStringList rows{"banana|3|Direct Link", "Apple|10|none Found", "cherry|9|Missing ",
                           "apricot|1|direct link x"};
    QTest::newRow("own text ascending, case ignored")
        << rows << 0 << int(ListItems::Ascending) << QStringList{"Apple", "apricot", "banana", "cherry"};
    QTest::newRow("own text descending")
        << rows << 0 << int(ListItems::Descending) << QStringList{"cherry", "banana", "apricot", "Apple"};
    // The comparison goes character by character, so 10 comes before 3.
    QTest::newRow("numbers sort as text")
        << rows << 1 << int(ListItems::Ascending) << QStringList{"1", "10", "3", "9"};
    QTest::newRow("numbers as text descending")
        << rows << 1 << int(ListItems::Descending) << QStringList{"9", "3", "10", "1"};
    QTest::newRow("second sub-item, case ignored")
        << rows << 2 << int(ListItems::Ascending)
        << QStringList{"Direct Link", "direct link x", "Missing ", "none Found"};
    // Row a has no sub-item at all. It counts as an empty string and therefore comes first.
    QTest::newRow("missing sub-items sort as empty")
        << QStringList{"b|x", "a", "c|a"} << 1 << int(ListItems::Ascending) << QStringList{"", "a", "x"};
}

void TestListItems::sortByColumn()
{
    QFETCH(QStringList, rows);
    QFETCH(int, key);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    ListItems list;
    list.addColumn("Name");
    list.addColumn("No.");
    list.addColumn("Status");
    Fill(list, rows);
    // Key and order are set while the list is still unsorted, so setSorted(true) is the step that
    // has to bring the rows into order.
    list.setSortKey(key);
    list.setSortOrder(ListItems::SortOrder(order));
    list.setSorted(true);
    QCOMPARE(column(list, key), expected);

    // Whole rows move, not just the key cells.
    for (int r = 1; r <= list.count(); ++r) {
        QString rowText = list.text(r);
        // The loop stops at a sub-item that was never set, so a row given as "a" is rebuilt as "a"
        // and not as "a|". This relies on subItem() giving a null string there, not merely an
        // empty one.
        for (int s = 1; s <= 2 && !list.subItem(r, s).isNull(); ++s)
            rowText += QLatin1Char('|') + list.subItem(r, s);
        QVERIFY2(rows.contains(rowText), qPrintable(rowText));
    }

    // Turning the direction re-sorts at once.
    list.setSortOrder(order == ListItems::Ascending ? ListItems::Descending : ListItems::Ascending);
    // Turning the expected list round is enough, because sorted mode is on and setSortOrder() has
    // to sort without another call.
    QStringList reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(column(list, key), reversed); // keys in these tables are unique
}

void TestListItems::sortOnEmptyListChangesNothing()
{
    ListItems list;
    // A layoutChanged makes views rebuild what they show, so none of the three sort settings may
    // send one while there are no rows.
    QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
    list.setSorted(true);
    list.setSortKey(2);
    list.setSortOrder(ListItems::Descending);
    QCOMPARE(list.count(), 0);
    QCOMPARE(layout.count(), 0);
}

void TestListItems::sortKeepsEqualRowsInOrder()
{
    ListItems list;
    list.addColumn("Site");
    list.addColumn("Status");
    Fill(list, {"s1|Found", "s2|found", "s3|Missing", "s4|FOUND"});
    list.setSortKey(1);
    list.setSorted(true);
    // Found, found and FOUND are equal when case is ignored, so s1, s2 and s4 keep the order they
    // were added in. An unstable sort could mix them.
    QCOMPARE(texts(list), QStringList({"s1", "s2", "s4", "s3"}));
}

void TestListItems::newRowsAreAppendedInSortedMode()
{
    // Callers add a row and then fill it by its number, so nothing may move it meanwhile.
    ListItems list;
    list.addColumn("Site");
    list.addColumn("URL");
    Fill(list, {"b|2", "c|3"});
    list.setSortKey(1);
    list.setSorted(true);
    const int row = list.add("a");
    // The new row goes to the end although its text would come first, and add() returns that
    // place.
    QCOMPARE(row, 3);
    // With key 1 the row would belong at the top. If this call sorted, row 3 would be another row
    // by the next line and the icon would land on the wrong one.
    list.setSubItem(row, 1, "1");   // the sort key column
    list.setSmallIcon(row, 2);
    QCOMPARE(texts(list), QStringList({"b", "c", "a"}));
    QCOMPARE(list.subItem(3, 1), QString("1"));
    QCOMPARE(list.smallIcon(3), 2);
    // The next sort setting takes the new row in.
    list.setSortOrder(ListItems::Ascending);
    // Ascending was already in force, so the setter must sort even when given the value it has. An
    // early return there would leave b, c, a.
    QCOMPARE(texts(list), QStringList({"a", "b", "c"}));
}

void TestListItems::selectionFollowsRowsAcrossSort()
{
    ListItems list;
    list.setMultiSelect(true);
    Fill(list, {"d", "b", "a", "c"});
    list.setSelected(1, true);       // d
    list.setSelected(3, true);       // a
    // In multi-select mode, making a row current also selects it and leaves the other selected
    // rows as they are, which gives 1, 2 and 3.
    list.setSelectedIndex(2);        // b, current
    QCOMPARE(selectedRows(list), QList<int>({1, 2, 3}));

    list.setSorted(true); // a b c d
    QCOMPARE(texts(list), QStringList({"a", "b", "c", "d"}));
    QCOMPARE(list.selectedIndex(), 2);
    QCOMPARE(list.text(list.selectedIndex()), QString("b"));
    // The selection belongs to the rows, not to their numbers: a, b and d now stand at 1, 2 and 4.
    // b happens to stay at 2.
    QCOMPARE(selectedRows(list), QList<int>({1, 2, 4}));

    // Watches the second sort only, the one in which b's number changes from 2 to 3.
    QSignalSpy spy(&list, &ListItems::selectionChanged);
    list.setSortOrder(ListItems::Descending); // d c b a
    QCOMPARE(list.text(list.selectedIndex()), QString("b"));
    QCOMPARE(list.selectedIndex(), 3);
    // In the order d, c, b, a the same three rows stand at 1, 3 and 4.
    QCOMPARE(selectedRows(list), QList<int>({1, 3, 4}));
    QVERIFY(spy.count() >= 1); // the current row's number changed
}

void TestListItems::singleSelectKeepsOneRow()
{
    ListItems list;
    Fill(list, {"a", "b", "c"});
    QCOMPARE(list.selectedIndex(), 0);
    list.setSelected(2, true);
    QCOMPARE(list.selectedIndex(), 2);
    // Without multi-select, selecting row 3 drops row 2 and makes row 3 the current one.
    list.setSelected(3, true);
    QCOMPARE(list.selectedIndex(), 3);
    QCOMPARE(selectedRows(list), QList<int>({3}));
    list.setSelectedIndex(1);
    QCOMPARE(selectedRows(list), QList<int>({1}));
    // Unselecting the current row leaves no current row, so the index falls to 0.
    list.setSelected(1, false);
    QCOMPARE(list.selectedIndex(), 0);
    QCOMPARE(selectedRows(list), QList<int>());
    list.setSelectedIndex(2);
    // 0 is a valid argument that clears the selection, unlike 7 below, which is out of range and
    // changes nothing.
    list.setSelectedIndex(0);
    QCOMPARE(selectedRows(list), QList<int>());
    list.setSelectedIndex(7); // no such row: ignored
    QCOMPARE(list.selectedIndex(), 0);
}

void TestListItems::multiSelectKeepsSeveralRows()
{
    ListItems list;
    list.setMultiSelect(true);
    Fill(list, {"a", "b", "c", "d"});
    list.setSelected(1, true);
    list.setSelected(3, true);
    list.setSelected(4, true);
    QCOMPARE(selectedRows(list), QList<int>({1, 3, 4}));
    // Only the named row is unselected; 1 and 4 stay.
    list.setSelected(3, false);
    QCOMPARE(selectedRows(list), QList<int>({1, 4}));
    list.setSelectedIndex(2);
    QCOMPARE(list.selectedIndex(), 2);
    QCOMPARE(selectedRows(list), QList<int>({1, 2, 4}));
    list.remove(1);
    // Removing row 1 moves the rest up by one: the selected rows 2 and 4 become 1 and 3, and the
    // current row 2 becomes 1.
    QCOMPARE(selectedRows(list), QList<int>({1, 3}));
    QCOMPARE(list.selectedIndex(), 1);
}

void TestListItems::leavingMultiSelectKeepsCurrentOnly()
{
    ListItems list;
    list.setMultiSelect(true);
    Fill(list, {"a", "b", "c"});
    list.setSelected(1, true);
    list.setSelected(3, true);
    // Makes b current beside the selected a and c, so that leaving multi-select has two rows to
    // drop and one to keep.
    list.setSelectedIndex(2);
    QSignalSpy spy(&list, &ListItems::selectionChanged);
    list.setMultiSelect(false);
    QVERIFY(!list.multiSelect());
    QCOMPARE(selectedRows(list), QList<int>({2}));
    QCOMPARE(list.selectedIndex(), 2);
    // Two rows lose their selection, yet one signal is sent, and it comes even though the current
    // row's number stays 2.
    QCOMPARE(spy.count(), 1);
}

void TestListItems::columnWidthsInTwips()
{
    ListItems list;
    list.addColumn("A");
    list.addColumn("B");
    // A width that was never set reads as 0.
    QCOMPARE(list.columnWidth(1), 0);
    QSignalSpy spy(&list, &ListItems::columnWidthChanged);
    // There are 1440 twips to an inch, so this is two inches.
    list.setColumnWidth(2, 2880);
    QCOMPARE(list.columnWidth(2), 2880);
    QCOMPARE(list.columnWidth(1), 0);
    QCOMPARE(spy.count(), 1);
    // The signal's first argument is the header's number counted from 1, not the model's column.
    QCOMPARE(spy.first().at(0).toInt(), 2);
    // Neither 3 nor 0 names a header. Both calls are ignored without a signal, so the spy still
    // holds one entry.
    list.setColumnWidth(3, 100); // no such header
    list.setColumnWidth(0, 100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list.columnWidth(3), 0);
}

void TestListItems::modelContractHolds()
{
    // Qt's model checker watches every change the views will see.
    ListItems list;
    // Attached before the first column and row, so it sees every insertion from the empty list on.
    // In QtTest mode a broken model rule fails this test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.addColumn("Site");
    // The rows get their sub-item while there is only one header, so the column added next has to
    // appear with values already in it.
    Fill(list, {"b|2", "a|1", "c|3"});
    list.addColumn("URL");
    list.addColumn("Status");
    list.setSubItem(2, 2, "Found");
    list.setSmallIcon(1, 1);
    list.setForeColor(3, 255);
    list.setSortKey(1);
    list.setSorted(true);
    list.setSortOrder(ListItems::Descending);
    list.remove(2);
    // With three headers, sub-item 9 has no column, so there is no valid index a change signal
    // could name for it.
    list.setSubItem(1, 9, "beyond the headers");
    list.clear();
    // Filling again after clear() checks that the row counts announced to the views still agree
    // once the list has been emptied.
    Fill(list, {"x"});
    QCOMPARE(list.count(), 1);
}

// The list needs no window, so a plain core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestListItems)
#include "test_list_items.moc"
