/*
 * Declares the window that owns the scan's data and its engine side by side with the controls that
 * show them. User actions reach the handlers or the engine, and the engine gets back to the
 * controls through scanHost. Data and controls are public because the host class, which is no
 * friend, reads and sets them directly.
 */
#pragma once
// The main window: the site list and its entry fields, the scan's buttons, the
// result and error lists, the options the scan reads and the status bar.

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "scan/scan_engine.h"
#include "shell/list_items.h"
#include "shell/statistics.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabBar;
class ListView;
class Form2;

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Data of the lists
    ListItems list1;   // sites
    ListItems list2;   // page queue
    ListItems list3;   // results
    ListItems listErr; // errors
    ScanStatistics stats;
    // Must stay after the lists and stats and before engine: members are built in this order and
    // destroyed in reverse, and the engine is constructed from them.
    std::unique_ptr<ScanHost> scanHost; // the window as the scan sees it
    ScanEngine engine;

    // Set to false when a site is added or deleted or the domain text changes.
    bool bSaved = true;
    int iEditIndex = 0;
    // Holds the number behind the chosen cmbAdvance entry; the engine reads it through
    // lMaxPages().
    qint32 lMaxPagesValue = 0;

    // Handlers
    void cmdAdd_Click();
    void cmbDel_Click();
    void cmdEdit_Click();
    void mnuPopup1Item_Click() { cmbDel_Click(); }
    void List1_ColumnClick(int column);
    void List1_MouseDown(int button, int shift, int x, int y);
    void Text2_Change();
    void txtDomain_Change();
    void cmbAdvance_Click();
    void StatsD();
    void UpdateNextButton();

    // Controls
    QPushButton *cmdNew, *cmdOpen, *cmdSave, *Command1, *cmdNextSearch, *cmdStop, *Command7, *cmdWebsite;
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4;
    QLineEdit *txtDomain, *Text1, *Text2, *Text3, *Text4, *Text5;
    QLabel *Label2, *Label3, *Label15, *Label16, *Label17, *lblErr;
    QPushButton *cmdAdd, *cmbDel, *cmdEdit, *Command4, *cmdDoSearch, *cmdResume, *cmdViewDatabase, *Command2,
        *Command3;
    ListView *List1, *List2, *List3, *lstErr;
    QTabBar* TabStrip1;
    QCheckBox *chkAuto, *chkAuto2, *chkRedirect, *chkAudioEmail, *chkAudioNext, *chkAudioFinished;
    QComboBox* cmbAdvance;
    QLineEdit* txtTimeout;
    QLabel* lblStats[5];
    QLabel* statusPanel[4];
    QProgressBar* pb1;
    QMenu* Popup1;
    // Turns null when the edit window is deleted, so it can be tested before use.
    QPointer<Form2> form2;

    // Status bar panels 1 to 4
    void SetStatusText(int panel, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& tip,
                        int l, int t, int w, int h);
    QLabel* Label(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h);
    QLineEdit* TextBox(QWidget* parent, const char* name, const QString& tip, int l, int t, int w, int h);
    QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h);
    void Place(QWidget* w, int l, int t, int width, int height) const;
    // Returns device pixels for the screen the window is on.
    int Px(int twips) const;
};
