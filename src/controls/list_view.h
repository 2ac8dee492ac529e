#pragma once
// The list view control: shows a ListItems object in report view (or as a plain
// list box) and reports the user's clicks the way the windows' handlers expect.

#include "base/list_items.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

class ListViewProxy;

class ListView : public QTreeView {
    Q_OBJECT
public:
    // Mouse button codes of MouseDown/MouseUp; shift codes are 1 Shift, 2 Ctrl, 4 Alt, added up.
    enum Button { LeftButton = 1, RightButton = 2, MiddleButton = 4 };
    enum Shift { ShiftMask = 1, CtrlMask = 2, AltMask = 4 };

    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // The rows shown; not owned. Takes over the list's multi-select setting.
    void setItems(ListItems* items);
    ListItems* items() const { return m_items; }

    // The small-icon image list: icon number n of a row is entry n - 1.
    void setSmallIcons(const QList<QIcon>& icons);
    QList<QIcon> smallIcons() const;

    // Several selected rows (Ctrl/Shift clicks) or just one; also set on the list.
    void setMultiSelect(bool on);
    bool multiSelect() const;

    // A plain list box: no header, one column filling the width.
    void setListBoxStyle(bool on);
    bool listBoxStyle() const { return m_listBox; }

    // When on, F2 or a slow second click on the current row asks for a label edit
    // (BeforeLabelEdit). The view itself never edits a row.
    void setLabelEdit(bool on) { m_labelEdit = on; }
    bool labelEdit() const { return m_labelEdit; }
    // Emits BeforeLabelEdit for the current row; returns false when there is no
    // current row or a handler cancelled.
    bool startLabelEdit();

    // While deferred, the list's changes reach the view only at flushDeferred() (and
    // when deferring ends); the rows it shows are read from the list whenever it paints.
    void setDeferred(bool on);
    void flushDeferred();

    // Pixels for a width in twips at this screen's logical resolution.
    int twipsToPixels(int twips) const;

signals:
    void ColumnClick(int column);                         // header number, from 1
    void MouseDown(int button, int shift, int x, int y);  // x, y: pixels in the rows' area
    void MouseUp(int button, int shift, int x, int y);
    void DblClick();
    void BeforeLabelEdit(int& cancel);
    void ItemClick(int row);                              // row number, from 1

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyColumnWidth(int column);
    void applyAllColumnWidths();
    void applyListBoxColumns();
    void followListMode();
    void copySelectionToView();
    void copySelectionToList();
    static int buttonCode(Qt::MouseButton button);
    static int shiftCode(Qt::KeyboardModifiers modifiers);

    QPointer<ListItems> m_items;
    ListViewProxy* m_proxy = nullptr;
    QList<QMetaObject::Connection> m_itemConnections;
    bool m_syncing = false;       // copying selection one way: ignore the echo
    bool m_listBox = false;
    bool m_labelEdit = false;
    int m_rowAtPress = 0;      // the current row when the last left press came
    QTimer m_labelEditTimer;   // a second click that stays single starts the label edit
};
