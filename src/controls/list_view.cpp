#include "controls/list_view.h"
#include "controls/shown_text.h"
#include "controls/twips.h"

#include "base/list_items.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>

// Shows the list to Qt's view: turns the list's icon numbers and 0xBBGGRR colours
// into what Qt's views draw, so the list object itself needs nothing from QtGui.
// Normally every change of the list reaches the view as it happens. While
// deferred, the view keeps the rows and columns it was last told of (their texts
// are read from the list whenever it paints) and learns of changes only at
// flush(): a scan changes the lists many times a page, and every change would lay
// the view out again.
class ListViewProxy : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<QIcon> icons;
    ListItems* source = nullptr;
    bool deferred = false;
    bool dirty = false;
    bool changing = false; // the list is inserting, removing or moving rows
    int shownRows = 0;
    int shownColumns = 1;
    // Persistent indexes of this model and where the list had them before a re-sort.
    QList<QPair<QPersistentModelIndex, QPersistentModelIndex>> moving;

    void setSource(ListItems* items)
    {
        beginResetModel();
        source = items;
        deferred = false;
        dirty = false;
        changing = false;
        endResetModel();
    }

    // Called once the list is being destroyed: nothing of it may be read any more.
    void sourceGone()
    {
        source = nullptr;
        beginResetModel();
        deferred = false;
        dirty = false;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || !source)
            return 0;
        return deferred ? shownRows : source->rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || !source)
            return 0;
        return deferred ? shownColumns : source->columnCount();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return source ? source->headerData(section, orientation, role) : QVariant();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!source || !index.isValid() || index.row() >= source->rowCount()
            || index.column() >= source->columnCount())
            return {};
        const QModelIndex at = source->index(index.row(), index.column());
        switch (role) {
        case Qt::DecorationRole: {
            if (index.column() != 0)
                return {};
            const int n = source->data(at, ListItems::SmallIconRole).toInt();
            if (n >= 1 && n <= icons.size())
                return icons[n - 1];
            return {};
        }
        case Qt::ForegroundRole: {
            bool ok = false;
            const int c = source->data(at, ListItems::ForeColorRole).toInt(&ok);
            if (!ok || c < 0)
                return {};
            return QBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
        default:
            return source->data(at, role);
        }
    }

    void iconsChanged()
    {
        const int rows = rowCount();
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, 0), {Qt::DecorationRole});
    }

    // The list's changes, passed on as they come unless deferred. `changing` spans each
    // change: meanwhile the view shifts its selection on its own, and that is no choice
    // to copy back into the list.
    bool pass()
    {
        dirty |= deferred;
        return !deferred;
    }
    bool begin()
    {
        changing = true;
        return pass();
    }
    void end(void (QAbstractItemModel::*step)())
    {
        if (!deferred)
            (this->*step)();
        changing = false;
    }
    using Parent = const QModelIndex&;
    void rowsAboutToBeInserted(Parent, int f, int l) { if (begin()) beginInsertRows({}, f, l); }
    void rowsInserted() { end(&ListViewProxy::endInsertRows); }
    void rowsAboutToBeRemoved(Parent, int f, int l) { if (begin()) beginRemoveRows({}, f, l); }
    void rowsRemoved() { end(&ListViewProxy::endRemoveRows); }
    void columnsAboutToBeInserted(Parent, int f, int l) { if (begin()) beginInsertColumns({}, f, l); }
    void columnsInserted() { end(&ListViewProxy::endInsertColumns); }
    void columnsAboutToBeRemoved(Parent, int f, int l) { if (begin()) beginRemoveColumns({}, f, l); }
    void columnsRemoved() { end(&ListViewProxy::endRemoveColumns); }
    void aboutToBeReset() { if (begin()) beginResetModel(); }
    void reset() { end(&ListViewProxy::endResetModel); }
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
    {
        if (pass())
            emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()),
                             roles);
    }
    void layoutAboutToBeChanged()
    {
        if (!begin())
            return;
        emit QAbstractItemModel::layoutAboutToBeChanged();
        moving.clear();
        for (const QModelIndex& mine : persistentIndexList())
            moving.append({QPersistentModelIndex(mine),
                           QPersistentModelIndex(source->index(mine.row(), mine.column()))});
    }
    void layoutChanged()
    {
        if (!deferred) {
            for (const auto& [mine, theirs] : std::as_const(moving))
                changePersistentIndex(mine, theirs.isValid() ? index(theirs.row(), theirs.column()) : QModelIndex());
            moving.clear();
            emit QAbstractItemModel::layoutChanged();
        }
        changing = false;
    }

    // Tells the view what changed since the last flush, in as few steps as it takes.
    void flush()
    {
        if (!deferred || !dirty || !source)
            return;
        dirty = false;
        changing = true;
        const int rows = source->rowCount();
        const int columns = source->columnCount();
        if (columns != shownColumns) {
            beginResetModel();
            shownRows = rows;
            shownColumns = columns;
            endResetModel();
        } else {
            if (rows > shownRows) {
                beginInsertRows({}, shownRows, rows - 1);
                shownRows = rows;
                endInsertRows();
            } else if (rows < shownRows) {
                beginRemoveRows({}, rows, shownRows - 1);
                shownRows = rows;
                endRemoveRows();
            }
            if (rows > 0)
                emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
        }
        changing = false;
    }

    void setDeferred(bool on)
    {
        if (on == deferred)
            return;
        if (on) {
            shownRows = source ? source->rowCount() : 0;
            shownColumns = source ? source->columnCount() : 1;
            dirty = false;
            deferred = true;
        } else {
            flush();
            deferred = false;
        }
    }
};

