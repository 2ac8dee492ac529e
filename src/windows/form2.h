#pragma once
// "Edit an entry": edits the five columns of one row of the site list.

#include <QDialog>
#include <QPersistentModelIndex>
#include <memory>

class ListItems;
class QLineEdit;
class QPushButton;
class SkinLabelArray;

class Form2 : public QDialog {
    Q_OBJECT
public:
    Form2(ListItems& list, int row, QWidget* parent = nullptr);
    ~Form2() override;

    // Shows another row (a second "Edit" while the dialog is open).
    void Reload(int row);
    void cmdSave_Click();

    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5;
    QPushButton* cmdSave;
    std::unique_ptr<SkinLabelArray> SkinLabel1; // element 0: the hidden template


signals:
    void Edited(); // OK changed the row

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    ListItems& list;
    // Follows the loaded row when rows above it are removed or the list is sorted,
    // so OK never writes into another row.
    QPersistentModelIndex loaded;
};
