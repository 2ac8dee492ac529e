#pragma once
// The "Export Emails" dialog: writes every saved address into a text file,
// separated by the chosen delimiter, and can empty the address table afterwards.

#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ListItems;
class ScanStatistics;
class SkinLabelArray;

// The text written after every address: position of the chosen item of the
// "Output Type" box (-1: none) and the "Put a space between each entry" box.
QString ExportDelimiter(int position, bool spaceBetween);

// Every address of the database's emails table, each followed by the delimiter.
// Empty when the database cannot be opened or read. `complete`, when given, tells
// whether every row was read: false for a database that could not be opened or
// queried, or whose reading broke off part way.
QString ExportText(const QString& databasePath, const QString& delimiter, bool* complete = nullptr);

class frmExport : public QWidget {
    Q_OBJECT
public:
    // List3 is the main window's result list, emptied when the addresses are deleted.
    // `stats`: the main window's counters, whose "Links Found" an emptied table resets.
    explicit frmExport(ListItems& List3, QWidget* parent = nullptr, ScanStatistics* stats = nullptr);
    ~frmExport() override;

    void Form_Load();
    void Command1_Click(); // Export

    QLabel* Label1;
    QComboBox* Combo1;
    QCheckBox* Check2; // space between entries
    QCheckBox* Check1; // delete all when finished
    QPushButton* Command1;

private:
    ListItems& List3;
    ScanStatistics* stats;
    std::unique_ptr<SkinLabelArray> SkinLabel1;
};
