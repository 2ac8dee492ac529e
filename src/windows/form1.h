#pragma once

#include <optional>
// The main window: the site list and its entry fields, the scan's buttons, the
// result and error lists with their tabs, the options the scan reads, the
// statistics and the status bar.

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "scan/scan_engine.h"
#include "base/list_items.h"
#include "base/statistics.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTimer;
class ListView;
class WebBrowser;
class Form2;
class Form4;
class Form3;
class frmExport;
class SkinLabelArray;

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
    std::unique_ptr<ScanHost> scanHost; // the window as the scan sees it
    ScanEngine engine;

    bool bSaved = true;
    bool bLoadingProject = false;
    bool bOpeningProject = false; // Open is reading a file
    // A project was opened while a scan ran: the rows that scan adds mark it unsaved.
    bool bScanRowsUnsaved = false;
    bool bClosing = false;        // the window accepted its close
    quint64 reportSerial = 0;     // counts the reports begun
    bool bSimpleView = false;
    bool bResizedOnce = false;
    bool bSized = false;
    int iEditIndex = 0;
    qint32 lMaxPagesValue = 0;

    // Start-up and layout
    void Form_Load();
    void ResizeControls();
    void SetSimpleView(bool bSimple);

    // Site list
    void cmdAdd_Click();
    void cmbDel_Click();
    void cmdEdit_Click();
    void mnuPopup1Item_Click() { cmbDel_Click(); }
    void List1_ColumnClick(int column);
    void List1_MouseDown(int button, int shift, int x, int y);
    void Text2_Change();
    void UpdateNextButton();

    // Options
    void LoadSettings();
    void txtDomain_Change();
    void cmbAdvance_Click();
    void txtTimeout_Change();
    void SaveCheckBox(QCheckBox* box);

    // Projects, Page Builder, result and error lists
    void cmdNew_Click();
    void cmdOpen_Click();
    bool cmdSave_Click(); // true when the project was written
    void mnuFileItem_Click(int index);
    void Command5_Click(); // Generate Links
    void Command6_Click(); // Save Webpage
    void List3_ColumnClick(int column);
    void lstErr_ColumnClick(int column);
    void List3_DblClick();
    void List3_MouseDown(int button, int shift, int x, int y);
    void mnuPopup2Item_Click(int index);
    void lstErr_BeforeLabelEdit();
    void lstErr_DblClick();
    void BrowseInWebTab(const QString& address);

    // Report
    void CreateReport();
    void Command8_Click();
    QString cd1FileName; // the shared file dialog's name carries over between uses

    // Tabs, menus, Web tab
    void TabStrip1_Click();
    void mnuViewItem_Click(int index);
    void cmdGo_Click();

    void StatsD();
    void SetStatusText(int panel, const QString& text); // panels 1 to 4
    void ShowTextOnBar(const QString& text);
    void ShowStatusText(int index, const QString& text); // panel index 0 to 3, now
    void SetProgressValue(int value);

    // While a scan runs, its status texts, progress, counters and list rows reach the
    // screen at most every kDisplayIntervalMs; every site end and Stop shows them all.
    static constexpr int kDisplayIntervalMs = 200;
    void ShowScanDisplay();   // shows what waits now
    void ScanCheckpoint();    // a site ended or the scan stopped
    bool DisplayDeferred() const { return displayTimer && displayTimer->isActive(); }
    // Writes the Page Builder texts that changed to the per-user store.
    void SavePageBuilderTexts();

    // Every control by its name ("Label1_3" for element 3 of Label1).
    QWidget* Control(const QString& name) const { return controls.value(name); }

    // Controls the code refers to
    QPushButton *cmdNew, *cmdOpen, *cmdSave, *Command1, *cmdNextSearch, *cmdStop, *Command7, *cmdWebsite;
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5;
    QLineEdit *txtDomain, *Text1, *Text2, *Text3, *Text4, *Text5;
    QLabel *Label2, *Label3, *Label15, *Label16, *Label17, *lblErr, *Label14, *SkinLabel6;
    QPushButton *cmdAdd, *cmbDel, *cmdEdit, *Command4, *cmdDoSearch, *cmdResume, *cmdViewDatabase, *Command2,
        *Command3, *Command5, *Command6, *Command8;
    ListView *List1, *List2, *List3, *lstErr;
    QTabBar* TabStrip1;
    QLineEdit* txtURL;
    QPushButton *cmdGo, *cmdBack, *cmdForward, *cmdWebStop, *cmdRefresh;
    WebBrowser *WebBrowser1, *WebBrowser2;
    QPlainTextEdit *txtHTML1, *txtHTML2, *txtHTML3;
    QCheckBox *chkAuto, *chkAuto2, *chkRedirect, *chkAudioEmail, *chkAudioNext, *chkAudioFinished, *chkNewWin,
        *chkBullet;
    QComboBox *cmbAdvance, *cmbLastSearch, *Combo1, *Combo2;
    QLineEdit *txtTimeout, *txtSearch;
    QLabel* lblStats[5];
    QLabel* statusPanel[4];
    QProgressBar* pb1;
    QMenu *mnuFile, *mnuView, *mnuHelp, *mnuAbout, *Popup1, *Popup2;
    QList<QAction*> mnuFileItem, mnuViewItem, mnuHelpItem, mnuAboutItem, mnuPopup2Item;
    QTimer* timStats;
    // Skin-label arrays of the five frames; element 0 of each is its hidden template.
    std::unique_ptr<SkinLabelArray> SkinLabel1, SkinLabel2, SkinLabel3, SkinLabel4, SkinLabel5;
    QPointer<Form2> form2;
    QPointer<Form4> form4;
    void Command7_Click();

    // E-mail database controls and the List Builder's window
    void Command2_Click();        // Export Emails
    void Command3_Click();        // Delete All Emails
    void cmdViewDatabase_Click();
    void cmdResume_Click();
    void Combo1_Click();
    void Combo2_Click();
    QPointer<frmExport> exportDialog;
    QPointer<Form3> form3;

signals:
    // A site's end or Stop has just been shown.
    void ScanCheckpointShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void Wire();
    void WireMailControls();
    void SetLeft(QWidget* w, double twips) const;
    void SetTop(QWidget* w, double twips) const;
    void SetWidth(QWidget* w, double twips) const;
    void SetHeight(QWidget* w, double twips) const;
    template <typename T>
    T* Get(const char* name) const;

    QHash<QString, QWidget*> controls;

    bool DeferDisplay(); // true when a display change must wait for the next showing
    void EndDeferredDisplay();
    QTimer* displayTimer = nullptr;
    std::optional<QString> statusWaiting[4];
    int progressWaiting = -1; // -1: none
    bool statsWaiting = false;
    // Typing into a big Page Builder box must not copy its whole text per key.
    QTimer* pageBuilderTimer = nullptr;
    QList<QPlainTextEdit*> pageBuilderChanged;
    // A big text Open put into a box, kept until it is stored, as the box gives it back.
    struct OpenedText {
        const QObject* doc = nullptr;
        int revision = 0;
        QString plainText;
    };
    QHash<QPlainTextEdit*, OpenedText> openedTexts;
};
