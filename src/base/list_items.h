#pragma once
// The rows of one list: the data behind a list view (or a list box) of a window.
// Rows and column headers are numbered from 1, as the program's code counts them.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class ListItems : public QAbstractTableModel {
    Q_OBJECT
public:
    // Extra data roles; the view turns them into an icon and a colour.
    enum Role { SmallIconRole = Qt::UserRole + 1, ForeColorRole };
    enum SortOrder { Ascending = 0, Descending = 1 };
    static constexpr int DefaultColor = -1;

    explicit ListItems(QObject* parent = nullptr);

    // Column headers
    int addColumn(const QString& caption);          // returns the new header's number
    int headerCount() const { return m_captions.size(); }
    QString columnCaption(int column) const;
    void setColumnWidth(int column, int twips);
    int columnWidth(int column) const;               // twips; 0 until set

    // Rows
    int count() const { return m_rows.size(); }
    int add(const QString& text);                   // appends; returns the row's number
    QString text(int row) const;
    void setText(int row, const QString& text);
    QString subItem(int row, int index) const;      // index 1 is the second column
    void setSubItem(int row, int index, const QString& text);
    int smallIcon(int row) const;                   // 0: none
    void setSmallIcon(int row, int icon);
    int foreColor(int row) const;                   // 0xBBGGRR, or DefaultColor
    void setForeColor(int row, int color);
    void remove(int row);
    void clear();
    // Rows appended at once, as add and the setters would make them one by one, with
    // one notice to the views for all of them (a whole project's rows).
    struct NewRow {
        QStringList cells; // the row's text, then its sub-items
        int icon = 0;
        int color = DefaultColor;
    };
    void appendRows(QVector<NewRow> rows);

    // Selection: one current row; several selected rows when multiSelect is on
    void setMultiSelect(bool on);                   // turning it off keeps only the current row
    bool multiSelect() const { return m_multiSelect; }
    int selectedIndex() const { return m_current; } // 0: nothing selected
    void setSelectedIndex(int row);                 // 0 clears
    bool selected(int row) const;
    void setSelected(int row, bool on);

    // Sorting by a column's text
    void setSorted(bool on);
    bool sorted() const { return m_sorted; }
    void setSortKey(int key);                       // 0: the row's own text, n: sub-item n
    int sortKey() const { return m_sortKey; }
    void setSortOrder(SortOrder order);
    SortOrder sortOrder() const { return m_sortOrder; }

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void selectionChanged();
    void columnWidthChanged(int column);

private:
    struct Row {
        QStringList cells;
        int icon = 0;
        int color = DefaultColor;
        bool selected = false;
    };
    bool valid(int row) const { return row >= 1 && row <= m_rows.size(); }
    void setCell(int row, int column, const QString& text);
    void resort();

    QStringList m_captions;
    QVector<int> m_widths;
    QVector<Row> m_rows;
    int m_current = 0;
    bool m_multiSelect = false;
    bool m_sorted = false;
    int m_sortKey = 0;
    SortOrder m_sortOrder = Ascending;
};

// Sorts a list by a clicked column (1-based header number). The direction belongs to
// the list and turns at every click, whichever column was clicked.
bool EnhListView_SortColumns(ListItems& list, int column);