namespace {

// Qt's header cuts a caption that is wider than its section wherever the section
// ends, often inside a letter. The cells below end such a text in "…"; so does this.
class ElidingHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // The section's rectangle is set only after this; the label's room in it is
        // what the style leaves beside margins and sort arrow, up to the right edge
        // when the section runs past it.
        const int shown = std::min(sectionSize(logicalIndex), viewport()->width() - sectionViewportPosition(logicalIndex));
        QStyleOptionHeaderV2 sized;
        static_cast<QStyleOptionHeader&>(sized) = *option;
        sized.rect = QRect(0, 0, std::max(shown, 0), viewport()->height());
        const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &sized, this).width();
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, room);
        if (auto* v2 = qstyleoption_cast<QStyleOptionHeaderV2*>(option))
            v2->textElideMode = Qt::ElideNone;
    }
};

// Draws, sizes and elides a cell from the start of its text only: laying out a
// text of megabytes to show a column's width of it would hold the window for
// seconds at every repaint. The model keeps the whole text.
class ShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        if (value.userType() == QMetaType::QString) {
            const QString text = value.toString();
            if (text.size() > kShownTextChars)
                return QStyledItemDelegate::displayText(ShownText(text), locale);
        }
        return QStyledItemDelegate::displayText(value, locale);
    }

    // A tool tip is laid out whole to show it: a long one would be a band across the
    // screen or a block taller than it. It gets lines that fit the screen instead.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (!event || !view || !index.isValid() || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QVariant tip = index.data(Qt::ToolTipRole);
        if (tip.userType() != QMetaType::QString)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = tip.toString();
        QScreen* screen = QGuiApplication::screenAt(event->globalPos());
        if (!screen)
            screen = view->screen();
        const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        QString shown = TipText(text, QFontMetrics(QToolTip::font()), room.width() - kTipMargin,
                                room.height() / 2);
        // The label would take a text that looks like markup as markup, and wrap it anew;
        // a tip shows the cell's text as the cell does, tags and all.
        const bool markup = Qt::mightBeRichText(shown);
        if (shown == text && !markup)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        if (markup)
            shown = QStringLiteral("<p style=\"white-space:pre\">") +
                    shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                    QStringLiteral("</p>");
        QToolTip::showText(event->globalPos(), shown, view, option.rect);
        return true;
    }

private:
    // Room left at the screen's sides for the tip's frame and margins.
    static constexpr int kTipMargin = 48;
};

} // namespace

ListView::ListView(QWidget* parent) : QTreeView(parent)
{
    // In place of the tree view's own header, set up as that one is.
    auto* eliding = new ElidingHeader(Qt::Horizontal, this);
    eliding->setDefaultAlignment(header()->defaultAlignment());
    eliding->setSectionsMovable(header()->sectionsMovable());
    eliding->setStretchLastSection(header()->stretchLastSection());
    setHeader(eliding);
    // Scrolling moves the drawn captions along; one cut for the old edge must not stay.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, eliding->viewport(),
            qOverload<>(&QWidget::update));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // the list sorts itself when a handler asks it to
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false); // header numbers must stay the column numbers
    header()->setStretchLastSection(false);

    m_proxy = new ListViewProxy(this);
    setModel(m_proxy);
    setItemDelegate(new ShownTextDelegate(this));

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { copySelectionToList(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { copySelectionToList(); });
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit ColumnClick(section + 1); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit ItemClick(index.row() + 1);
    });

    m_labelEditTimer.setSingleShot(true);
    connect(&m_labelEditTimer, &QTimer::timeout, this, [this] { startLabelEdit(); });
}

ListView::~ListView() = default;

