// The list view control over a list object: selection both ways, events, look.

#include "base/list_items.h"
#include "controls/list_view.h"
#include "controls/shown_text.h"
#include "support/freeze_watch.h"
#include "support/patience.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <QStyledItemDelegate>
#include <QtTest>

namespace {

// Exposes what the view's delegate makes of a cell before drawing it.
class ProbeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::initStyleOption;
};

// A 16 by 16 icon of one flat colour. Two icons made here have different cache keys while copies
// of one share its key, so a test has to keep the icon it handed over to recognise it later.
// Building a pixmap needs a running GUI application, which QTEST_MAIN provides.
QIcon solidIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A list and a shown view attached to it, the start of most tests here. The list is declared
// before the view, so the view is destroyed first and never outlives the list it shows. Row
// numbers are 1-based in these helpers, as in the list, with 0 for none; columns are 0-based, as
// in the model.
struct Fixture {
    ListItems list;
    ListView view;

    explicit Fixture(int rows = 5, bool multi = false)
    {
        list.addColumn("Site");
        list.addColumn("URL");
        list.addColumn("Status");
        for (int r = 1; r <= rows; ++r) {
            const int row = list.add(QStringLiteral("site%1").arg(r));
            list.setSubItem(row, 1, QStringLiteral("http://s%1.test/").arg(r));
            list.setSubItem(row, 2, r % 2 ? "Found" : "Missing");
        }
        // Set before the view is attached, so that the view has to take the mode over from the
        // list instead of being told.
        list.setMultiSelect(multi);
        view.setItems(&list);
        view.resize(500, 300);
        view.show();
    }

    // Turns a 1-based list row into a model index and leaves the column as it is: index(3, 2) is
    // model row 2, third column. Row 0 gives an invalid index.
    QModelIndex index(int row, int column = 0) const { return view.model()->index(row - 1, column); }
    // The middle of the row's cell in the first column, in viewport coordinates. Mouse events at
    // this point must therefore go to rows(), not to the view, whose own coordinates include the
    // header and frame.
    QPoint point(int row) const { return view.visualRect(index(row)).center(); }
    QWidget* rows() const { return view.viewport(); }

    // The rows the view holds selected, as 1-based numbers. selectedRows() counts a row only when
    // all its columns are selected, and it promises no order, so the numbers are sorted to compare
    // with listSelectedRows().
    QList<int> viewSelectedRows() const
    {
        QList<int> out;
        for (const QModelIndex& i : view.selectionModel()->selectedRows())
            out << i.row() + 1;
        std::sort(out.begin(), out.end());
        return out;
    }
    // The same question put to the list, row by row, so the result comes out ascending. Comparing
    // it with viewSelectedRows() shows whether the two sides agree.
    QList<int> listSelectedRows() const
    {
        QList<int> out;
        for (int r = 1; r <= list.count(); ++r)
            if (list.selected(r))
                out << r;
        return out;
    }
    // The view's current row, or 0 when there is none, the same convention as the list's
    // selectedIndex().
    int viewCurrentRow() const
    {
        const QModelIndex i = view.selectionModel()->currentIndex();
        return i.isValid() ? i.row() + 1 : 0;
    }
};

// Records each caption the header hands the style to draw, with its room and the
// painter's font at that moment.
class HeaderLabelProbe : public QProxyStyle {
public:
    // One drawn caption, copied out of the style option, which only lives as long as the drawing
    // call.
    struct Label {
        QString text;
        QRect rect;
        QFont font;
        Qt::Alignment alignment;
    };
    // Mutable because drawControl() is const in QStyle. It grows with every repaint, so a test
    // clears it just before the paint it wants to look at.
    mutable QList<Label> labels;

