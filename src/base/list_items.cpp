/*
 * Holds list rows in memory and shows them to Qt views as a flat table model. Callers count rows
 * from 1 while the model counts from 0, so row 3 here is model row 2. Selection and the current
 * row live in this object, so removing, clearing and sorting must keep them in step with the rows.
 * Sorting reorders the stored rows themselves, which changes their numbers; it runs when a sort
 * setting is set, not when rows or cells change.
 */
#include "base/list_items.h"

#include <algorithm>

ListItems::ListItems(QObject* parent) : QAbstractTableModel(parent) {}

// The first caption leaves columnCount() at 1, so announcing an insert would tell views of a
// column that never appears; the second takes it from 1 to 2 and is announced as column 1.
// m_widths grows along with m_captions, so the two stay the same length.
int ListItems::addColumn(const QString& caption)
{
    const int column = m_captions.size();
    const bool grows = column >= 1; // column 0 always exists for the row's own text
    if (grows)
        beginInsertColumns({}, column, column);
    m_captions.append(caption);
    m_widths.append(0);
    if (grows)
        endInsertColumns();
    else
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    return m_captions.size();
}

QString ListItems::columnCaption(int column) const
{
    return column >= 1 && column <= m_captions.size() ? m_captions[column - 1] : QString();
}

void ListItems::setColumnWidth(int column, int twips)
{
    if (column < 1 || column > m_widths.size())
        return;
    m_widths[column - 1] = twips;
    emit columnWidthChanged(column);
}

int ListItems::columnWidth(int column) const
{
    return column >= 1 && column <= m_widths.size() ? m_widths[column - 1] : 0;
}

int ListItems::add(const QString& text)
{
    const int at = m_rows.size();
    beginInsertRows({}, at, at);
    Row row;
    row.cells.append(text);
    m_rows.append(row);
    endInsertRows();
    return m_rows.size();
}

void ListItems::appendRows(QVector<NewRow> rows)
{
    if (rows.isEmpty())
        return;
    const int at = m_rows.size();
    // The end of the range is inclusive: two rows added to three are announced as 3 to 4. An empty
    // batch would end before it starts, hence the early return.
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.reserve(at + rows.size());
    for (NewRow& r : rows) {
        Row row;
        row.cells = std::move(r.cells);
        row.icon = r.icon;
        row.color = r.color;
        m_rows.append(std::move(row));
    }
    endInsertRows();
}

QString ListItems::text(int row) const
{
    return valid(row) ? m_rows[row - 1].cells.value(0) : QString();
}

void ListItems::setText(int row, const QString& text) { setCell(row, 0, text); }

QString ListItems::subItem(int row, int index) const
{
    if (!valid(row) || index < 1)
        return {};
    return m_rows[row - 1].cells.value(index);
}

void ListItems::setSubItem(int row, int index, const QString& text)
{
    if (index >= 1)
        setCell(row, index, text);
}

void ListItems::setCell(int row, int column, const QString& text)
{
    if (!valid(row))
        return;
    QStringList& cells = m_rows[row - 1].cells;
    // Setting sub-item 3 on a row that has only its own text pads it to four cells. A cell past
    // the last column is stored without a signal and can be shown once enough headers exist.
    while (cells.size() <= column)
        cells.append(QString());
    cells[column] = text;
    // No re-sort here: callers fill a new row by its number, which must not move under them.
    if (column < columnCount())
        emit dataChanged(index(row - 1, column), index(row - 1, column));
}

int ListItems::smallIcon(int row) const { return valid(row) ? m_rows[row - 1].icon : 0; }

void ListItems::setSmallIcon(int row, int icon)
{
    if (!valid(row))
        return;
    m_rows[row - 1].icon = icon;
    emit dataChanged(index(row - 1, 0), index(row - 1, 0));
}

int ListItems::foreColor(int row) const { return valid(row) ? m_rows[row - 1].color : DefaultColor; }

void ListItems::setForeColor(int row, int color)
{
    if (!valid(row))
        return;
    m_rows[row - 1].color = color;
    emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1));
}

void ListItems::remove(int row)
{
    if (!valid(row))
        return;
    // Read before the removal, while the row's flag still exists. A current row further down
    // counts too, because its number drops: with 5 current, removing 2 makes it 4.
    const bool selectionMoves = m_current >= row || m_rows[row - 1].selected;
    beginRemoveRows({}, row - 1, row - 1);
    m_rows.remove(row - 1);
    if (m_current == row)
        m_current = 0;
    else if (m_current > row)
        --m_current;
    // m_current is corrected before this call, so slots it runs see a number that fits the
    // remaining rows.
    endRemoveRows();
    if (selectionMoves)
        emit selectionChanged();
}