void ListView::setItems(ListItems* items)
{
    if (items == m_items)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_itemConnections))
        disconnect(c);
    m_itemConnections.clear();
    m_labelEditTimer.stop();

    m_syncing = true;
    m_items = items;
    m_proxy->setSource(items);
    if (items) {
        // The proxy's connections come first: the view has the new column before it is
        // laid out and selected.
        ListViewProxy* p = m_proxy;
        using Model = QAbstractItemModel;
        m_itemConnections
            << connect(items, &Model::rowsAboutToBeInserted, p, &ListViewProxy::rowsAboutToBeInserted)
            << connect(items, &Model::rowsInserted, p, &ListViewProxy::rowsInserted)
            << connect(items, &Model::rowsAboutToBeRemoved, p, &ListViewProxy::rowsAboutToBeRemoved)
            << connect(items, &Model::rowsRemoved, p, &ListViewProxy::rowsRemoved)
            << connect(items, &Model::columnsAboutToBeInserted, p, &ListViewProxy::columnsAboutToBeInserted)
            << connect(items, &Model::columnsInserted, p, &ListViewProxy::columnsInserted)
            << connect(items, &Model::columnsAboutToBeRemoved, p, &ListViewProxy::columnsAboutToBeRemoved)
            << connect(items, &Model::columnsRemoved, p, &ListViewProxy::columnsRemoved)
            << connect(items, &Model::layoutAboutToBeChanged, p, &ListViewProxy::layoutAboutToBeChanged)
            << connect(items, &Model::layoutChanged, p, &ListViewProxy::layoutChanged)
            << connect(items, &Model::modelAboutToBeReset, p, &ListViewProxy::aboutToBeReset)
            << connect(items, &Model::modelReset, p, &ListViewProxy::reset)
            << connect(items, &Model::dataChanged, p, &ListViewProxy::sourceDataChanged)
            << connect(items, &Model::headerDataChanged, p, &Model::headerDataChanged)
            << connect(items, &Model::columnsInserted, this, [this] {
                   applyListBoxColumns();
                   copySelectionToView(); // selected rows take in the new column
               })
            << connect(items, &ListItems::selectionChanged, this, [this] { copySelectionToView(); })
            << connect(items, &ListItems::columnWidthChanged, this,
                       [this](int column) { applyColumnWidth(column); })
            << connect(items, &QObject::destroyed, this, [this] {
                   // The rows are gone with their list: the view shows nothing rather than freed data.
                   m_items = nullptr;
                   m_proxy->sourceGone();
               });
        followListMode();
    }
    m_syncing = false;

    applyAllColumnWidths();
    applyListBoxColumns();
    copySelectionToView();
}

void ListView::setDeferred(bool on)
{
    if (on == m_proxy->deferred)
        return;
    if (on) {
        m_proxy->setDeferred(true);
        return;
    }
    m_proxy->setDeferred(false);
    applyListBoxColumns();
    copySelectionToView();
}

void ListView::flushDeferred()
{
    if (!m_proxy->deferred || !m_proxy->dirty)
        return;
    const int columnsBefore = m_proxy->shownColumns;
    const int rowsBefore = m_proxy->shownRows;
    m_proxy->flush();
    // Laid out now rather than at the view's next turn: the window then paints once for
    // this showing, not once more for the layout.
    if (m_proxy->shownRows != rowsBefore)
        doItemsLayout();
    if (m_proxy->shownColumns != columnsBefore) {
        applyAllColumnWidths();
        applyListBoxColumns();
    }
    // Rows may have moved under the view's selection: the list's own is the one that counts.
    copySelectionToView();
}

void ListView::setSmallIcons(const QList<QIcon>& icons)
{
    m_proxy->icons = icons;
    m_proxy->iconsChanged();
}

QList<QIcon> ListView::smallIcons() const { return m_proxy->icons; }

void ListView::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (m_items)
        m_items->setMultiSelect(on);
    copySelectionToView();
}

bool ListView::multiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void ListView::setListBoxStyle(bool on)
{
    m_listBox = on;
    setHeaderHidden(on);
    header()->setStretchLastSection(on);
    applyListBoxColumns();
}

void ListView::applyListBoxColumns()
{
    const int columns = m_proxy->columnCount();
    for (int c = 1; c < columns; ++c)
        setColumnHidden(c, m_listBox);
}

bool ListView::startLabelEdit()
{
    m_labelEditTimer.stop();
    if (!m_items || m_items->selectedIndex() == 0)
        return false;
    int cancel = 0;
    emit BeforeLabelEdit(cancel);
    return cancel == 0;
}

int ListView::twipsToPixels(int twips) const
{
    return TwipsToPixels(twips, logicalDpiX());
}

void ListView::applyColumnWidth(int column)
{
    if (!m_items || column < 1 || column > m_proxy->columnCount())
        return;
    header()->resizeSection(column - 1, twipsToPixels(m_items->columnWidth(column)));
}