    // Notes the label and then draws it as usual, so the header looks and measures the same with
    // the probe in place. The font comes from the painter, since the header may set another one
    // for drawing than the widget's own.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_HeaderLabel)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                labels.append({header->text, header->rect, painter->font(), header->textAlignment});
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot ending in _data fills
// the table for the test of the same name, which then runs once for each row with fresh local
// objects.
class TestListView : public QObject {
    Q_OBJECT
private slots:
    void reportViewSetup();
    void listSelectionShowsInView();
    void viewSelectionReachesList();
    void multiSelectBothWays();
    void removingRowsKeepsBothSidesAgreeing();
    void sortKeepsSelectionInStep();
    void columnClickGivesHeaderNumber_data();
    void columnClickGivesHeaderNumber();
    void rightPressMakesRowCurrentBeforeMouseDown_data();
    void rightPressMakesRowCurrentBeforeMouseDown();
    void mouseButtonAndShiftCodes_data();
    void mouseButtonAndShiftCodes();
    void doubleClickEmitsDblClick();
    void itemClickGivesRowNumber();
    void iconsAndColoursReachTheView_data();
    void iconsAndColoursReachTheView();
    void columnWidthsConvertFromTwips_data();
    void columnWidthsConvertFromTwips();
    void listBoxStyleHidesHeader();
    void headerCaptionsElided_data();
    void headerCaptionsElided();
    void labelEditRequests();
    void switchingAndLosingTheList();
    void longCellShowsAsTheWholeText_data();
    void longCellShowsAsTheWholeText();
    void longCellSizesAndTipsAtOnce_data();
    void longCellSizesAndTipsAtOnce();
    void tipsFitTheScreen_data();
    void tipsFitTheScreen();
    void tipsStayInTheirRoom_data();
    void tipsStayInTheirRoom();
    void tipsOfTextWithoutWidthStopEarly_data();
    void tipsOfTextWithoutWidthStopEarly();
    void tipsShowMarkupAsText_data();
    void tipsShowMarkupAsText();
};

// Checks what the view sets up for itself and that the model mirrors the list's size, captions and
// cells. Model rows and sections count from 0, so section 2 is "Status" and list row 2 is model
// row 1.
void TestListView::reportViewSetup()
{
    Fixture f;
    QVERIFY(!f.view.isHeaderHidden());
    QVERIFY(!f.view.rootIsDecorated());
    QCOMPARE(f.view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(f.view.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(f.view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(f.view.model()->columnCount(), 3);
    QCOMPARE(f.view.model()->rowCount(), 5);
    QCOMPARE(f.view.model()->headerData(2, Qt::Horizontal).toString(), QString("Status"));
    QCOMPARE(f.view.model()->data(f.index(2, 1)).toString(), QString("http://s2.test/"));

    // Columns and rows added later show up.
    f.list.addColumn("Extra");
    f.list.add("site6");
    QCOMPARE(f.view.model()->columnCount(), 4);
    QCOMPARE(f.view.model()->rowCount(), 6);
}

// Drives the selection from the list alone and reads it back from the view. In single selection a
// new index replaces the old one, so going from 3 to 5 must leave only row 5 selected, and 0 must
// clear both the selection and the current row.
void TestListView::listSelectionShowsInView()
{
    Fixture f;
    QCOMPARE(f.viewSelectedRows(), QList<int>());
    f.list.setSelectedIndex(3);
    QCOMPARE(f.viewSelectedRows(), QList<int>({3}));
    QCOMPARE(f.viewCurrentRow(), 3);
    // The whole row is selected, every column.
    QVERIFY(f.view.selectionModel()->isSelected(f.index(3, 2)));
    f.list.setSelectedIndex(5);
    QCOMPARE(f.viewSelectedRows(), QList<int>({5}));
    QCOMPARE(f.viewCurrentRow(), 5);
    f.list.setSelectedIndex(0);
    QCOMPARE(f.viewSelectedRows(), QList<int>());
    QCOMPARE(f.viewCurrentRow(), 0);
    QCOMPARE(f.list.selectedIndex(), 0); // no echo turned it back on
}

// The opposite direction: mouse, keyboard and selection model each change the view, and the list
// has to follow.
void TestListView::viewSelectionReachesList()
{
    Fixture f;
    QSignalSpy spy(&f.list, &ListItems::selectionChanged);
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(4));
    QCOMPARE(f.list.selectedIndex(), 4);
    QCOMPARE(f.listSelectedRows(), QList<int>({4}));
    // Only a lower bound, so the test doesn't depend on how many steps the view takes to pass one
    // click on.
    QVERIFY(spy.count() >= 1);

    // Up from row 4 lands on row 3. The key goes to the view itself, unlike mouse events, which go
    // to its viewport.
    QTest::keyClick(&f.view, Qt::Key_Up);
    QCOMPARE(f.list.selectedIndex(), 3);
    QCOMPARE(f.listSelectedRows(), QList<int>({3}));

    f.view.selectionModel()->setCurrentIndex(f.index(1), QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
    QCOMPARE(f.list.selectedIndex(), 1);
    // With no row selected in the view, the list must report index 0 and not keep the row it had
    // before.
    f.view.clearSelection();
    QCOMPARE(f.list.selectedIndex(), 0);
    QCOMPARE(f.listSelectedRows(), QList<int>());
}

// Builds one selection through clicks and list calls in turn, each step starting from what the
// last one left: {1, 3, 4}, then {1, 4}, {1, 2, 4} and {2, 4}. Changing a step changes the
// expected rows of all that follow.
void TestListView::multiSelectBothWays()
{
    Fixture f(5, true);
    QVERIFY(f.view.multiSelect()); // taken over from the list
    QCOMPARE(f.view.selectionMode(), QAbstractItemView::ExtendedSelection);

    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(1));
    QTest::mouseClick(f.rows(), Qt::LeftButton, Qt::ControlModifier, f.point(3));
    QTest::mouseClick(f.rows(), Qt::LeftButton, Qt::ControlModifier, f.point(4));
    QCOMPARE(f.listSelectedRows(), QList<int>({1, 3, 4}));
    // The index follows the row clicked last, although three rows are selected.
    QCOMPARE(f.list.selectedIndex(), 4);

    QTest::mouseClick(f.rows(), Qt::LeftButton, Qt::ControlModifier, f.point(3)); // off again
    QCOMPARE(f.listSelectedRows(), QList<int>({1, 4}));

    f.list.setSelected(2, true);
    QCOMPARE(f.viewSelectedRows(), QList<int>({1, 2, 4}));
    f.list.setSelected(1, false);
    QCOMPARE(f.viewSelectedRows(), QList<int>({2, 4}));

    // Back to single selection: only the current row stays selected, on both sides.
    f.view.setMultiSelect(false);
    QVERIFY(!f.list.multiSelect());
    QCOMPARE(f.view.selectionMode(), QAbstractItemView::SingleSelection);
    // The index is read from the list and not written down as a number. It must still name a row:
    // an index of 0 would make the expected list {0}, which listSelectedRows() can't return as it
    // starts at row 1.
    QCOMPARE(f.listSelectedRows(), QList<int>({f.list.selectedIndex()}));
    QCOMPARE(f.viewSelectedRows(), f.listSelectedRows());

    // Switched on the list itself: the view follows before the next click.
    f.list.setMultiSelect(true);
    // A plain click drops whatever was selected and starts again from row 1. Row 5 can only join
    // it if the view has already gone over to extended selection.
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(1));
    QTest::mouseClick(f.rows(), Qt::LeftButton, Qt::ControlModifier, f.point(5));
    QCOMPARE(f.listSelectedRows(), QList<int>({1, 5}));
    QVERIFY(f.view.multiSelect());
}

// Removing rows shifts the numbers below them, so list and view must renumber together. With site4
// current at row 4, taking out row 2 leaves site4 current at row 3, on both sides.
void TestListView::removingRowsKeepsBothSidesAgreeing()
{
    Fixture f;
    f.list.setSelectedIndex(4);
    f.list.remove(2); // before the current row: it moves up
    QCOMPARE(f.list.selectedIndex(), 3);
    QCOMPARE(f.list.text(3), QString("site4"));
    QCOMPARE(f.viewSelectedRows(), QList<int>({3}));
    QCOMPARE(f.viewCurrentRow(), 3);

    f.list.remove(3); // the current row itself: nothing is selected afterwards
    QCOMPARE(f.list.selectedIndex(), 0);
    QCOMPARE(f.listSelectedRows(), QList<int>());
    QCOMPARE(f.viewSelectedRows(), QList<int>());

    f.list.setSelectedIndex(1);
    f.list.clear();
    QCOMPARE(f.list.selectedIndex(), 0);
    QCOMPARE(f.viewSelectedRows(), QList<int>());
    // A row added to an emptied list must not become selected just because it takes the number of
    // the row selected before.
    f.list.add("again");
    QCOMPARE(f.list.selectedIndex(), 0);
}

// The selection belongs to the item, not to its row number. Sorted downwards the rows are site5,
// site4, site3, site2, site1, so the selected site2 goes from row 2 to row 4.
void TestListView::sortKeepsSelectionInStep()
{
    Fixture f;
    f.list.setSelectedIndex(2); // site2
    // Key and order are set first, so the list is sorted once they are both in place.
    f.list.setSortKey(0);
    f.list.setSortOrder(ListItems::Descending);
    f.list.setSorted(true); // site5 .. site1
    QCOMPARE(f.list.text(f.list.selectedIndex()), QString("site2"));
    QCOMPARE(f.list.selectedIndex(), 4);
    QCOMPARE(f.viewSelectedRows(), QList<int>({4}));
    QCOMPARE(f.viewCurrentRow(), 4);
    QCOMPARE(f.view.model()->data(f.index(4)).toString(), QString("site2"));
}

void TestListView::columnClickGivesHeaderNumber_data()
{
    QTest::addColumn<int>("section");
    QTest::newRow("first") << 0;
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
}

// Clicks the middle of a header section and expects one signal with the 1-based column number:
// section 2 gives 3.
void TestListView::columnClickGivesHeaderNumber()
{
    QFETCH(int, section);
    Fixture f;
    QSignalSpy spy(&f.view, &ListView::ColumnClick);
    QHeaderView* header = f.view.header();
    // The middle of the section, because a press close to its edge would take hold of the resize
    // handle instead of clicking the column.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toInt(), section + 1);
    // The view never reorders rows by itself.
    QCOMPARE(f.list.text(1), QString("site1"));
}

// The rows already selected and the one then pressed, for both modes. The last row presses a row
// that is selected but wasn't the one selected last, so only the current row has to move.
void TestListView::rightPressMakesRowCurrentBeforeMouseDown_data()
{
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QList<int>>("selectedBefore");
    QTest::addColumn<int>("pressed");
    QTest::newRow("single, other row current") << false << QList<int>{1} << 3;
    QTest::newRow("single, nothing selected") << false << QList<int>{} << 5;
    QTest::newRow("multi, unselected row") << true << QList<int>{1, 2} << 4;
    QTest::newRow("multi, already selected row") << true << QList<int>{1, 2, 4} << 2;
}

// A handler that opens a menu on the right button acts on the selected row, so the pressed row
// must be current by the time MouseDown is emitted, not just afterwards.
void TestListView::rightPressMakesRowCurrentBeforeMouseDown()
{
    QFETCH(bool, multi);
    QFETCH(QList<int>, selectedBefore);
    QFETCH(int, pressed);
    Fixture f(5, multi);
    for (int r : selectedBefore)
        f.list.setSelected(r, true);

    // Stays -1 if the handler never runs, which can't be mistaken for a row number or for the 0
    // that means no row.
    int currentAtEvent = -1;
    int button = 0;
    // The list is read inside the handler because its state at that moment is what counts. The
    // signal is delivered directly within mousePress(), so both variables are set when that call
    // returns.
    connect(&f.view, &ListView::MouseDown, &f.view, [&](int b, int, int, int) {
        button = b;
        currentAtEvent = f.list.selectedIndex();
    });
    QTest::mousePress(f.rows(), Qt::RightButton, {}, f.point(pressed));
    QCOMPARE(button, 2);
    QCOMPARE(currentAtEvent, pressed);
    QVERIFY(f.list.selected(pressed));
    QCOMPARE(f.viewCurrentRow(), pressed);
    QTest::mouseRelease(f.rows(), Qt::RightButton, {}, f.point(pressed));
}

// The button codes are 1 for left, 2 for right and 4 for middle. The shift code is 1 for Shift and
// 6 for Ctrl and Alt held together. The Qt values are stored as plain int and turned back into
// their enum types by the test.
void TestListView::mouseButtonAndShiftCodes_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("buttonCode");
    QTest::addColumn<int>("shiftCode");
    QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("right") << int(Qt::RightButton) << int(Qt::NoModifier) << 2 << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << int(Qt::NoModifier) << 4 << 0;
    QTest::newRow("shift left") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << 1 << 1;
    QTest::newRow("ctrl alt right") << int(Qt::RightButton) << int(Qt::ControlModifier | Qt::AltModifier)
                                    << 2 << 6;
}

// One click is a press and a release, so each signal must come exactly once, with the same four
// arguments. The position is in viewport pixels, the same coordinates the click was sent with.
void TestListView::mouseButtonAndShiftCodes()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, buttonCode);
    QFETCH(int, shiftCode);
    Fixture f;
    QSignalSpy down(&f.view, &ListView::MouseDown);
    QSignalSpy up(&f.view, &ListView::MouseUp);
    const QPoint at = f.point(2);
    QTest::mouseClick(f.rows(), Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers), at);
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 1);
    QCOMPARE(down.first(), QVariantList({buttonCode, shiftCode, at.x(), at.y()}));
    QCOMPARE(up.first(), QVariantList({buttonCode, shiftCode, at.x(), at.y()}));
}

