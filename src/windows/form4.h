#pragma once

#include <memory>
#include <vector>
// "Advanced Link Automation": finds partner sites on the user's links page or in the
// output of the user's domain-list script, imports sites from a text file, and posts
// every result row to a script on the user's web server.
//
// The window works on the main window's site list (List1) and result list (List3)
// directly. It may be closed, or the lists may go away, while one of its fetches
// runs: every step checks after each yield that the window and the lists are still
// there, and a window closed meanwhile goes away once the step has ended.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "base/yield.h"
#include "base/list_items.h"

class QComboBox;
class QGroupBox;
class QLabel;
class SkinLabelArray;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabBar;
class ListView;

class Form4 : public QWidget {
    Q_OBJECT
public:
    // `clearSaved` runs whenever rows are added to List1 (the project has changed).
    // The window loads at once (settings, candidate list column).
    Form4(ListItems& List1, ListItems& List3, std::function<void()> clearSaved, QWidget* parent = nullptr);
    ~Form4() override;

    // The main window's "Automation" button: opens the window unless one is open (a
    // window still finishing a step after it was closed does not count), then shows
    // it and brings it forward. `slot` keeps the open window.
    static Form4* Open(QPointer<Form4>& slot, ListItems& List1, ListItems& List3,
                       std::function<void()> clearSaved, QWidget* parent);

    // The parent folder of an address, ending in "/".
    static QString backDir(const QString& address);

    // True once the window was closed while a step still runs; it goes away when the
    // step ends.
    bool Unloading() const { return m_closing; }

    // Handlers
    void TabStrip1_Click();
    void ListView1_MouseUp(int button, int shift, int x, int y);
    void Option1_Click(int index);
    void Text1_Change();
    void Text2_Change();
    void Text3_Change();
    void Combo1_Change();
    void Combo1_Click();
    void Command1_Click(); // "Get Links"
    void cmdAdd_Click();   // "Add Selected Links to My Link List"
    void Command4_Click(); // "Import"
    void Command2_Click(); // "Post Links to My Site"
    void Command3_Click(); // "View URL Variables"
    void Command5_Click(); // "View Example URL/Test Above URL"

    QString StatusText() const;

    // The candidate list shown by ListView1 ("Link URL").
    ListItems LinkCandidates;

    QTabBar* TabStrip1;
    QGroupBox *Frame1, *Frame2, *Frame3;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label9, *Label10, *Label11, *Label12;
    QLabel *SkinLabel1, *SkinLabel2, *SkinLabel3; // templates of the skin-label copies, hidden
    std::vector<std::unique_ptr<SkinLabelArray>> skinArrays;
    QRadioButton* Option1[2];
    QLineEdit *Text1, *Text2, *Text3;
    QComboBox* Combo1;
    QPushButton *Command1, *cmdAdd, *Command2, *Command3, *Command4, *Command5;
    ListView* ListView1;
    QPlainTextEdit* Text4;
    QStatusBar* StatusBar1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Step;

    void BuildControls();
    void Wire();
    void Form_Load();
    void SetStatus(const QString& text);
    void AppendLog(const QString& text);
    // Runs pending events; false once the window is closing or gone.
    AutomationYield MakeYield();

    QPointer<ListItems> m_list1;
    QPointer<ListItems> m_list3;
    std::function<void()> m_clearSaved;
    QLabel* m_statusPanel = nullptr;
    int m_steps = 0;          // handlers that are running and yield
    bool m_closing = false;   // closed while a step ran
    bool m_gettingLinks = false;
    bool m_posting = false;
    bool m_importing = false;
};