void ListView::applyAllColumnWidths()
{
    if (!m_items)
        return;
    // A width of 0 means "never set": such columns keep the view's default width.
    for (int c = 1; c <= m_items->headerCount(); ++c)
        if (m_items->columnWidth(c) > 0)
            applyColumnWidth(c);
}

void ListView::followListMode()
{
    // The list's own setting wins, also when someone changed it on the list directly.
    if (m_items && m_items->multiSelect() != multiSelect())
        setSelectionMode(m_items->multiSelect() ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
}

void ListView::copySelectionToView()
{
    if (!m_items || m_syncing || m_proxy->changing)
        return;
    followListMode();
    m_syncing = true;
    const int rows = m_proxy->rowCount();
    const int lastColumn = m_proxy->columnCount() - 1;
    QItemSelection selection;
    auto addRange = [&](int first, int last) {
        selection.select(m_proxy->index(first - 1, 0), m_proxy->index(last - 1, lastColumn));
    };
    if (!m_items->multiSelect()) {
        // One selected row at most, and it is the current one.
        if (const int row = m_items->selectedIndex(); row >= 1 && row <= rows)
            addRange(row, row);
    } else {
        int first = 0;
        for (int r = 1; r <= rows; ++r) {
            if (m_items->selected(r)) {
                if (!first)
                    first = r;
            } else if (first) {
                addRange(first, r - 1);
                first = 0;
            }
        }
        if (first)
            addRange(first, rows);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int current = m_items->selectedIndex();
    if (current >= 1 && current <= rows)
        selectionModel()->setCurrentIndex(m_proxy->index(current - 1, 0), QItemSelectionModel::NoUpdate);
    else
        selectionModel()->clearCurrentIndex();
    m_syncing = false;
}

void ListView::copySelectionToList()
{
    if (!m_items || m_syncing || m_proxy->changing)
        return;
    m_syncing = true;
    QSet<int> chosen;
    int lowest = 0;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top() + 1; r <= range.bottom() + 1; ++r) {
            chosen.insert(r);
            if (!lowest || r < lowest)
                lowest = r;
        }
    }
    const QModelIndex focus = selectionModel()->currentIndex();
    const int focusRow = focus.isValid() ? focus.row() + 1 : 0;
    // The list's current row is the focused row when it is selected, else the first selected one.
    const int current = chosen.contains(focusRow) ? focusRow : lowest;

    if (!m_items->multiSelect()) {
        if (current != m_items->selectedIndex() || (current && !m_items->selected(current)))
            m_items->setSelectedIndex(current);
    } else {
        const int rows = m_items->count();
        for (int r = 1; r <= rows; ++r) {
            const bool on = chosen.contains(r);
            if (m_items->selected(r) != on)
                m_items->setSelected(r, on);
        }
        if (current != m_items->selectedIndex())
            m_items->setSelectedIndex(current);
    }
    m_syncing = false;
}

int ListView::buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return LeftButton;
    case Qt::RightButton:
        return RightButton;
    case Qt::MiddleButton:
        return MiddleButton;
    default:
        return 0;
    }
}

int ListView::shiftCode(Qt::KeyboardModifiers modifiers)
{
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        code |= CtrlMask;
    if (modifiers & Qt::AltModifier)
        code |= AltMask;
    return code;
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    m_labelEditTimer.stop();
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton)
        m_rowAtPress = m_items ? m_items->selectedIndex() : 0;
    followListMode();

    QTreeView::mousePressEvent(event);

    // A pop-up opened from MouseDown acts on the current row: the row under a right
    // click must be current by then.
    if (event->button() == Qt::RightButton && index.isValid() && m_items) {
        const int row = index.row() + 1;
        if (m_items->selectedIndex() != row) {
            if (selectionModel()->isSelected(index))
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            else
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                             | QItemSelectionModel::Rows);
            if (m_items && m_items->selectedIndex() != row)
                m_items->setSelectedIndex(row);
        }
    }
    emit MouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), pos.x(), pos.y());
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    QTreeView::mouseReleaseEvent(event);

    // A second, unhurried click on the row that was already current asks for a label
    // edit; waiting out the double-click time keeps a double click from doing so.
    if (m_labelEdit && m_items && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier
        && index.isValid() && index.row() + 1 == m_rowAtPress && m_items->selectedIndex() == m_rowAtPress)
        m_labelEditTimer.start(QApplication::doubleClickInterval());

    emit MouseUp(buttonCode(event->button()), shiftCode(event->modifiers()), pos.x(), pos.y());
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_labelEditTimer.stop();
    QTreeView::mouseDoubleClickEvent(event);
    m_labelEditTimer.stop();
    m_rowAtPress = 0;
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    if (m_labelEdit && event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        startLabelEdit();
        event->accept();
        return;
    }
    followListMode();
    QTreeView::keyPressEvent(event);
}