void TestListView::doubleClickEmitsDblClick()
{
    Fixture f;
    QSignalSpy dbl(&f.view, &ListView::DblClick);
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(2));
    QTest::mouseDClick(f.rows(), Qt::LeftButton, {}, f.point(2));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(f.list.selectedIndex(), 2);

    // Only the left button double-clicks.
    QTest::mouseDClick(f.rows(), Qt::RightButton, {}, f.point(2));
    QCOMPARE(dbl.count(), 1);

    // Below the last row: still a double click; the handler finds the selection itself.
    QTest::mouseDClick(f.rows(), Qt::LeftButton, {}, QPoint(10, f.rows()->height() - 5));
    QCOMPARE(dbl.count(), 2);
}

// The signal carries the 1-based row number. A click in the blank space under the last row hits no
// item, so the count must stay at 1 there.
void TestListView::itemClickGivesRowNumber()
{
    Fixture f;
    QSignalSpy spy(&f.view, &ListView::ItemClick);
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(3));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toInt(), 3);
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, QPoint(10, f.rows()->height() - 5));
    QCOMPARE(spy.count(), 1);
}

// Colours are integers with red in the lowest byte: 16711680 is 0xFF0000, which is blue, and
// 0x3366CC gives red 0xCC, green 0x66, blue 0x33. -1 stands for no colour of its own, while 0 is a
// real black. Icons count from 1 into a list of two, so 3 finds none.
void TestListView::iconsAndColoursReachTheView_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("expectedIcon"); // 0: none
    QTest::addColumn<QColor>("expectedColour"); // invalid: the palette's text colour

    QTest::newRow("closing row: icon 1, red") << 1 << 255 << 1 << QColor(255, 0, 0);
    QTest::newRow("link row: icon 2, blue") << 2 << 16711680 << 2 << QColor(0, 0, 255);
    QTest::newRow("green, mixed bytes") << 1 << 0x3366CC << 1 << QColor(0xCC, 0x66, 0x33);
    QTest::newRow("no icon, default colour") << 0 << -1 << 0 << QColor();
    QTest::newRow("icon beyond the image list") << 3 << 0 << 0 << QColor(0, 0, 0);
}