void ListItems::clear()
{
    beginResetModel();
    m_rows.clear();
    m_current = 0;
    endResetModel();
    emit selectionChanged();
}

void ListItems::setMultiSelect(bool on)
{
    if (on == m_multiSelect)
        return;
    m_multiSelect = on;
    if (on)
        return;
    bool changed = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        // Without a current row m_current is 0, which i + 1 never equals, so all rows are
        // deselected.
        const bool keep = i + 1 == m_current;
        if (m_rows[i].selected != keep) {
            m_rows[i].selected = keep;
            changed = true;
        }
    }
    if (changed)
        emit selectionChanged();
}

void ListItems::setSelectedIndex(int row)
{
    if (row != 0 && !valid(row))
        return;
    // In multi-select mode the other rows keep their flags and only the current row moves.
    if (!m_multiSelect)
        for (Row& r : m_rows)
            r.selected = false;
    m_current = row;
    if (row)
        m_rows[row - 1].selected = true;
    emit selectionChanged();
}

bool ListItems::selected(int row) const { return valid(row) && m_rows[row - 1].selected; }

void ListItems::setSelected(int row, bool on)
{
    if (!valid(row))
        return;
    if (on && !m_multiSelect) {
        setSelectedIndex(row);
        return;
    }
    m_rows[row - 1].selected = on;
    if (!on && m_current == row && !m_multiSelect)
        m_current = 0;
    emit selectionChanged();
}

void ListItems::setSorted(bool on)
{
    m_sorted = on;
    if (on)
        resort();
}

void ListItems::setSortKey(int key)
{
    m_sortKey = std::max(0, key);
    if (m_sorted)
        resort();
}

void ListItems::setSortOrder(SortOrder order)
{
    m_sortOrder = order;
    if (m_sorted)
        resort();
}

void ListItems::resort()
{
    if (m_rows.size() < 2)
        return;
    emit layoutAboutToBeChanged();
    // Taken after the signal, since views may create persistent indexes in response to it.
    const QModelIndexList before = persistentIndexList();
    // Remember each row's old position so persistent indexes (the views') follow it.
    QVector<int> order(m_rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    const int key = m_sortKey;
    const bool descending = m_sortOrder == Descending;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // A row too short to have this cell compares as empty text.
        const int c = QString::compare(m_rows[a].cells.value(key), m_rows[b].cells.value(key),
                                       Qt::CaseInsensitive);
        // Descending turns the test round instead of reversing the result, so rows with equal text
        // keep their order either way.
        return descending ? c > 0 : c < 0;
    });
    QVector<Row> sorted;
    sorted.reserve(m_rows.size());
    QVector<int> newPos(m_rows.size());
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(m_rows[order[i]]);
        // order gives the old row for each new place, newPos the reverse: for c, a, b ascending,
        // order is 1, 2, 0 and newPos is 2, 0, 1, so current row 1 becomes 3.
        newPos[order[i]] = i;
    }
    if (m_current)
        m_current = newPos[m_current - 1] + 1;
    m_rows = sorted;
    QModelIndexList after;
    for (const QModelIndex& idx : before)
        after.append(index(newPos[idx.row()], idx.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
    if (m_current)
        emit selectionChanged();
}

int ListItems::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ListItems::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::max<int>(1, m_captions.size());
}

QVariant ListItems::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells.value(index.column());
    case SmallIconRole:
        return index.column() == 0 ? row.icon : 0;
    case ForeColorRole:
        return row.color;
    default:
        return {};
    }
}

QVariant ListItems::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return {};
}

// An empty list returns true without turning the direction. A new list starts Ascending, so its
// first click sorts Descending.
bool EnhListView_SortColumns(ListItems& list, int column)
{
    if (list.count() == 0)
        return true;
    if (column < 1)
        return false;
    if (!list.sorted())
        list.setSorted(true);
    // Sorting is on by now, so both setters re-sort; the second, with key and direction both set,
    // decides the final order.
    list.setSortKey(column - 1);
    list.setSortOrder(list.sortOrder() == ListItems::Ascending ? ListItems::Descending : ListItems::Ascending);
    return true;
}