// Follows an icon number and a colour number from the list through the view's model to the style
// option the delegate draws with. The changes go to row 2, model row 1.
void TestListView::iconsAndColoursReachTheView()
{
    QFETCH(int, icon);
    QFETCH(int, colour);
    QFETCH(int, expectedIcon);
    QFETCH(QColor, expectedColour);

    Fixture f(2);
    const QList<QIcon> icons{solidIcon(Qt::red), solidIcon(Qt::blue)};
    f.view.setSmallIcons(icons);
    f.list.setSmallIcon(2, icon);
    f.list.setForeColor(2, colour);

    const QVariant decoration = f.view.model()->data(f.index(2), Qt::DecorationRole);
    if (expectedIcon)
        QCOMPARE(decoration.value<QIcon>().cacheKey(), icons[expectedIcon - 1].cacheKey());
    else
        QVERIFY(!decoration.isValid());
    QVERIFY(!f.view.model()->data(f.index(2, 1), Qt::DecorationRole).isValid()); // first column only

    // Asked for the third column, since the colour applies to the whole row while the icon belongs
    // to the first column only.
    const QVariant foreground = f.view.model()->data(f.index(2, 2), Qt::ForegroundRole);
    if (expectedColour.isValid())
        QCOMPARE(foreground.value<QBrush>().color(), expectedColour);
    else
        QVERIFY(!foreground.isValid());

    // What the delegate will draw with.
    ProbeDelegate delegate;
    for (int column = 0; column < 3; ++column) {
        QStyleOptionViewItem option;
        // The delegate replaces the text colour only when the model gives one. The view's palette
        // therefore has to be in place first, to be what is left for a row with the default
        // colour.
        option.palette = f.view.palette();
        delegate.initStyleOption(&option, f.view.model()->index(1, column));
        const QColor text = option.palette.color(QPalette::Text);
        QCOMPARE(text, expectedColour.isValid() ? expectedColour : f.view.palette().color(QPalette::Text));
        if (column == 0)
            QCOMPARE(!option.icon.isNull(), expectedIcon != 0);
    }
    // The list object itself stays free of GUI types.
    QCOMPARE(f.list.data(f.list.index(1, 0), Qt::ForegroundRole), QVariant());
}

// An inch has 1440 twips, and widths are given in quarter inches to keep the table in whole
// numbers: 3240 twips are 2.25 inches, so 9.
void TestListView::columnWidthsConvertFromTwips_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("inchesTimes4"); // the width in quarter inches
    QTest::newRow("one inch") << 1440 << 4;
    QTest::newRow("half an inch") << 720 << 2;
    QTest::newRow("two and a quarter inches") << 3240 << 9;
}

// Checks the conversion for a width set before the list is attached and for one set while it is
// shown. setColumnWidth() counts columns from 1 and the header's sections from 0, so column 3 is
// section 2.
void TestListView::columnWidthsConvertFromTwips()
{
    QFETCH(int, twips);
    QFETCH(int, inchesTimes4);
    ListItems list;
    list.addColumn("A");
    list.addColumn("B");
    list.addColumn("C");
    list.add("row");
    list.setColumnWidth(1, twips); // set before the view sees the list

    ListView view;
    const int dpi = view.logicalDpiX();
    QVERIFY(dpi > 0);
    // Worked out from the resolution the view itself reports, so the test holds on any screen. At
    // 96 dots per inch, 3240 twips come to 96 * 9 / 4 = 216 pixels.
    const int expected = qRound(dpi * inchesTimes4 / 4.0);
    view.setItems(&list);
    QCOMPARE(view.header()->sectionSize(0), expected);
    QCOMPARE(view.twipsToPixels(twips), expected);

    list.setColumnWidth(3, twips); // and while it is shown
    QCOMPARE(view.header()->sectionSize(2), expected);
    const int untouched = view.header()->sectionSize(1);
    list.setColumnWidth(3, twips * 2);
    // Twice the twips, so dividing by 2 where the line for the single width divides by 4. One inch
    // doubled is 192 pixels at 96 dots per inch.
    QCOMPARE(view.header()->sectionSize(2), qRound(dpi * inchesTimes4 / 2.0));
    QCOMPARE(view.header()->sectionSize(1), untouched);
}

// A list without any column still shows its items' text in one column. The style hides the header
// and columns after the first, including those added later, and turning it off brings both back.
void TestListView::listBoxStyleHidesHeader()
{
    ListItems queue;
    queue.add("http://a.test/");
    queue.add("http://b.test/");
    ListView view;
    view.setItems(&queue);
    view.setListBoxStyle(true);
    view.resize(300, 200);
    view.show();
    QVERIFY(view.isHeaderHidden());
    QVERIFY(view.listBoxStyle());
    QCOMPARE(view.model()->columnCount(), 1);
    QCOMPARE(view.model()->data(view.model()->index(1, 0)).toString(), QString("http://b.test/"));
    // A stray second column would stay hidden.
    queue.addColumn("one");
    queue.addColumn("two");
    QVERIFY(view.isColumnHidden(1));
    QVERIFY(!view.isColumnHidden(0));
    view.setListBoxStyle(false);
    QVERIFY(!view.isHeaderHidden());
    QVERIFY(!view.isColumnHidden(1));
}

// A width of -1 asks the test to work out one that is a single pixel too small for the caption. A
// width of 1 is raised by the header to its minimum. The last row is wider than the 400 pixel
// view, so the caption has to end at the view's edge and not at the section's.
void TestListView::headerCaptionsElided_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width"); // pixels
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits") << "HTML Link" << 300 << true;
    QTest::newRow("one letter too many") << "HTML Link" << -1 << false;
    QTest::newRow("narrow") << "HTML Name" << 40 << false;
    QTest::newRow("long caption") << "Description" << 55 << false;
    QTest::newRow("the least a section has") << "Website" << 1 << false;
    QTest::newRow("short caption") << "#" << 30 << true;
    QTest::newRow("past the right edge") << "A caption wider than the whole list: the list is four hundred pixels wide, and this is more" << 1000 << false;
}

// A caption wider than its section ends in "…" within the label's room, as the cells
// do, instead of being cut at the section's edge.
void TestListView::headerCaptionsElided()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(bool, whole);

    ListItems list;
    list.addColumn(caption);
    list.addColumn("Next");
    list.add("row");
    ListView view;
    // A fixed font and size, since the widths in the table only fit or fail to fit for letters of
    // a known size.
    view.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    view.setItems(&list);
    HeaderLabelProbe probe;
    // Put in place before the view is shown, so that every caption goes through the probe on its
    // way to the real style.
    view.header()->setStyle(&probe);
    view.resize(400, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QFontMetrics metrics(view.header()->font());
    // For example, a caption 60 pixels wide with margins of 4 needs 68, so the section gets 67.
    if (width < 0) // just short of the whole caption beside the margins
        width = metrics.horizontalAdvance(caption) + 2 * view.header()->style()->pixelMetric(QStyle::PM_HeaderMargin) - 1;
    view.header()->resizeSection(0, width);
    width = view.header()->sectionSize(0); // not below the header's least
    // Labels from earlier paints had the old section width. After clearing, the grab repaints the
    // header at once and leaves only captions drawn at the new width.
    probe.labels.clear();
    view.header()->viewport()->grab();

    // The first section's label is the one that ends before the second section starts. Comparing
    // positions works even when the caption was shortened and its text is no longer known.
    const auto label = std::find_if(probe.labels.cbegin(), probe.labels.cend(), [&](const auto& l) {
        return l.rect.right() < view.header()->sectionPosition(1);
    });
    QVERIFY(label != probe.labels.cend());
    QVERIFY(label->rect.width() <= width);
    // At the section's left, as the cells: a wide section keeps its caption in view.
    QVERIFY(label->alignment & Qt::AlignLeft);
    // Measured in the font the label was drawn with, because the header's own font could give a
    // different width.
    const int advance = QFontMetrics(label->font).horizontalAdvance(label->text);
    QVERIFY2(advance <= label->rect.width(), qPrintable(label->text));
    QVERIFY2(label->rect.left() + advance <= view.header()->viewport()->width(), qPrintable(label->text));
    if (whole) {
        QCOMPARE(label->text, caption);
        return;
    }
    QVERIFY(label->text != caption);
    // A section may be too narrow even for the "…", and then an empty caption is right. Otherwise,
    // what comes before the "…" must be the untouched start of the caption, as "Descr…" is for
    // "Description".
    if (!label->text.isEmpty()) {
        QVERIFY2(label->text.endsWith(QChar(0x2026)), qPrintable(label->text));
        QVERIFY(caption.startsWith(label->text.chopped(1)));
    }
}

// Counts how often the view asks whether a label may be edited. The handler answers through the
// reference, where anything but 0 refuses. The count runs on through the whole test, so each
// expected number includes the requests before it.
void TestListView::labelEditRequests()
{
    Fixture f;
    int cancelWith = 0;
    int requests = 0;
    connect(&f.view, &ListView::BeforeLabelEdit, &f.view, [&](int& cancel) {
        ++requests;
        cancel = cancelWith;
    });

    f.list.setSelectedIndex(2);
    QTest::keyClick(&f.view, Qt::Key_F2);
    QCOMPARE(requests, 0); // label editing is off by default

    f.view.setLabelEdit(true);
    QTest::keyClick(&f.view, Qt::Key_F2);
    QCOMPARE(requests, 1);
    QVERIFY(f.view.startLabelEdit());
    cancelWith = 1;
    QVERIFY(!f.view.startLabelEdit());
    cancelWith = 0;
    // One request from F2 and two from startLabelEdit(). The refused one counts too, since the
    // handler has to be asked before it can refuse.
    QCOMPARE(requests, 3);

    // A second click on the row that is already current, once the double-click time has passed.
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(2));
    QTRY_COMPARE_WITH_TIMEOUT(requests, 4, kPatienceMs);

    // A click that makes another row current is no label edit, nor is a double click.
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(4));
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.point(4));
    QTest::mouseDClick(f.rows(), Qt::LeftButton, {}, f.point(4));
    // Waits past the moment a delayed request would have come, as checking at once would pass even
    // if one were still on its way.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QCOMPARE(requests, 4);

    // Nothing current: nothing to edit.
    f.list.setSelectedIndex(0);
    QVERIFY(!f.view.startLabelEdit());
    QCOMPARE(requests, 4);
}

// Moves the view from one list to another, then to one that is deleted while attached, and last to
// none. The view doesn't own its lists, so it has to let go of each of them on its own.
void TestListView::switchingAndLosingTheList()
{
    Fixture f;
    ListItems other;
    other.add("only");
    f.view.setItems(&other);
    QCOMPARE(f.view.model()->rowCount(), 1);
    QCOMPARE(f.view.model()->columnCount(), 1);

    // The old list no longer drives the view, and the view no longer writes into it.
    f.list.setSelectedIndex(3);
    QCOMPARE(f.viewSelectedRows(), QList<int>());
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, f.view.visualRect(f.view.model()->index(0, 0)).center());
    QCOMPARE(other.selectedIndex(), 1);
    QCOMPARE(f.list.selectedIndex(), 3);

    {
        auto* shortLived = new ListItems;
        shortLived->add("x");
        f.view.setItems(shortLived);
        shortLived->setSelectedIndex(1);
        // Deleted while the view still shows it with a row selected. The view must then report no
        // list and no rows, and a click on the empty area must not reach the deleted object.
        delete shortLived;
    }
    QCOMPARE(f.view.items(), nullptr);
    QCOMPARE(f.view.model()->rowCount(), 0);
    QTest::mouseClick(f.rows(), Qt::LeftButton, {}, QPoint(5, 5));
    f.view.setItems(nullptr);
    QCOMPARE(f.view.model()->rowCount(), 0);
}


namespace {

// A text of `size` characters made of `piece` over and over.
QString Repeated(const QString& piece, qsizetype size)
{
    QString text = piece.repeated(size / piece.size() + 1);
    text.truncate(size);
    return text;
}

// Three rows whose middle one holds `text` in `column` (0-based), the other cells short.
void FillAroundLongCell(ListItems& list, int column, const QString& text)
{
    list.addColumn("Site");
    list.addColumn("URL");
    for (int r = 1; r <= 3; ++r) {
        list.add(QStringLiteral("site%1.example").arg(r));
        list.setSubItem(r, 1, QStringLiteral("http://site%1.example/page.html").arg(r));
    }
    if (column == 0)
        list.setText(2, text);
    else
        list.setSubItem(2, column, text);
}

// A shown view of three rows whose middle one holds `text` in its second column.
struct ShownLongCell {
    ListItems list;
    ListView view;

    explicit ShownLongCell(const QString& text)
    {
        FillAroundLongCell(list, 1, text);
        view.setItems(&list);
        view.resize(500, 200);
        view.show();
    }
    QModelIndex cell() const { return view.model()->index(1, 1); }
    // What the pointer resting on the long cell asks for.
    void askForTip()
    {
        const QPoint at = view.visualRect(cell()).center();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
    }
    // The tip's text as shown, once the window is up and the pointer rested on the
    // cell; the tip is hidden again.
    QString shownTip()
    {
        if (!QTest::qWaitForWindowExposed(&view))
            return QStringLiteral("(the view was never shown)");
        askForTip();
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, kPatienceMs))
            return QStringLiteral("(no tip)");
        const QString text = QToolTip::text();
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kPatienceMs))
            return QStringLiteral("(the tip stayed)");
        return text;
    }
};

// The view's picture, with cells drawn by the view's own delegate or, for
// `wholeText`, by Qt's, which lays out and elides a cell's whole text. `paintMs` is
// how long the repaint took, less the time the machine kept this thread waiting.
QImage Picture(ListItems& list, int width, bool wholeText, qint64* paintMs = nullptr)
{
    ListView view;
    if (wholeText)
        view.setItemDelegate(new QStyledItemDelegate(&view));
    view.setItems(&list);
    view.header()->resizeSection(0, width);
    view.header()->resizeSection(1, width);
    view.resize(2400, 120);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return {};
    view.grab(); // the first paint also sets up the fonts
    ProgramClock clock;
    clock.start();
    QImage picture = view.grab().toImage();
    if (paintMs)
        *paintMs = clock.elapsed();
    return picture;
}

} // namespace

// Texts around the bound the view puts on the characters it lays out, and far beyond it. The
// extremes are narrow letters in a wide column, where the most characters are visible, and wide
// letters in a column a pixel wide. In the row with pairs, every three units hold one pair, so a
// cut at a fixed count may fall inside one.
void TestListView::longCellShowsAsTheWholeText_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qsizetype>("size"); // characters in the cell
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("width");      // of both columns, pixels
    const qsizetype huge = 49'000'000;
    QTest::newRow("ordinary address") << "http://a.example/page.html" << qsizetype(26) << 1 << 150;
    QTest::newRow("just past the bound") << "abc/" << kShownTextChars + 1 << 1 << 150;
    QTest::newRow("huge address, second column") << "http://long.example/abcdefghij/" << huge << 1 << 150;
    QTest::newRow("huge site, first column") << "site-0123456789." << huge << 0 << 90;
    QTest::newRow("huge, narrowest glyphs, wide column") << "i.l|" << huge << 1 << 2000;
    QTest::newRow("huge, wide glyphs, a pixel wide") << "WM" << huge << 0 << 1;
    QTest::newRow("pairs cut at the bound") << QString("a") + QString::fromUtf8("\xF0\x9F\x98\x80") << huge << 1 << 300;
    QTest::newRow("line breaks") << "line one\nline two\r\n" << huge << 1 << 150;
}

// Compares pictures pixel by pixel: the view's own delegate on the full text against Qt's on a
// shortened one. Qt's delegate would take far too long on 49 million characters, which is why it
// gets the shorter list.
void TestListView::longCellShowsAsTheWholeText()
{
    QFETCH(QString, piece);
    QFETCH(qsizetype, size);
    QFETCH(int, column);
    QFETCH(int, width);
    const QString text = Repeated(piece, size);

    ListItems list;
    FillAroundLongCell(list, column, text);
    qint64 paintMs = -1;
    const QImage shown = Picture(list, width, false, &paintMs);
    // Milliseconds; the bound is generous for slow (sanitizer) builds.
    QVERIFY2(paintMs < 1000, qPrintable(QStringLiteral("a repaint took %1 ms").arg(paintMs)));

    // The same as eliding the whole text: Qt's own delegate on a text five times the
    // bound is drawn the same, as it is far wider than the column.
    ListItems shorter;
    // A text shorter than five times the bound is used whole, so the ordinary address is compared
    // with exactly itself.
    FillAroundLongCell(shorter, column, text.left(std::min<qsizetype>(size, 5 * kShownTextChars)));
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, Picture(shorter, width, true));

    // The list and the view's model keep the whole text.
    QCOMPARE(column == 0 ? list.text(2) : list.subItem(2, column), text);
    // A new view, since the one that drew the picture is gone. Shortening is for drawing only, and
    // the model must still give out every character.
    ListView view;
    view.setItems(&list);
    QCOMPARE(view.model()->data(view.model()->index(1, column)).toString(), text);
}

void TestListView::longCellSizesAndTipsAtOnce_data()
{
    QTest::addColumn<bool>("tip"); // else the column is fitted to its contents
    QTest::newRow("fit the column") << false;
    QTest::newRow("tool tip") << true;
}

// Drawing isn't the only thing that measures a cell: fitting a column and making a tip do too, and
// each must stay quick on 49 million characters.
void TestListView::longCellSizesAndTipsAtOnce()
{
    QFETCH(bool, tip);
    const QString text = Repeated(QStringLiteral("http://long.example/abcdefghij/"), 49'000'000);
    ShownLongCell shown(text);
    ListView& view = shown.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    ProgramClock clock; // less the time the machine kept this thread waiting
    clock.start();
    if (tip) {
        shown.askForTip();
    } else {
        view.resizeColumnToContents(1);
    }
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
    if (tip) {
        QVERIFY(QToolTip::text().endsWith(QChar(0x2026)));
        // The text has no line breaks of its own, so removing them from the tip takes out just
        // those added to wrap it. What is left without the "…" must be the start of the text.
        QVERIFY(text.startsWith(QToolTip::text().chopped(1).remove(QLatin1Char('\n'))));
        QToolTip::hideText();
    } else {
        // Fitting the column may stop before the end of the text, but not so early that the column
        // comes out narrow.
        QVERIFY(view.columnWidth(1) > 8000);
    }
    QCOMPARE(shown.list.subItem(2, 1), text);
}

// The tip's label, once it is up.
QWidget* ShownTipLabel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

// The tool tip of a cell: an ordinary text as it is; a long one in lines that stay on
// the screen, ending in "…" when cut, never half a character.
void TestListView::tipsFitTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asItIs");
    QTest::addColumn<bool>("cut");
    const QString pair = QString::fromUtf16(u"\U0001F600");
    QTest::newRow("ordinary address") << QStringLiteral("http://site.example/links/partners.html") << true << false;
    QTest::newRow("own line breaks") << QStringLiteral("first line\nsecond line") << true << false;
    QTest::newRow("a little wider than the screen") << Repeated(QStringLiteral("abcdefghij/"), 300) << false << false;
    QTest::newRow("address of 5,298 characters")
        << "http://long.example/" + Repeated(QStringLiteral("page-of-links/"), 5298 - 20) << false << true;
    QTest::newRow("link of 200,000 characters") << Repeated(QStringLiteral("http://long.example/abc/"), 200000)
                                                << false << true;
    QTest::newRow("pairs across every line end") << Repeated(pair, 20000) << false << true;
    QTest::newRow("many short lines") << Repeated(QStringLiteral("line\n"), 2000) << false << true;
    QTest::newRow("looks like markup") << "<b>" + Repeated(QStringLiteral("bold/"), 100000) << false << true;
}

// Checks first that the tip's window lies within the screen, then that its text is the cell's own,
// apart from line breaks and a "…" at the end.
void TestListView::tipsFitTheScreen()
{
    QFETCH(QString, text);
    QFETCH(bool, asItIs);
    QFETCH(bool, cut);
    ShownLongCell cell(text);
    ListView& view = cell.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    cell.askForTip();
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kPatienceMs);

    const QWidget* label = ShownTipLabel();
    QVERIFY(label);
    const QRect screen = view.screen()->geometry();
    QVERIFY2(screen.contains(label->frameGeometry()),
             qPrintable(QStringLiteral("tip at %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(label->x()).arg(label->y()).arg(label->width()).arg(label->height())
                            .arg(screen.width()).arg(screen.height())));
    QString shown = QToolTip::text();
    if (asItIs) {
        QCOMPARE(shown, text);
    } else {
        // A tip for text that starts like a tag is written as markup so that its tags show as
        // plain characters. Reading it through a text document gives back what is seen, and line
        // separators become ordinary line breaks for the checks below.
        if (text.startsWith(QLatin1Char('<'))) {
            QTextDocument markup;
            markup.setHtml(shown);
            shown = markup.toPlainText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
        }
        QVERIFY(shown.contains(QLatin1Char('\n')));
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        if (cut)
            shown.chop(1);
        // A high surrogate at the end would be the first half of a pair whose second half was cut
        // off.
        QVERIFY(!shown.back().isHighSurrogate());
        QString whole = text;
        whole.remove(QLatin1Char('\n'));
        shown.remove(QLatin1Char('\n'));
        // Line breaks are taken out of both sides, as the text may have some of its own. A cut tip
        // must then be a true beginning of the text, shorter than it, and an uncut one all of it.
        QVERIFY(cut ? whole.startsWith(shown) && shown.size() < whole.size() : shown == whole);
    }
    QToolTip::hideText();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), kPatienceMs);
}

// A long tip is never wider than the screen's free area, however narrow its letters,
// and letters fill it: lines as wide as the room left for the text, as many as half
// the screen's height holds.
void TestListView::tipsStayInTheirRoom_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fills");
    QTest::newRow("20,000 x i") << QString(20000, QLatin1Char('i')) << true;
    QTest::newRow("20,000 x l") << QString(20000, QLatin1Char('l')) << true;
    QTest::newRow("20,000 x f then i") << Repeated(QStringLiteral("fi"), 10000) << true;
    QTest::newRow("8,191 x a, an emoji, tail")
        << QString(8191, QLatin1Char('a')) + QString::fromUtf16(u"\U0001F600") + QStringLiteral("tail") << true;
    QTest::newRow("1 Mi x a") << QString(qsizetype(1) << 20, QLatin1Char('a')) << true;
    QTest::newRow("marks after a letter") << QLatin1Char('e') + QString(qsizetype(1) << 20, QChar(0x0301)) << false;
    QTest::newRow("zero-width spaces") << QString(qsizetype(1) << 20, QChar(0x200B)) << false;
}

void TestListView::tipsStayInTheirRoom()
{
    QFETCH(QString, text);
    QFETCH(bool, fills);
    ShownLongCell cell(text);
    QVERIFY(QTest::qWaitForWindowExposed(&cell.view));
    cell.askForTip();
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kPatienceMs);
    const QWidget* label = ShownTipLabel();
    QVERIFY(label);
    // The free area without task bars and the like, which can be smaller than the full screen used
    // in tipsFitTheScreen().
    const QRect room = cell.view.screen()->availableGeometry();
    const QString size = QStringLiteral("tip %1x%2 in a room of %3x%4, %5 characters")
                             .arg(label->width()).arg(label->height()).arg(room.width()).arg(room.height())
                             .arg(QToolTip::text().size());
    QVERIFY2(label->width() <= room.width() && label->height() <= room.height(), qPrintable(size));
    if (fills) {
        // Within a glyph and the label's frame of the room the list view leaves for
        // the text; lines down to half the screen.
        const int lineSpacing = QFontMetrics(QToolTip::font()).lineSpacing();
        QVERIFY2(label->width() >= room.width() - 48 - 40, qPrintable(size));
        QVERIFY2(label->height() >= room.height() / 2 - 2 * lineSpacing, qPrintable(size));
    }
    QVERIFY(QToolTip::text().endsWith(QChar(0x2026)));
    QToolTip::hideText();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), kPatienceMs);
}

// Characters that take no width never fill a line: the tip stops all the same, with no
// more characters than narrow letters give it, so hovering such a cell costs what an
// ordinary one does.
void TestListView::tipsOfTextWithoutWidthStopEarly_data()
{
    QTest::addColumn<QString>("text");
    const qsizetype size = qsizetype(1) << 20;
    QTest::newRow("zero-width spaces") << QString(size, QChar(0x200B));
    QTest::newRow("zero-width joiners") << QString(size, QChar(0x200D));
    QTest::newRow("combining marks") << QString(size, QChar(0x0301));
    QTest::newRow("soft hyphens") << QString(size, QChar(0x00AD));
    QTest::newRow("byte order marks") << QString(size, QChar(0xFEFF));
    QTest::newRow("lone CRs") << QString(size, QLatin1Char('\r'));
    QTest::newRow("marks after a letter, then letters")
        << QLatin1Char('e') + QString(8192, QChar(0x0301)) + QString(size, QLatin1Char('a'));
}

// The limit isn't a fixed number but comes from a cell of the same length made of narrow letters,
// shown on the same screen in the same font.
void TestListView::tipsOfTextWithoutWidthStopEarly()
{
    QFETCH(QString, text);
    ShownLongCell narrow(QString(text.size(), QLatin1Char('i')));
    QString narrowTip = narrow.shownTip();
    QVERIFY2(narrowTip.endsWith(QChar(0x2026)), qPrintable(narrowTip.left(40)));
    // The characters taken from the text: the tip's size without its line breaks and without the
    // one "…". Three lines of 100 letters make 303 characters with two breaks and the "…", which
    // gives 300.
    const qsizetype most = narrowTip.size() - narrowTip.count(QLatin1Char('\n')) - 1;

    ShownLongCell cell(text);
    QString shown = cell.shownTip();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown.left(40)));
    shown.chop(1);
    shown.remove(QLatin1Char('\n'));
    // Stopping early must not mean showing nothing, so the next check asks for at least one
    // character, and for those shown to be the start of the text.
    QVERIFY2(shown.size() <= most, qPrintable(QStringLiteral("%1 against %2").arg(shown.size()).arg(most)));
    QVERIFY(!shown.isEmpty() && text.startsWith(shown));
}

// A cell shows its text's tags as they are; so does its tip, short or long.
void TestListView::tipsShowMarkupAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bold") << QStringLiteral("<b>x</b>");
    QTest::newRow("link") << QStringLiteral("<a href=\"http://my.example/\">My site</a>");
    QTest::newRow("two lines") << QStringLiteral("<i>first</i>\nsecond");
    QTest::newRow("spaces kept") << QStringLiteral("<b>a  b</b>");
}

// Reads the tip as markup, as Qt does with a tip that looks like it, and expects the cell's text
// back character for character. A tip passed on unchanged would lose its tags here, and one that
// doesn't keep spaces would turn "a  b" into "a b".
void TestListView::tipsShowMarkupAsText()
{
    QFETCH(QString, text);
    ShownLongCell cell(text);
    QTextDocument shown;
    shown.setHtml(cell.shownTip());
    QCOMPARE(shown.toPlainText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n')), text);
}

// Makes the application object before any test runs, which widgets and pixmaps need. The moc
// output is included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestListView)
#include "test_list_view.moc"
