// The main window driven offscreen: entering, editing and deleting sites, the "#"
// field's check, the field hints, and Start/Stop through the buttons.

#include <QtTest>

#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QComboBox>
#include <QCheckBox>
#include <QTabBar>
#include <QGroupBox>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QSettings>
#include <QNetworkProxy>
#include <memory>
#include <sys/stat.h>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "support/freeze_watch.h"
#include "support/scan_rig.h"
#include "windows/form1.h"
#include "projects/html_report.h"
#include "projects/project_file.h"
#include "projects/page_builder.h"
#include "windows/form4.h"
#include "windows/form2.h"
#include "windows/form8.h"
#include "windows/frm_about.h"
#include "windows/frm_splash.h"
#include "windows/frm_website.h"
#include "controls/list_view.h"
#include "controls/msg_box.h"
#include "controls/web_browser.h"
#include "controls/file_dialog.h"
#include "base/settings_store.h"
#include "controls/skin.h"
#include "support/loopback.h"
#include "support/window_hooks.h"
#include "support/settings_stores.h"
#include "support/every_point.h"
#include "support/files.h"
#include "support/frame_checks.h"
#include "support/patience.h"


// What a window shows of a scan at one moment: status panels, progress, counters
// and the rows of the queue, result and error lists (text of every column, icon
// number, colour).
struct ScanDisplay {
    // Texts of the status panels from left to right. The host numbers its panels from 1, while
    // this list and the window's statusPanel array count from 0.
    QStringList panels;
    int progress = 0;
    // Five numbers in a fixed order: pages scanned, pages found and links found in this scan, then
    // the all-time pages and links. The window's lblStats labels stand in the same order, so the
    // two sources can be compared entry by entry.
    QStringList counters;
    QStringList queue, results, errors;
    // Compares each field. A field added to the struct has to be added here and in DescribeDisplay
    // as well, or two displays that differ in it would count as equal.
    bool operator==(const ScanDisplay& o) const
    {
        return panels == o.panels && progress == o.progress && counters == o.counters && queue == o.queue
            && results == o.results && errors == o.errors;
    }
};

// Puts the fields on separate lines, in the order in which operator== compares them, so that the
// two displays in a failure message can be read against each other line by line.
QString DescribeDisplay(const ScanDisplay& d)
{
    return QStringList{d.panels.join(" / "), QString::number(d.progress), d.counters.join(","),
                       d.queue.join(";"), d.results.join(";"), d.errors.join(";")}
        .join("\n  ");
}

// The rows as a list holds them.
QStringList RowsOf(const ListItems& list)
{
    QStringList rows;
    // ListItems counts its rows from 1, so the loop runs up to and including count(). RowsShown
    // reads a Qt model, which counts from 0; the strings of both must still come out alike.
    for (int r = 1; r <= list.count(); ++r) {
        QStringList cells{list.text(r)};
        // Column 0 is the row's own text, taken above. With five headers c runs from 1 to 4 and
        // the row gets five cells; a list without headers gives the bound 1, so the loop is
        // skipped and the text stands alone.
        for (int c = 1; c < std::max(1, list.headerCount()); ++c)
            cells << list.subItem(r, c);
        // Cells "a" and "b" with icon 2 and colour 255 become "a|b #2 c255". The arg calls apply
        // to the literal alone, before the cells are joined on, so a percent sign in a cell is not
        // taken for a place marker. RowsShown has to build exactly the same form.
        rows << cells.join('|') + QStringLiteral(" #%1 c%2").arg(list.smallIcon(r)).arg(list.foreColor(r));
    }
    return rows;
}

// The rows as a list view shows them on screen.
QStringList RowsShown(const ListView& view)
{
    // Reads the model behind the view and not the ListItems, so a row that has changed in the list
    // but has not reached the view yet shows up as a difference between RowsShown and RowsOf.
    const QAbstractItemModel* m = view.model();
    const QList<QIcon> icons = view.smallIcons();
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->data(m->index(r, c)).toString();
        int icon = 0;
        const QIcon shown = m->data(m->index(r, 0), Qt::DecorationRole).value<QIcon>();
        // The model hands out an icon without its number, so the number is found again by
        // comparing cache keys with the view's icon list. The icon at position 0 is number 1, and
        // 0 remains for a row without an icon.
        for (int i = 0; i < icons.size(); ++i)
            if (!shown.isNull() && icons[i].cacheKey() == shown.cacheKey())
                icon = i + 1;
        // A row without a foreground brush has no colour of its own and counts as DefaultColor.
        int color = ListItems::DefaultColor;
        const QVariant brush = m->data(m->index(r, 0), Qt::ForegroundRole);
        if (brush.isValid()) {
            const QColor c = brush.value<QBrush>().color();
            // Packs the colour with red in the lowest byte, then green, then blue, the form the
            // lists use. Pure blue is 255 << 16 = 16711680, the value
            // projectRoundTripThroughWindow gives to a row.
            color = c.red() | (c.green() << 8) | (c.blue() << 16);
        }
        rows << cells.join('|') + QStringLiteral(" #%1 c%2").arg(icon).arg(color);
    }
    return rows;
}

// The scan's own host, showing everything at once as it comes: the display a
// window without any pacing would have at every site end and Stop.
struct ImmediateHost : FakeHost {
    // Must be set before the scan starts: calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> checkpoint;
    // Hands the engine's call on to the test, which copies panels, counters and rows at that
    // moment, before the scan changes them again.
    void Checkpoint() override { checkpoint(); }
};

// The site lines of the projects the tests open while they watch the window. Open
// yields while it reads them because the tests have every point take a turn
// (TurnAtEveryPoint), not because they are many.
constexpr int kOpenSites = 2000;

// A project of `sites` site lines.
QByteArray ManySitesProject(int sites)
{
    // The first line is the project's own domain. Each line after it is one site with five fields
    // between bars: address, expected links, link URL, name and description. With sites = 2000 the
    // opened list has 2000 rows, partner0 to partner1999.
    QByteArray bytes("mysite.example\r\n");
    for (int i = 0; i < sites; ++i)
        bytes += "partner" + QByteArray::number(i) + ".example/links.html|1|http://p.example/|Partner|About\r\n";
    return bytes;
}

// Qt Test runs the private slots as tests in the order they stand here, with init before each one
// and initTestCase and cleanupTestCase around the whole run. Functions ending in _data fill the
// table for the test of the same name. Window, settings stores and recorded messages are new for
// each test, while the HTTP fixture and the program folder are shared by the run.
class TestForm1 : public QObject {
    Q_OBJECT
    QStringList messages;
    // One server for the whole run. Neither init nor the tests take pages back, so a test uses
    // host names of its own or sets the page or behaviour again before it scans.
    HttpFixture fixture;
    // Stands in for the program's folder during the run. Files written by one test, such as
    // tempreport.html, are still there for the next, so a test that depends on a file being absent
    // has to remove it first.
    QTemporaryDir programFolder;
    // Renewed in init, so each test begins like a first start of the program, without stored
    // options.
    TempSettingsStores settingsStores;

    // Fills the five entry fields without adding the row; callers do that with cmdAdd_Click or a
    // click. Arguments left out are empty strings and clear their fields, so nothing of an earlier
    // entry slips into the next row.
    void fill(Form1& f, const QString& site, const QString& number = {}, const QString& link = {},
              const QString& name = {}, const QString& description = {})
    {
        f.Text1->setText(site);
        f.Text2->setText(number);
        f.Text3->setText(link);
        f.Text4->setText(name);
        f.Text5->setText(description);
    }

private slots:
    void initTestCase()
    {
        // From here on message boxes are recorded in messages and open no window that would wait
        // for an answer. Tests that need a certain answer put in their own handler and call
        // CollectMessages again afterwards.
        CollectMessages(messages);
        SetAppPathForTests(programFolder.path());
        LoadBranding();
        // QVERIFY leaves the function on failure, so the browser and the scan engine are not
        // pointed at a server that did not start.
        QVERIFY(fixture.start());
        BrowseThrough(fixture);
        ScanThrough(fixture);
    }
    void cleanupTestCase()
    {
        // The message hook writes into a member of this object, so the hooks are taken away before
        // the object is destroyed.
        ClearWindowHooks();
        SetEndpointOverrideForTests({}, 0);
    }
    void init()
    {
        // Many tests compare the complete list of messages, so the count has to start at zero each
        // time.
        messages.clear();
        // A fresh pair of settings stores for every test.
        settingsStores.renew();
    }

    // Starts the program the way its main path does: the splash window gets a function that builds
    // and loads the main window, calls it when it is ready and then gives way to the window it
    // received.
    void wholeProgramStartsThroughSplash()
    {
        // A QPointer, because the window does not exist until the splash calls the function below.
        // It is null up to then, so the wait further down can test it first.
        QPointer<Form1> main;
        // Form_Load runs inside this function, so the window the splash receives already has its
        // menus, tabs and list headers.
        auto* splash = new frmSplash([&] {
            auto* f = new Form1;
            f->Form_Load();
            main = f;
            return f;
        });
        splash->Start();
        QVERIFY(splash->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(main && main->isVisible(), kPatienceMs);
        // Checked straight after the main window became visible: the splash must be hidden by then
        // and may not linger beside it.
        QVERIFY(!splash->isVisible());
        QCOMPARE(main->windowTitle(), QStringLiteral("LinkTally by Quentara"));
        QStringList menus;
        for (QAction* a : main->menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"File", "View", "Help", "About"}));
        QStringList tabs;
        for (int i = 0; i < main->TabStrip1->count(); ++i)
            tabs << main->TabStrip1->tabText(i);
        QCOMPARE(tabs, (QStringList{"Links", "Web", "Pages", "Reports"}));
        QStringList columns;
        for (ListItems* list : {&main->list1, &main->list3, &main->listErr})
            for (int c = 1; c <= list->headerCount(); ++c)
                columns << list->columnCaption(c);
        // Five headers of the site list, four of the result list and two of the error list, read
        // one list after the other.
        QCOMPARE(columns, (QStringList{"Website", "#", "HTML Link", "HTML Name", "Description", "Site", "Status",
                                       "No.", "URL", "Error", "URL"}));
        // The column headers are on screen, not only in the lists.
        QVERIFY(main->List3->header()->isVisible());
        QVERIFY(main->List3->columnWidth(0) > 0);
        // Plain labels got their skin copies; design skin labels did not.
        QVERIFY(main->SkinLabel1->Count() > 1);
        // The window was made with new in the function above and is deleted here by the test. The
        // splash is unloaded after it.
        delete main.data();
        splash->Unload();
    }

    // With empty settings stores Form_Load has to take its built-in defaults. The second half
    // looks at what the stores hold afterwards, because setting a control runs its change handler,
    // and that handler saves.
    void firstStartDefaultsAndKeys()
    {
        Form1 f;
        f.Form_Load();
        QVERIFY(f.chkAuto->isChecked() && f.chkAuto2->isChecked() && f.chkAudioEmail->isChecked() &&
                f.chkAudioNext->isChecked() && f.chkAudioFinished->isChecked() && f.chkNewWin->isChecked());
        QVERIFY(!f.chkRedirect->isChecked() && !f.chkBullet->isChecked());
        QCOMPARE(f.txtTimeout->text(), QStringLiteral("60"));
        QCOMPARE(f.cmbAdvance->currentText(), QStringLiteral("500"));
        // The page limit the engine uses is derived from the combo box, so both have to agree:
        // entry "500" gives the number 500.
        QCOMPARE(f.lMaxPagesValue, 500);
        QCOMPARE(f.cmbLastSearch->currentText(), QStringLiteral("Stop Immediately"));
        QVERIFY(f.txtHTML2->toPlainText().startsWith(QStringLiteral("Your link HTML will be generated here.  ")));
        for (QLabel* l : f.lblStats)
            QCOMPARE(l->text(), QStringLiteral("0"));
        // Loading sets many controls whose handlers can mark the project as edited. A window that
        // has just started must still count as saved, or closing it would ask a question.
        QVERIFY(f.bSaved);
        QCOMPARE(f.windowTitle(), QStringLiteral("LinkTally by Quentara"));
        QCOMPARE(f.cmdWebsite->text(), QStringLiteral("Visit linktally.example"));
        // What the handlers wrote while the load set the controls.
        const QStringList keys{"chkAuto", "chkAuto2", "chkAudioEmail", "chkAudioNext", "chkAudioFinished",
                               "chkNewWin"};
        for (const QString& key : keys)
            QCOMPARE(GetUserSetting(key), QStringLiteral("1"));
        // Two notations live side by side in the settings: the view mode is stored as "True" or
        // "False", the check boxes as "1" when checked.
        QCOMPARE(GetUserSetting(QStringLiteral("SimpleView")), QStringLiteral("False"));
        // The position in the list is stored, not the text: 4 is the fifth entry, "500".
        // Reordering the entries would change the meaning of stored settings.
        QCOMPARE(GetUserSetting(QStringLiteral("cmbAdvance")), QStringLiteral("4"));
        // The box holds "60" in the design already: no change, nothing saved.
        QCOMPARE(GetUserSetting(QStringLiteral("txtTimeout"), QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(GetUserSetting(QStringLiteral("cmbLastSearch"), QStringLiteral("none")), QStringLiteral("none"));
        // Each list has its headers once.
        QCOMPARE(f.list1.headerCount(), 5);
        QCOMPARE(f.listErr.headerCount(), 2);
        QCOMPARE(f.list3.columnCaption(4), QStringLiteral("URL"));
    }

    // Two windows one after the other stand for two runs of the program. The second has to find
    // the options, the view mode, the Page Builder text and the all-time counters of the first in
    // the settings stores.
    void optionsSurviveRestart()
    {
        {
            // The inner block destroys the first window before the second is made, so that
            // anything it saves on its way out is written by then.
            Form1 f;
            f.Form_Load();
            f.chkRedirect->setChecked(true);
            f.chkAudioNext->setChecked(false);
            f.cmbAdvance->setCurrentIndex(0);
            // The first entry is "01" and gives a limit of 1 page.
            QCOMPARE(f.lMaxPagesValue, 1);
            // The blanks are deliberate: the text is stored as typed, and the second window shows
            // " 15 " with them.
            f.txtTimeout->setText(QStringLiteral(" 15 "));
            f.txtHTML1->setPlainText(QStringLiteral("<html>typed"));
            f.mnuViewItem_Click(1);
            // Adds one scanned page and one found link. They return in the next window as all-time
            // counts in labels 3 and 4, while label 0, the pages of the current scan, begins at 0
            // again.
            f.stats.CountStat(ScanStatistics::PageScanned);
            f.stats.CountStat(ScanStatistics::LinkFound);
        }
        Form1 g;
        g.Form_Load();
        QVERIFY(g.chkRedirect->isChecked());
        QVERIFY(!g.chkAudioNext->isChecked());
        QCOMPARE(g.cmbAdvance->currentText(), QStringLiteral("01"));
        QCOMPARE(g.lMaxPagesValue, 1);
        QCOMPARE(g.txtTimeout->text(), QStringLiteral(" 15 "));
        QCOMPARE(g.txtHTML1->toPlainText(), QStringLiteral("<html>typed"));
        QVERIFY(g.bSimpleView);
        // The second window is not shown, so isVisible would be false for each control.
        // isVisibleTo asks whether the field would appear if the window were shown.
        QVERIFY(!g.Text2->isVisibleTo(&g));
        QCOMPARE(g.lblStats[3]->text(), QStringLiteral("1"));
        QCOMPARE(g.lblStats[4]->text(), QStringLiteral("1"));
        QCOMPARE(g.lblStats[0]->text(), QStringLiteral("0"));
    }

    // Columns: what goes into the box, what the box holds afterwards, and what the settings hold
    // afterwards. The starting value is 30 in each row.
    void timeoutCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("saved");
        QTest::newRow("letters") << "abc" << "60" << "60";
        // A refused value is replaced by the default 60, not by the 30 that stood there before,
        // and the 60 is saved too.
        QTest::newRow("too large") << "40000" << "60" << "60";
        QTest::newRow("zero kept") << "0" << "0" << "0";
        QTest::newRow("negative kept") << "-5" << "-5" << "-5";
        // An empty box is let through, since the user may be about to type a new number, but the
        // last usable value stays in the settings.
        QTest::newRow("cleared: nothing saved") << "" << "" << "30";
    }
    void timeoutCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QString, saved);
        Form1 f;
        f.Form_Load();
        // 30 differs from the default 60, which makes it possible to tell a fall back to the
        // default from a value left alone.
        f.txtTimeout->setText(QStringLiteral("30"));
        f.txtTimeout->setText(typed);
        QCOMPARE(f.txtTimeout->text(), box);
        QCOMPARE(GetUserSetting(QStringLiteral("txtTimeout")), saved);
        // Unlike the "#" field of the site entry, this box corrects itself without a message.
        QVERIFY(messages.isEmpty());
    }

    // Settings can be edited by hand or damaged. Each value written here is out of range or not of
    // the expected kind; the load has to replace it by the default and go on.
    void unusableStoredValuesFallBack()
    {
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"cmbAdvance", "99"}, {"chkAuto", "x"}, {"chkBullet", "7"}, {"lHistWebScanned", "lots"},
                 {"Combo1", "5"}, {"SimpleView", "maybe"}})
            SaveUserSetting(QString::fromLatin1(key), QString::fromLatin1(value));
        // Made after the bad values are stored, because Form_Load is where they are read.
        Form1 f;
        f.Form_Load();
        QCOMPARE(f.cmbAdvance->currentIndex(), 4);
        QCOMPARE(f.lMaxPagesValue, 500);
        QVERIFY(f.chkAuto->isChecked());
        QVERIFY(!f.chkBullet->isChecked());
        QCOMPARE(f.stats.lHistPagesScanned, 0);
        QVERIFY(!f.bSimpleView);
    }

    // Shows how opening a project and typing are told apart, though both change the domain field
    // through the same handler.
    void domainChangeAndSavedFlag()
    {
        Form1 f;
        f.Form_Load();
        // The flag covers one change. The handler of the first setText clears it and leaves bSaved
        // alone, so the second setText counts as typing and makes the project unsaved.
        f.bLoadingProject = true;
        f.txtDomain->setText(QStringLiteral("opened.example"));
        QVERIFY(f.bSaved);
        QVERIFY(!f.bLoadingProject);
        f.txtDomain->setText(QStringLiteral("typed.example"));
        QVERIFY(!f.bSaved);
    }

    // Walks through the tabs and checks for each that its own controls appear and those of the
    // other tabs go. Tab numbers count from 0: Links, Web, Pages, Reports.
    void tabsShowTheirControls()
    {
        Form1 f;
        f.Form_Load();
        // Needed for the checks below: a child of a window that is not shown reports isVisible as
        // false, whatever the tab does.
        f.show();
        QCOMPARE(f.TabStrip1->count(), 4);
        QCOMPARE(f.TabStrip1->tabText(3), QStringLiteral("Reports"));
        QVERIFY(f.List3->isVisible() && f.lstErr->isVisible() && f.lblErr->isVisible());
        f.TabStrip1->setCurrentIndex(2); // Pages
        QVERIFY(f.Frame5->isVisible() && f.txtHTML1->isVisible());
        QVERIFY(!f.List3->isVisible() && !f.WebBrowser1->isVisible() && !f.Command8->isVisible());
        f.TabStrip1->setCurrentIndex(3); // Reports
        QVERIFY(f.WebBrowser2->isVisible() && f.Command8->isVisible());
        QVERIFY(!f.Frame5->isVisible());
        f.TabStrip1->setCurrentIndex(1); // Web
        QVERIFY(!f.WebBrowser2->isVisible() && !f.Command8->isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{f.WebBrowser1, f.txtURL, f.cmdGo, f.cmdBack, f.cmdForward,
                                                          f.cmdWebStop, f.cmdRefresh})
            QVERIFY(w->isVisible());
        // Back to the first tab at the end, to see that the Web controls are hidden again when the
        // tab is left and not just when the program starts.
        f.TabStrip1->setCurrentIndex(0);
        QVERIFY(f.List3->isVisible() && !f.WebBrowser1->isVisible());
    }

    void menusAndHiddenControls()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QStringList menus;
        for (QAction* a : f.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"File", "View", "Help", "About"}));
        QCOMPARE(f.mnuFileItem.value(3)->text(), QStringLiteral("Exit"));
        QCOMPARE(f.mnuPopup2Item.value(4)->text(), QStringLiteral("Mark as None Found"));
        // These controls exist on the form and can be found by name, but are not shown to the
        // user. The name is given to QVERIFY2 so that a failure tells which one has appeared.
        for (const char* name : {"cmdDoSearch", "cmdResume", "Command2", "Command3", "cmdViewDatabase", "Command4",
                                 "txtSearch", "Combo1", "Combo2", "Label8", "cmbLastSearch", "Label1_4"})
            QVERIFY2(!f.Control(QString::fromLatin1(name))->isVisible(), name);
        // Finds the panels by the beginning of their object names, so a fifth panel or a renamed
        // one changes the count.
        QCOMPARE(f.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^StatusBar1_Panel"))).size(), 4);
    }

    // Item 1 of the View menu is the simple view, item 0 the detailed one. The simple view hides
    // the extra entry fields and gives their room to the site list.
    void simpleViewMovesListUp()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        // Position and height in the detailed view, measured after the window is shown so that the
        // first layout has been done.
        const int detailedTop = f.List1->y();
        const int detailedHeight = f.List1->height();
        f.mnuViewItem_Click(1);
        QVERIFY(!f.Text2->isVisible() && !f.Label17->isVisible());
        QVERIFY(f.List1->y() < detailedTop);
        QCOMPARE(f.List1->y() + f.List1->height(), detailedTop + detailedHeight); // bottom stays
        QCOMPARE(GetUserSetting(QStringLiteral("SimpleView")), QStringLiteral("True"));
        f.mnuViewItem_Click(0);
        QVERIFY(f.Text5->isVisible());
        // Going back has to give exactly the old top edge; a layout that added or took away a
        // fixed amount would drift with repeated switching.
        QCOMPARE(f.List1->y(), detailedTop);
    }

    // Checks the relations between the frames and not fixed pixel values, so it holds for whatever
    // font and style the platform has.
    void layoutFollowsWindowSize()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        // Taken before the resize. The comparison at the end shows that a later layout leaves
        // column widths alone, which also keeps the widths a user has dragged.
        const int widthBefore = f.list3.columnWidth(1);
        f.resize(1400, 900);
        // Delivers pending resize and layout events, without which the geometry read below could
        // still be the old one.
        QCoreApplication::processEvents();
        // Frames share the width; the right column keeps its width at the right edge.
        QVERIFY(f.Frame3->x() + f.Frame3->width() < f.width());
        QCOMPARE(f.Frame4->x(), f.Frame3->x());
        // Left to right the frames stand as Frame1, Frame2, Frame3, and none may reach into its
        // right neighbour. Frame4 shares its left edge with Frame3.
        QVERIFY(f.Frame2->x() + f.Frame2->width() <= f.Frame3->x());
        QVERIFY(f.Frame1->x() + f.Frame1->width() <= f.Frame2->x());
        // The queue list's bottom lies on the frame's bottom (pixel rounding aside).
        QVERIFY(std::abs(f.List2->y() + f.List2->height() - f.Frame1->height()) <= 2);
        // Column widths are set once, by the first layout.
        QCOMPARE(f.list3.columnWidth(1), widthBefore);
        QVERIFY(f.list3.columnWidth(4) > 0);
    }

    // Collects the faults of all the tabs before it fails, so one run names each overlap and not
    // just the first.
    void noControlOfAFrameCoversAnother()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QStringList faults;
        // The label that stands beneath the result list draws only where nothing
        // covers it (coveredLabelDrawsNothing).
        const auto underTheList = [](const QWidget* w) { return w->objectName() == QLatin1String("Label10"); };
        // The tabs share the same area and show different controls in it, so an overlap may exist
        // on one tab alone.
        for (int tab = 0; tab < f.TabStrip1->count(); ++tab) {
            f.TabStrip1->setCurrentIndex(tab);
            for (QGroupBox* frame : {f.Frame1, f.Frame2, f.Frame3, f.Frame4, f.Frame5})
                if (frame->isVisible())
                    for (const QString& fault : ContainerFaults(frame, underTheList))
                        faults << QStringLiteral("tab %1: %2").arg(tab).arg(fault);
        }
        // The tab number is part of the text, so the same overlap on two tabs remains as two
        // entries; what goes is a repetition within one tab.
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    // Label10 is visible in Qt's sense on each tab but lies beneath other controls. The test shows
    // that nothing of it reaches the screen.
    void coveredLabelDrawsNothing()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        auto* label10 = qobject_cast<QLabel*>(f.Control(QStringLiteral("Label10")));
        // isVisible says only that the label is not hidden. Whether something covers it is a
        // different question, which CaptionCovered answers below.
        QVERIFY(label10 && label10->isVisible());
        for (int tab = 0; tab < 4; ++tab) {
            f.TabStrip1->setCurrentIndex(tab);
            QVERIFY2(CaptionCovered(label10), qPrintable(QString::number(tab)));
        }
        // On the Pages tab the Page Builder's caption is the one drawn there.
        f.TabStrip1->setCurrentIndex(2);
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The frame is painted once with the label's text and once without it. Equal pictures mean
        // that the label contributes no pixel.
        QImage seen = f.Frame2->grab().toImage();
        label10->setText(QString()); // what the frame shows without the label
        QCoreApplication::processEvents();
        QCOMPARE(f.Frame2->grab().toImage(), seen);
        // Only the window's four frames have the large bold caption.
        QCOMPARE(f.Frame5->font().pointSizeF(), 8.25);
        QVERIFY(!f.Frame5->font().bold());
        QCOMPARE(f.Frame1->font().pointSizeF(), 9.75);
        QVERIFY(f.Frame1->font().bold());
    }

    // The first part checks that the layout made during Form_Load is the final one, so that
    // nothing jumps when the window appears. The second checks the status bar at three window
    // sizes.
    void statusPanelsAndLayoutAtStartup()
    {
        Form1 f;
        f.Form_Load();
        // Before the window is shown, the start-up's layout; after showing and a
        // resize to the same size, the same places.
        const QRect frame1 = f.Frame1->geometry(), frame3 = f.Frame3->geometry(), list2 = f.List2->geometry();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QSize size = f.size();
        // Asking for the size the window already has would send no resize event. Growing by 40
        // pixels and shrinking back makes the layout run twice and must end at the same places.
        f.resize(size + QSize(0, 40));
        QCoreApplication::processEvents();
        f.resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(f.Frame1->geometry(), frame1);
        QCOMPARE(f.Frame3->geometry(), frame3);
        QCOMPARE(f.List2->geometry(), list2);

        for (const QSize& wanted : {size, QSize(1300, 950), f.minimumSize()}) {
            f.resize(wanted);
            QCoreApplication::processEvents();
            // Read back from the window, since the size asked for can be held at the window's
            // minimum.
            const int W = f.width();
            // W / 2 and W / 6 three times, side by side, filling the status bar.
            const int widths[4] = {qRound(W / 2.0), qRound(W / 6.0), qRound(W / 6.0), qRound(W / 6.0)};
            int x = 0;
            for (int i = 0; i < 4; ++i) {
                QLabel* panel = f.statusPanel[i];
                QCOMPARE(panel->parentWidget(), f.statusBar());
                QVERIFY(panel->isVisible());
                // The sunken frame is a property of the label itself, so it is checked for each
                // panel and not once for the bar.
                QVERIFY(panel->frameShape() == QFrame::Panel && panel->frameShadow() == QFrame::Sunken);
                QCOMPARE(panel->width(), widths[i]);
                QCOMPARE(panel->x(), x);
                QCOMPARE(panel->height(), f.statusBar()->height());
                // Carries the expected left edge to the next panel, so a gap or an overlap between
                // two panels fails at the second of them.
                x += widths[i];
            }
            // The four widths are rounded one by one, each by at most half a pixel, so their sum
            // can miss the window width by up to 2. For a width of 1300 they are 650, 217, 217 and
            // 217, together 1301.
            QVERIFY(std::abs(x - W) <= 2);
            // The progress bar lies wholly inside panel 4.
            QCOMPARE(f.pb1->parentWidget(), f.statusPanel[3]);
            // The bar's geometry is given in the coordinates of its parent, so this comparison
            // makes sense because the parent was found to be this panel.
            QVERIFY(f.statusPanel[3]->rect().contains(f.pb1->geometry()));
            // Nothing of a frame lies under the status bar; the queue list ends inside its frame.
            const int barTop = f.statusBar()->mapTo(&f, QPoint(0, 0)).y();
            for (QWidget* frame : {f.Frame1, f.Frame2, f.Frame3})
                QVERIFY2(frame->mapTo(&f, QPoint(0, frame->height())).y() <= barTop, qPrintable(frame->objectName()));
            // QRect::bottom() is the last pixel row inside the rectangle, y + height - 1. Hence
            // the frame's own last row is its height minus 1.
            QVERIFY(f.List2->geometry().bottom() <= f.Frame1->height() - 1);
        }
    }

    // The progress bar lies in panel 4 and hides the text beneath it, so a text set for that panel
    // has to appear on the bar as well.
    void countdownShowsOnTheBar()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QVERIFY(!f.pb1->isTextVisible());
        // SetStatusText counts panels from 1; panel 4 is statusPanel[3].
        f.scanHost->SetStatusText(4, QStringLiteral("12 of 60 seconds"));
        QCOMPARE(f.statusPanel[3]->text(), QStringLiteral("12 of 60 seconds"));
        QVERIFY(f.pb1->isTextVisible());
        QCOMPARE(f.pb1->text(), QStringLiteral("12 of 60 seconds"));
        // An empty text has to switch the bar's text off again, or the last countdown would stay
        // on the bar.
        f.scanHost->SetStatusText(4, QString());
        QVERIFY(!f.pb1->isTextVisible());
    }

    // Opens the edit dialog with a skin in place and checks its labels, colours and window
    // buttons.
    void editDialogIsSkinned()
    {
        Skin skin;
        // objSkin is shared by the whole program, so the old value is kept and put back at the end
        // for the tests that follow.
        QPointer<Skin> before = objSkin;
        // Set before the window is made, because window and dialog take their colours from objSkin
        // while they are built and loaded.
        objSkin = &skin;
        const QColor buttons = skin.Color(1);
        Form1 f;
        f.Form_Load();
        fill(f, QStringLiteral("host.example"));
        f.cmdAdd_Click();
        f.list1.setSelectedIndex(1);
        f.cmdEdit_Click();
        QVERIFY(f.form2);
        const QList<QLabel*> labels = f.form2->findChildren<QLabel*>();
        QStringList plain, copied;
        for (QLabel* label : labels) {
            // A SkinLabel with a source is the drawn copy of a plain label. One without a source
            // belongs to the form's own design and is left out of both lists.
            if (auto* copy = qobject_cast<SkinLabel*>(label)) {
                if (copy->Source())
                    copied << copy->text();
            } else {
                plain << label->text();
            }
        }
        QCOMPARE(plain, (QStringList{"Website URL:", "Links expected:", "Link Page URL:", "Link Page Text:",
                                     "Description:"}));
        QCOMPARE(copied, plain);
        // One more than the five labels that have been copied.
        QCOMPARE(f.form2->SkinLabel1->Count(), 6);
        QCOMPARE(f.form2->cmdSave->palette().color(QPalette::Button), buttons);
        // Colour 1 of the skin is used for buttons, colour 2 for the window's background.
        QCOMPARE(f.form2->palette().color(QPalette::Window), skin.Color(2));
        QVERIFY(!(f.form2->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Closed while the local skin is still in place, before objSkin goes back to its old
        // value.
        f.form2->close();
        objSkin = before;
    }

    // Pressing OK without a change must not make the project count as edited, or the user would be
    // asked to save for nothing.
    void unchangedEditKeepsProjectSaved()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("host.example"), QStringLiteral("2"));
        f.cmdAdd_Click();
        f.list1.setSelectedIndex(1);
        // Adding the row made the project unsaved, so the flag is set by hand to see the effect of
        // the edit dialog alone.
        f.bSaved = true;
        f.cmdEdit_Click();
        f.form2->cmdSave_Click();
        QVERIFY(f.bSaved);
        // The dialog goes away through the event loop, a moment after OK. Opening it again before
        // that would find the old one still there.
        QTRY_VERIFY_WITH_TIMEOUT(!f.form2, kPatienceMs);
        f.cmdEdit_Click();
        f.form2->Text5->setText(QStringLiteral("now described"));
        f.form2->cmdSave_Click();
        QVERIFY(!f.bSaved);
    }

    // Follows a report from the end of a scan to the file, to the Reports tab and to a copy under
    // another name.
    void stopWritesAndShowsReport()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        fill(f, QStringLiteral("report.example"));
        f.cmdAdd_Click();
        fixture.setPage(QStringLiteral("report.example"), QStringLiteral("/"),
                        "<a href=\"http://mysite.example/\">me</a>");
        f.engine.Command1_Click();
        // The list has a single site, so the scan stops by itself after it, and that stop writes
        // the report.
        QTRY_VERIFY_WITH_TIMEOUT(!f.engine.scanning(), kPatienceMs);
        const QString report = programFolder.filePath(QStringLiteral("tempreport.html"));
        QVERIFY(QFile::exists(report));
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("report.example"));
        // The browser loads on its own time, so its address is waited for. The end of the address
        // is compared because the folder is a temporary one.
        QTRY_VERIFY_WITH_TIMEOUT(f.WebBrowser2->LocationURL().endsWith(QStringLiteral("tempreport.html")), kPatienceMs);

        // Save Report As onto an existing file asks first.
        const QString target = programFolder.filePath(QStringLiteral("copy.htm"));
        QVERIFY(WriteFile(target, "old"));
        // Stands in for the file dialog: it answers a request to save with the target and a
        // request to open with an empty string, which means cancelled.
        SetFileDialogHandlerForTests([&](const FileDialogRequest& r) {
            return r.save ? target : QString();
        });
        f.Command8_Click();
        SetFileDialogHandlerForTests({});
        QCOMPARE(messages, QStringList{"File already exists.  Are you sure you want to overwrite it?"});
        QFile copied(target);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        // The old content was "old", so finding the site's name shows that the copy went ahead
        // after the question.
        QVERIFY(copied.readAll().contains("report.example"));
    }

    // A report whose result row holds an address of 16 MiB is written with the window's
    // events running between its pieces, and holds the whole row, escaped.
    void longReportKeepsTheLoopTurning()
    {
        Form1 f;
        f.Form_Load();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        // Now and then characters to escape, one outside ASCII and one outside the BMP,
        // so that pieces end in all kinds of places.
        const QString piece = QStringLiteral("abcdefghij/").repeated(97) + QStringLiteral("<&\u00e9\\'")
            + QString::fromUtf8("\xf0\x9f\x94\x97");
        // 16 << 20 is 16777216. One piece has 97 * 11 = 1067 characters, five special ones and a
        // surrogate pair of two units, 1074 in all, which gives 15621 repeats.
        const qsizetype repeats = (16 << 20) / piece.size();
        const QString url = QStringLiteral("partner.example/") + piece.repeated(repeats);
        // One site and one direct link keep the expected statistics simple: 1 site, 1 direct link,
        // 100 percent with links, 0 percent without.
        f.list1.setSubItem(f.list1.add(QStringLiteral("partner.example")), 1, QStringLiteral("1"));
        const int row = f.list3.add(QStringLiteral("partner.example"));
        f.list3.setSubItem(row, 1, QStringLiteral("Direct Link"));
        f.list3.setSubItem(row, 2, QStringLiteral("001"));
        f.list3.setSubItem(row, 3, url);
        // Started directly before the report and read directly after it, so that the slow
        // comparison of the file further down does not count as a freeze.
        FreezeWatch watch;
        f.CreateReport();
        const qint64 gapMs = watch.longestGapMs();
        QVERIFY(messages.isEmpty());
        QFile file(programFolder.filePath(QStringLiteral("tempreport.html")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file ends its lines with CR LF. Splitting at LF leaves the CR on each line, which is
        // why the expected lines end in it, and gives an empty last element.
        QList<QByteArray> written = file.readAll().split('\n');

        // The same pattern after escaping. The backslash stays as it is, and the surrogate pair
        // has to come out as the one reference 128279, the decimal form of U+1F517; a piece that
        // ended between its two halves would give something else.
        const QByteArray shown = "partner.example/"
            + (QByteArray("abcdefghij/").repeated(97) + "&lt;&amp;&#233;\\&#39;&#128279;").repeated(repeats);
        // The report writes its ratios in the user's locale, so the expected text is made the same
        // way: 100 becomes "100.00" where the decimal mark is a point.
        const auto ratio = [](double value) { return QLocale().toString(value, 'f', 2).toUtf8(); };
        // The entries 2, 6 and 7 are empty on purpose. They hold the title, the date and the time,
        // which are checked by their beginnings and then cleared in the lines read from the file.
        const QList<QByteArray> expected = {
            "<html>\r", "<head>\r", "", "</head>\r", "<body>\r", "<h1>mysite.example</h1>\r", "", "",
            "<hr>\r", "<b>Site Statistics</b><BR><BR>\r", "Number of sites: 1<BR>\r",
            "Number of pages scanned: " + QByteArray::number(f.stats.lStatPagesScanned) + "<BR>\r",
            "Number of reciprocal links found: " + QByteArray::number(f.stats.lStatLinksFound) + "<BR>\r",
            "Number of direct links: 1<BR>\r", "Number of indirect links: 0<BR>\r",
            "Number of non-linking sites: 0<BR>\r", "Number of error pages: 0<BR>\r", "<hr>\r",
            "<b>Percentages/Averages</b><BR><BR>\r",
            "Percentage of sites with reciprocal links: " + ratio(100) + "%<BR>\r",
            "Percentage of non-linking sites: " + ratio(0) + "%<BR>\r",
            "Average number of pages scanned per site: " + ratio(f.stats.lStatPagesScanned) + "<BR>\r", "<HR>\r",
            "<b>Individual Sites</b><BR><BR>\r", "<table border=1>\r", "<th>Site</th><th>Links Expected</th>\r",
            "<tr><td><a target=_blank href=http://partner.example>partner.example</a></td><td>1</td><td></td></tr>\r",
            "</table>\r", "<HR>\r", "<b>Individual Site Results</b><BR><BR>\r", "<table border=1>\r",
            "<th>Site</th><th>Status</th><th>Linking URL</th>\r",
            "<tr><td><a target=_blank href=http://partner.example>partner.example</a></td><td>Direct Link</td>"
            "<td><a target=_blank href=\"http://" + shown + "\">" + shown + "</a></td></tr>\r",
            "</table>\r", "<HR>\r", "<b>Error Pages</b><BR><BR>\r", "<table border=1>\r",
            "<th>Error</th><th>URL</th>\r", "</table>\r", "</body>\r", "</html>\r", "\r", ""};
        // Comes before the lines are addressed by number, because a shorter file would make those
        // accesses run past the end.
        QCOMPARE(written.size(), expected.size());
        // The title, the date and the time name the second each was made.
        QVERIFY(written[2].startsWith("<title>Reciprocal Links to mysite.example - "));
        QVERIFY(written[6].startsWith("Date: "));
        QVERIFY(written[7].startsWith("Time: "));
        for (const int line : {2, 6, 7})
            written[line].clear();
        // Compared line by line with a shortened text, since one of the lines is tens of megabytes
        // long and would fill the log if it were printed whole.
        for (qsizetype i = 0; i < written.size(); ++i)
            QVERIFY2(written[i] == expected[i], qPrintable(QStringLiteral("line %1: %2").arg(i).arg(QString::fromUtf8(written[i].left(200)))));
        QVERIFY2(gapMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(gapMs)));
        f.bSaved = true;
    }

    // Clicks the real button and follows the values from the fields into the row.
    void addButtonAppendsRowAndClearsFields()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("HTTP://Host-A/Links.html"), QString(), QStringLiteral("http://host-a/"),
             QStringLiteral("Host A"), QStringLiteral("About A"));
        f.bSaved = true;
        QTest::mouseClick(f.cmdAdd, Qt::LeftButton);
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("Host-A/Links.html"));
        // The "#" field was left empty and the row gets 1.
        QCOMPARE(f.list1.subItem(1, 1), QStringLiteral("1"));
        QCOMPARE(f.list1.subItem(1, 2), QStringLiteral("http://host-a/"));
        QCOMPARE(f.list1.subItem(1, 3), QStringLiteral("Host A"));
        QCOMPARE(f.list1.subItem(1, 4), QStringLiteral("About A"));
        for (QLineEdit* field : {f.Text1, f.Text2, f.Text3, f.Text4, f.Text5})
            QVERIFY(field->text().isEmpty());
        QVERIFY(!f.bSaved);
        QVERIFY(messages.isEmpty());
    }

    void addRefusesMissingWebsite()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("https://"), QStringLiteral("4"));
        f.bSaved = true;
        f.cmdAdd_Click();
        QCOMPARE(messages, QStringList{"Please enter the Website URL first."});
        QCOMPARE(f.list1.count(), 0);
        QVERIFY(f.Text1->text().isEmpty());
        QCOMPARE(f.Text2->text(), QStringLiteral("4")); // nothing else is lost
        // Nothing was added, so the project must not become unsaved.
        QVERIFY(f.bSaved);
    }

    // Enter in the "#" field works like the Add button, so that sites can be entered without the
    // mouse.
    void enterInNumberFieldAdds()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("host-b"), QStringLiteral("12"));
        f.Text2->setFocus();
        QTest::keyClick(f.Text2, Qt::Key_Return);
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.subItem(1, 1), QStringLiteral("12"));
        QVERIFY(f.Text1->text().isEmpty());
        // Enter in the link text field adds nothing.
        fill(f, QStringLiteral("host-c"));
        QTest::keyClick(f.Text4, Qt::Key_Return);
        // Text1 held a valid site, so an unwanted add would have given a second row here.
        QCOMPARE(f.list1.count(), 1);
    }

    // The check looks at the whole content of the field after a change and not at the single key.
    void numberFieldCheck()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QTest::keyClicks(f.Text2, QStringLiteral("x"));
        // The message comes once, and the field falls back to "1", not to empty. Replacing the
        // text changes the field again, and that change has to pass without a second message.
        QCOMPARE(messages, QStringList{"You may only enter numbers in this field."});
        QCOMPARE(f.Text2->text(), QStringLiteral("1"));
        messages.clear();
        f.Text2->clear();
        // A minus sign alone is not a number yet and is refused, so a negative number cannot be
        // typed from an empty field; set in one go, "-5" passes, as shown below.
        QTest::keyClicks(f.Text2, QStringLiteral("-"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(f.Text2->text(), QStringLiteral("1"));
        messages.clear();
        f.Text2->setText(QStringLiteral("-5"));
        QVERIFY(messages.isEmpty());
        QCOMPARE(f.Text2->text(), QStringLiteral("-5"));
    }

    // The hint is the field's tool tip. It appears in the first status panel when the field gets
    // the focus.
    void fieldHintGoesToStatusBar()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        // The result of the wait is not demanded, since a platform without a window manager may
        // not report activation. The wait gives the focus events time to arrive, and the
        // comparison below decides.
        QVERIFY(QTest::qWaitForWindowActive(&f) || true);
        f.Text3->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(f.statusPanel[0]->text(), f.Text3->toolTip(), kPatienceMs);
        QCOMPARE(f.Text3->toolTip(),
                 QStringLiteral("Optional - Enter the URL you would to use for this site in your generated HTML pages."));
    }

    // Covers deletion without a selection and then with one.
    void deleteGuards()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"one.example", "two.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        // Selection counts from 1, so 0 means that no row is selected.
        f.list1.setSelectedIndex(0);
        QTest::mouseClick(f.cmbDel, Qt::LeftButton);
        QCOMPARE(messages, QStringList{"You must select a site to delete."});
        QCOMPARE(f.list1.count(), 2);

        f.list1.setSelectedIndex(1);
        f.bSaved = true;
        // The entry of the popup menu deletes the selected row as the button does. The second site
        // moves up and becomes row 1.
        f.mnuPopup1Item_Click();
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("two.example"));
        QVERIFY(!f.bSaved);
    }

    // The handler takes the button, the modifier keys and the position. Button 1 is the left one
    // and button 2 the right one.
    void popupOnRightButtonOnly()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.List1_MouseDown(1, 0, 5, 5);
        QVERIFY(!f.Popup1->isVisible());
        f.List1_MouseDown(2, 0, 5, 5);
        QTRY_VERIFY_WITH_TIMEOUT(f.Popup1->isVisible(), kPatienceMs);
        QCOMPARE(f.Popup1->actions().value(0)->text(), QStringLiteral("Delete Site"));
        f.Popup1->close();
    }

    // The sites are added unsorted, b, c, a. One click gives c, b, a and the next one a, b, c, so
    // the first row is enough to tell the two directions apart.
    void sortByHeader()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"b.example", "c.example", "a.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        emit f.List1->ColumnClick(1);
        QCOMPARE(f.list1.text(1), QStringLiteral("c.example")); // the first click turns to descending
        emit f.List1->ColumnClick(1);
        QCOMPARE(f.list1.text(1), QStringLiteral("a.example"));
        QVERIFY(messages.isEmpty());
    }

    // Follows a row into the edit dialog and back. The dialog takes its fields as they are typed,
    // without the clean-up and the number check that the entry fields have.
    void editOpensDialogAndWritesBack()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.cmdEdit_Click(); // nothing selected: nothing happens
        QVERIFY(!f.form2);
        fill(f, QStringLiteral("host.example"), QStringLiteral("2"), QStringLiteral("l"), QStringLiteral("n"),
             QStringLiteral("d"));
        f.cmdAdd_Click();
        f.list1.setSelectedIndex(1);
        f.bSaved = true;
        f.cmdEdit_Click();
        QVERIFY(f.form2);
        // The number of the row being edited, counted from 1 as in the list.
        QCOMPARE(f.iEditIndex, 1);
        QCOMPARE(f.form2->Text1->text(), QStringLiteral("host.example"));
        QCOMPARE(f.form2->Text2->text(), QStringLiteral("2"));
        QCOMPARE(f.form2->Text5->text(), QStringLiteral("d"));
        f.form2->Text1->setText(QStringLiteral("http://host.example/links"));
        f.form2->Text2->setText(QStringLiteral("some"));
        // Enter in the dialog's "#" field acts as OK, so the values are written back without
        // cmdSave_Click being called here.
        QTest::keyClick(f.form2->Text2, Qt::Key_Return);
        QCOMPARE(f.list1.text(1), QStringLiteral("http://host.example/links")); // the scheme stays
        QCOMPARE(f.list1.subItem(1, 1), QStringLiteral("some"));
        QVERIFY(!f.bSaved); // an edit of the project is unsaved work
    }

    // The main window stays usable while the dialog is open, so the row being edited can move or
    // vanish. OK has to find the row itself and not its old number.
    void editDialogFollowsItsRow()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"one.example", "two.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        f.list1.setSelectedIndex(2);
        f.cmdEdit_Click();
        QVERIFY(f.form2);
        // The edited row was number 2 and is now number 1. Writing to the remembered number would
        // go past the end of the list.
        f.list1.remove(1);
        f.form2->Text4->setText(QStringLiteral("Two"));
        f.form2->cmdSave_Click();
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.subItem(1, 3), QStringLiteral("Two"));

        // A sort while the dialog is open moves its row; OK follows the row.
        fill(f, QStringLiteral("a.example"));
        f.cmdAdd_Click(); // rows: two.example, a.example
        f.list1.setSelectedIndex(2);
        f.cmdEdit_Click();
        QTRY_VERIFY_WITH_TIMEOUT(f.form2, kPatienceMs);
        EnhListView_SortColumns(f.list1, 1); // descending: two.example first still
        EnhListView_SortColumns(f.list1, 1); // ascending: a.example first
        QCOMPARE(f.list1.text(1), QStringLiteral("a.example"));
        f.form2->Text5->setText(QStringLiteral("for a"));
        f.form2->cmdSave_Click();
        QCOMPARE(f.list1.subItem(1, 4), QStringLiteral("for a"));
        // The other row has to be untouched: had OK used the number from before the sort, the
        // description would have landed here.
        QCOMPARE(f.list1.subItem(2, 4), QString());

        // Its row deleted meanwhile: OK changes nothing.
        f.list1.setSelectedIndex(1);
        f.cmdEdit_Click();
        QTRY_VERIFY_WITH_TIMEOUT(f.form2, kPatienceMs);
        f.list1.remove(1);
        f.form2->Text1->setText(QStringLiteral("ghost.example"));
        f.form2->cmdSave_Click();
        QCOMPARE(f.list1.count(), 1);
        // The deleted row must not come back, and its values must not go to the row that has taken
        // its place.
        QCOMPARE(f.list1.text(1), QStringLiteral("two.example"));
    }

    // Saves from one window and opens in another, so that the file alone carries the project
    // across.
    void projectRoundTripThroughWindow()
    {
        const QString path = programFolder.filePath(QStringLiteral("round.prj"));
        {
            Form1 f;
            f.Form_Load();
            f.txtDomain->setText(QStringLiteral("mysite.example"));
            // The name contains the bar that separates the fields in the file. It has to come back
            // whole and not split into two fields.
            fill(f, QStringLiteral("a.example"), QStringLiteral("2"), QStringLiteral("http://a.example/"),
                 QStringLiteral("A | site"), QStringLiteral("desc"));
            f.cmdAdd_Click();
            // The format is made of lines, so a text with a line break of its own shows whether
            // breaks inside a field survive.
            f.txtHTML1->setPlainText(QStringLiteral("<p>line one\nline two</p>"));
            const int row = f.list3.add(QStringLiteral("a.example"));
            f.list3.setSubItem(row, 1, QStringLiteral("Direct Link"));
            f.list3.setSubItem(row, 2, QStringLiteral("001"));
            f.list3.setSubItem(row, 3, QStringLiteral("a.example/links.html"));
            f.list3.setSmallIcon(row, 2);
            f.list3.setForeColor(row, 16711680);
            QString proposed;
            // Records the name the dialog would propose and answers with the path. The proposal is
            // made from the domain without its dots: "mysite.example" gives "mysiteexample.prj".
            SetFileDialogHandlerForTests([&](const FileDialogRequest& r) {
                proposed = r.fileName;
                return path;
            });
            QVERIFY(f.cmdSave_Click());
            SetFileDialogHandlerForTests({});
            QCOMPARE(proposed, QStringLiteral("mysiteexample.prj"));
            QVERIFY(f.bSaved);
        }
        Form1 g;
        g.Form_Load();
        // Empties the project first, so that what is found after Open comes from the file.
        g.cmdNew_Click();
        QCOMPARE(g.list1.count(), 0);
        // A request to save is answered with an empty string, so if Open or New asked for one,
        // nothing would be written over the project file.
        SetFileDialogHandlerForTests([&](const FileDialogRequest& r) { return r.save ? QString() : path; });
        g.cmdOpen_Click();
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        QCOMPARE(g.txtDomain->text(), QStringLiteral("mysite.example"));
        QCOMPARE(g.list1.count(), 1);
        QCOMPARE(g.list1.subItem(1, 3), QStringLiteral("A | site"));
        QCOMPARE(g.txtHTML1->toPlainText(), QStringLiteral("<p>line one\nline two</p>"));
        QCOMPARE(g.list3.subItem(1, 3), QStringLiteral("a.example/links.html"));
        QCOMPARE(g.list3.smallIcon(1), 2);
        QVERIFY(g.bSaved);
    }

    // A site line of 49 MB is drawn at once in the site list and in a status panel,
    // and a project saved and opened again keeps the whole line.
    void longSiteLineDrawsAtOnceAndStaysWhole()
    {
        const QString path = programFolder.filePath(QStringLiteral("long.prj"));
        QString site = QStringLiteral("long.example/");
        // 49000000 / 21 gives 2333333 repeats of 21 characters; with the 13 in front the line has
        // 49000006. That keeps the project under the 50 MB that Open accepts.
        site += QStringLiteral("abcdefghij0123456789/").repeated(49'000'000 / 21);
        // How long a picture of the widget takes, less the time the machine kept this
        // thread waiting; the bound is generous for slow builds.
        auto drawMs = [](QWidget* w) {
            ProgramClock clock;
            clock.start();
            // grab paints the widget at once, without waiting for a paint event, so the time
            // measured is that of the drawing itself.
            w->grab();
            return clock.elapsed();
        };
        {
            Form1 f;
            f.Form_Load();
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            f.txtDomain->setText(QStringLiteral("mysite.example"));
            // Put straight into the list: a QLineEdit holds 32767 characters by default and would
            // cut the line.
            f.list1.setSubItem(f.list1.add(site), 1, QStringLiteral("1"));
            const qint64 listMs = drawMs(f.List1);
            QVERIFY2(listMs < 1000, qPrintable(QStringLiteral("site list: %1 ms").arg(listMs)));
            f.SetStatusText(1, QStringLiteral("Downloading: ") + site);
            const qint64 panelMs = drawMs(f.statusPanel[0]);
            QVERIFY2(panelMs < 1000, qPrintable(QStringLiteral("status panel: %1 ms").arg(panelMs)));
            SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
            QVERIFY(f.cmdSave_Click());
            SetFileDialogHandlerForTests({});
        }
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The line is searched for in the raw bytes of the file, so a shortening made for the
        // display and saved by mistake would be noticed before it is opened again.
        QVERIFY(saved.readAll().contains(site.toLatin1()));

        Form1 g;
        g.Form_Load();
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        SetFileDialogHandlerForTests([&](const FileDialogRequest& r) { return r.save ? QString() : path; });
        g.cmdOpen_Click();
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        QCOMPARE(g.list1.count(), 1);
        // Compares the text in the list and not the drawn one, which may be shortened.
        QCOMPARE(g.list1.text(1), site);
        const qint64 openedMs = drawMs(g.List1);
        QVERIFY2(openedMs < 1000, qPrintable(QStringLiteral("opened site list: %1 ms").arg(openedMs)));
        g.bSaved = true;
    }

    // The file is wrong in its second line. The whole file has to be judged before anything in the
    // window is replaced.
    void openingABadFileChangesNothing()
    {
        const QString path = programFolder.filePath(QStringLiteral("bad.prj"));
        QVERIFY(WriteFile(path, "mysite.example\r\nno bar on this line\r\n"));
        Form1 f;
        f.Form_Load();
        fill(f, QStringLiteral("keep.example"));
        f.cmdAdd_Click();
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        f.cmdOpen_Click();
        SetFileDialogHandlerForTests({});
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QLatin1String("2")), qPrintable(messages[0])); // names the line
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("keep.example"));
        // The site added before was unsaved work and remains so; a failed Open must not mark the
        // project as saved.
        QVERIFY(!f.bSaved);
    }

    // Open reads only a regular file of at most the bound: a pipe, a device or a file
    // over the bound gives a message, and the window keeps its project untouched.
    void openRefusesWhatIsNoProject_data()
    {
        // The entry is the kind of thing that is chosen, or the path itself for the device.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("said"); // a part of the message
        // Opening a pipe for reading blocks until somebody opens it for writing. Here nobody does,
        // so the program would hang if it did not look at the kind of entry first.
        QTest::newRow("pipe nobody writes") << "pipe" << "a pipe";
        // This device delivers bytes without end, so a reader that waited for the end of the file
        // would not return.
        QTest::newRow("device") << "/dev/zero" << "a device";
        QTest::newRow("project over the bound") << "big" << "50 MB";
    }
    void openRefusesWhatIsNoProject()
    {
        QFETCH(QString, entry);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("chosen.prj"));
        if (entry == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (entry == QLatin1String("big")) {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // A proper first line, so that the size is the reason for the refusal and not the
            // content at the start.
            QVERIFY(big.write("mysite.example\r\n") > 0);
            // One byte over the bound, the smallest size that has to be refused.
            QVERIFY(big.resize(kMaxProjectBytes + 1)); // sparse: no disk for the rest
        } else {
            path = entry;
        }
        Form1 f;
        f.Form_Load();
        f.txtDomain->setText(QStringLiteral("kept.example"));
        fill(f, QStringLiteral("keep.example"));
        f.cmdAdd_Click();
        // A result row as well, to see that the other lists are left alone along with the site
        // list.
        f.list3.add(QStringLiteral("kept result"));
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        f.cmdOpen_Click();
        SetFileDialogHandlerForTests({});
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(said), qPrintable(messages[0]));
        if (entry == QLatin1String("big"))
            QVERIFY2(messages[0].contains(QDir::toNativeSeparators(path)), qPrintable(messages[0]));
        QCOMPARE(f.txtDomain->text(), QStringLiteral("kept.example"));
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("keep.example"));
        QCOMPARE(f.list3.count(), 1);
        QVERIFY(!f.bSaved);
        f.bSaved = true;
    }

    // A project is read with the window answering meanwhile; until the whole file is
    // read the window shows the old project, and a second Open then does nothing.
    void openYieldsAndNeverShowsHalfAProject()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.prj"));
        const QString second = dir.filePath(QStringLiteral("second.prj"));
        QByteArray bytes("mysite.example\r\n");
        for (int i = 0; i < kOpenSites; ++i)
            bytes += QStringLiteral("partner%1.example/links.html|1|http://partner%1.example/|Partner|About it\r\n")
                         .arg(i)
                         .toLatin1();
        QVERIFY(WriteFile(path, bytes));
        QVERIFY(WriteFile(second, "other.example\r\nother-site.example|1\r\n"));
        Form1 f;
        f.Form_Load();
        fill(f, QStringLiteral("keep.example"));
        f.cmdAdd_Click();
        int ticks = 0;
        QList<int> countsSeen;
        QTimer ticker;
        // An interval of 0 lets the timer fire whenever events are processed, so each turn that
        // Open gives the event loop is noticed.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            // The number of rows as an event handler would see it in the middle of reading.
            countsSeen << f.list1.count();
            if (ticks == 1)
                f.cmdOpen_Click(); // answered by the dialog hook with the second file
        });
        int dialogs = 0;
        // The first request gets the big file and a further one the second file. Had the nested
        // Open asked, dialogs would be 2 and the wrong project could end up in the window.
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return ++dialogs == 1 ? path : second; });
        {
            // Makes the reading give way at each point where it may, for the length of this block.
            // The file could otherwise be read without one turn, and the checks would say nothing.
            const TurnAtEveryPoint everyPoint;
            ticker.start();
            f.cmdOpen_Click();
            ticker.stop();
        }
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        QVERIFY2(ticks >= 1, "no event ran while the project was read");
        QCOMPARE(dialogs, 1); // the nested Open did not even ask
        // One row is the old project. Any other number would be a project half replaced or
        // replaced too early.
        for (int seen : countsSeen)
            QCOMPARE(seen, 1);
        QCOMPARE(f.list1.count(), kOpenSites);
        QCOMPARE(f.txtDomain->text(), QStringLiteral("mysite.example"));
        QVERIFY(f.bSaved);
    }

    // Closing the window while a project is read stops the reading: the window's
    // project is left as it was, never half replaced.
    void closingDuringOpenLeavesTheProject()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.prj"));
        QByteArray bytes("mysite.example\r\n");
        for (int i = 0; i < kOpenSites; ++i)
            bytes += "partner" + QByteArray::number(i) + ".example/links.html|1|http://p.example/|Partner|About\r\n";
        QVERIFY(WriteFile(path, bytes));
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("keep.example"));
        f.cmdAdd_Click();
        f.bSaved = true; // no exit question
        bool closed = false;
        // Runs at the first turn of the event loop, and that turn comes from inside cmdOpen_Click,
        // in the middle of the reading.
        QTimer::singleShot(0, &f, [&] { closed = f.close(); });
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        {
            const TurnAtEveryPoint everyPoint;
            f.cmdOpen_Click();
        }
        SetFileDialogHandlerForTests({});
        QVERIFY(closed);
        QVERIFY(messages.isEmpty());
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("keep.example"));
        // No domain was typed in this window, so it must still be empty and not the one from the
        // file's first line.
        QCOMPARE(f.txtDomain->text(), QString());
    }

    // A Page Builder text of megabytes goes into its box a piece at a time. The box then
    // shows what one setPlainText would have given, and the setting stored for it, at the
    // box's own pace after Open and after an edit, is the box's text.
    void bigPageBuilderTextStoredAsTheBoxGivesIt_data()
    {
        // The rows are characters that a text box may change, split or join, above all a CR LF
        // pair cut in two by the end of a piece.
        QTest::addColumn<QString>("special"); // put into every line and across piece ends
        QTest::newRow("CR LF") << QStringLiteral("\r\n");
        QTest::newRow("lone CR") << QStringLiteral("\r");
        QTest::newRow("lone LF") << QStringLiteral("\n");
        QTest::newRow("CR, then CR LF") << QStringLiteral("\r\r\n");
        QTest::newRow("LF CR") << QStringLiteral("\n\r");
        QTest::newRow("no-break space") << QStringLiteral("\u00A0");
        QTest::newRow("line separator") << QStringLiteral("\u2028");
        QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
        QTest::newRow("frame marks, byte order mark, object mark") << QStringLiteral("\uFDD0\uFDD1\uFEFF\uFFFC");
        QTest::newRow("control characters") << QStringLiteral("\t\v\f\u001C\u001D\u001E\u0085\u0000");
    }
    void bigPageBuilderTextStoredAsTheBoxGivesIt()
    {
        QFETCH(QString, special);
        QString text;
        // 1 << 20 is 1048576 characters. The loop stops with the first line that takes the text
        // over that size.
        for (int i = 0; text.size() <= (1 << 20); ++i) // over the size Open fills in pieces
            text += QStringLiteral("<p>Partner %1%2 line</p>\r\n").arg(i).arg(special);
        // Across the first piece ends, at every offset the special characters can take.
        for (int k = 1; k <= 3; ++k)
            text.insert((k << 17) - k, special);
        // The pieces end at multiples of 1 << 17 = 131072. This pair goes in directly at the first
        // end, and the next line places a lone CR at 262143, the last position before the second,
        // so that what follows it falls into the next piece.
        text.insert(1 << 17, QStringLiteral("\r\n"));
        text.insert((1 << 18) - 1, QStringLiteral("\r"));
        QPlainTextEdit reference;
        reference.setPlainText(TextForBox(text));
        // The box turns line ends and some special characters into its own form, so the expected
        // value is what a box gives back after a single setPlainText and not the text itself.
        const QString expected = reference.toPlainText();

        ProjectData data;
        data.domain = QStringLiteral("mysite.example");
        data.html1 = text;
        data.html2 = QStringLiteral("small");
        data.html3 = QString();
        const QString path = programFolder.filePath(QStringLiteral("bigtext.prj"));
        QVERIFY(SaveProjectFile(path, data));
        Form1 f;
        f.Form_Load();
        // Stores what is waiting from the start-up first. A later write of it would replace the
        // marker set on the next line and end the wait below too early.
        f.SavePageBuilderTexts();
        // A marker: once the setting differs from it, the text of the opened project has been
        // stored.
        SaveUserSetting(QStringLiteral("txtHTML1"), QStringLiteral("before"));
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        f.cmdOpen_Click();
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        QCOMPARE(f.txtHTML1->document()->blockCount(), reference.document()->blockCount());
        QVERIFY(f.txtHTML1->toPlainText() == expected);
        QVERIFY(f.bSaved);
        // The store happens some time after Open, at the box's own pace, and is therefore waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(GetUserSetting(QStringLiteral("txtHTML1")) != QLatin1String("before"), kPatienceMs);
        QVERIFY(GetUserSetting(QStringLiteral("txtHTML1")) == expected);

        // An edit afterwards is what gets stored.
        QTextCursor cursor(f.txtHTML1->document());
        // A new cursor stands at position 0, so the typed word comes before the old text, which is
        // the order compared below.
        cursor.insertText(QStringLiteral("typed"));
        QVERIFY(!f.bSaved);
        f.SavePageBuilderTexts();
        QVERIFY(GetUserSetting(QStringLiteral("txtHTML1")) == QStringLiteral("typed") + expected);
        f.bSaved = true;
    }

    // Start is disabled while Open reads, so a click then starts no scan whose rows the
    // opened project would replace; however Open ends, Start is enabled afterwards.
    void startWaitsWhileOpenReads_data()
    {
        // The kinds are a good project, one whose last line is wrong, a pipe and a cancelled
        // dialog. The second column tells whether Open gets as far as reading, as only then do
        // events run in between.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reads"); // the reading yields
        QTest::addColumn<int>("messageCount");
        QTest::newRow("project opened") << "project" << true << 0;
        QTest::newRow("bad line at the end") << "bad" << true << 1;
        QTest::newRow("pipe refused") << "pipe" << false << 1;
        QTest::newRow("dialog cancelled") << "cancel" << false << 0;
    }
    void startWaitsWhileOpenReads()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reads);
        QFETCH(int, messageCount);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("chosen.prj"));
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("cancel")) {
            path.clear();
        } else {
            QByteArray bytes = ManySitesProject(kOpenSites);
            // The bad line comes last, so the reading goes through the whole file and gives way on
            // the way before it fails.
            if (kind == QLatin1String("bad"))
                bytes += "no bar on this line\r\n";
            QVERIFY(WriteFile(path, bytes));
        }
        // The same behaviour as for silent.example, a site which the tests leave with Next or
        // Stop, so that the scan at the end is still running when it is looked at.
        fixture.setBehaviour(QStringLiteral("wait-start.example"), QStringLiteral("/"), {0, true});
        Form1 f;
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        fill(f, QStringLiteral("wait-start.example"));
        f.cmdAdd_Click();
        int ticks = 0;
        bool enabledWhileReading = false;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            // Collected over the ticks, because one moment with Start enabled would be enough for
            // a click to begin a scan.
            enabledWhileReading |= f.Command1->isEnabled();
            // A click on a disabled button has no effect. This one tries at each turn what an
            // impatient user might do.
            QTest::mouseClick(f.Command1, Qt::LeftButton);
        });
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        {
            const TurnAtEveryPoint everyPoint;
            ticker.start();
            f.mnuFileItem_Click(1); // File > Open
            ticker.stop();
        }
        SetFileDialogHandlerForTests({});
        QCOMPARE(messages.size(), messageCount);
        if (reads)
            QVERIFY2(ticks >= 1, "no event ran while the project was read");
        QVERIFY(!enabledWhileReading);
        QVERIFY(!f.engine.scanning()); // no click while Open read started a scan
        QVERIFY(f.Command1->isEnabled());
        // A project that was opened brings its 2000 sites. In the other three cases the one site
        // entered before has to be left.
        QCOMPARE(f.list1.count(), kind == QLatin1String("project") ? kOpenSites : 1);
        // And Start works again.
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        // Shows that Open really gave the button back, and did not just make it look enabled.
        QVERIFY(f.engine.scanning());
        QTest::mouseClick(f.cmdStop, Qt::LeftButton);
        // Stop takes effect within the click, so the state can be checked at once and no scan is
        // left running when the window goes.
        QVERIFY(!f.engine.scanning());
        f.bSaved = true;
    }

    // File > Open while a scan runs: the scan goes on into the opened project, and a row
    // it adds afterwards leaves that project unsaved, so closing asks before it is lost.
    void rowsOfAScanAfterOpenAreUnsaved()
    {
        for (const char* site : {"run-a.example", "run-b.example", "open-a.example", "open-b.example"})
            fixture.setBehaviour(QString::fromLatin1(site), QStringLiteral("/"), {0, true});
        ProjectData data;
        data.domain = QStringLiteral("mysite.example");
        for (const char* site : {"open-a.example", "open-b.example"})
            data.sites.append({QString::fromLatin1(site), QStringLiteral("1"), {}, {}, {}});
        data.html1 = data.html2 = data.html3 = QString();
        const QString path = programFolder.filePath(QStringLiteral("during-scan.prj"));
        QVERIFY(SaveProjectFile(path, data));
        // On the heap, so that the window can be closed through Exit, examined afterwards and then
        // deleted.
        auto* f = new Form1;
        f->Form_Load();
        f->show();
        f->txtDomain->setText(QStringLiteral("mysite.example"));
        for (const char* site : {"run-a.example", "run-b.example"}) {
            fill(*f, QString::fromLatin1(site));
            f->cmdAdd_Click();
        }
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        QVERIFY(f->engine.scanning());
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        // The menu remains usable during a scan; it is Start that is locked in that time.
        f->mnuFileItem_Click(1); // File > Open
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        QVERIFY(f->engine.scanning());
        QVERIFY(!f->Command1->isEnabled()); // the scan still runs
        QCOMPARE(f->list1.text(1), QStringLiteral("open-a.example"));
        // Straight after Open the window and the file agree, although the scan is still going on.
        QVERIFY(f->bSaved);

        // Next ends the current site, and its row goes into the result list of the project that is
        // open now.
        QTest::mouseClick(f->cmdNextSearch, Qt::LeftButton); // the site ends with a row
        // The opened project had no results, so this one row comes from the scan.
        QCOMPARE(f->list3.count(), 1);
        QVERIFY(!f->bSaved);
        QTest::mouseClick(f->cmdStop, Qt::LeftButton);
        QVERIFY(!f->engine.scanning());
        QVERIFY(f->Command1->isEnabled());

        QStringList asked;
        // Takes the place of the handler that fills messages and answers No, so the window closes
        // without saving. CollectMessages puts the usual one back afterwards.
        SetMsgBoxHandlerForTests([&](const QString& text, int, const QString& title) {
            asked << title + ": " + text;
            return int(MsgResultNo);
        });
        f->mnuFileItem_Click(3); // Exit
        CollectMessages(messages);
        QCOMPARE(asked.size(), 1);
        // The question appears because of the scan's row alone; nothing in the opened project was
        // edited by hand.
        QVERIFY2(asked[0].startsWith(QLatin1String("Save Project?: ")), qPrintable(asked[0]));
        QVERIFY(!f->isVisible());
        delete f;
    }

    // A scan that began before Open and ends while Open reads leaves Start enabled once
    // Open is done, and the opened project saved.
    void scanEndingDuringOpenLeavesStartEnabled()
    {
        // Two reasons for Start to be disabled overlap here: the running scan and the reading. The
        // end of the scan must not enable the button while the other reason still holds.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.prj"));
        QVERIFY(WriteFile(path, ManySitesProject(kOpenSites)));
        fixture.setBehaviour(QStringLiteral("ends-during-open.example"), QStringLiteral("/"), {0, true});
        Form1 f;
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        fill(f, QStringLiteral("ends-during-open.example"));
        f.cmdAdd_Click();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        QVERIFY(f.engine.scanning());
        bool stopped = false, enabledAfterStop = false;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!stopped) {
                QTest::mouseClick(f.cmdStop, Qt::LeftButton);
                // Taken from the engine and not assumed, so if the scan were still running after
                // the click, the next tick would try again.
                stopped = !f.engine.scanning();
            } else {
                // Looks at the button on the ticks after the scan has ended, while the file is
                // still being read.
                enabledAfterStop |= f.Command1->isEnabled();
            }
        });
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        {
            const TurnAtEveryPoint everyPoint;
            ticker.start();
            f.cmdOpen_Click();
            ticker.stop();
        }
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        QVERIFY(stopped);
        QVERIFY(!enabledAfterStop); // still reading
        QCOMPARE(f.list1.count(), kOpenSites);
        QVERIFY(f.Command1->isEnabled());
        // Stopping the scan changed the window before the new project was put in, so the opened
        // project itself counts as saved.
        QVERIFY(f.bSaved);
    }

    // Save over the user's own file keeps its mode; over the user's own link it writes
    // the file the link leads to and leaves the link.
    void saveKeepsModeAndFollowsTheUsersLink()
    {
        // Two folders: the link lies in one and the file it leads to in the other, so a file
        // written in the link's place would be told apart from the real one.
        QTemporaryDir dir, synced;
        const QString kept = dir.filePath(QStringLiteral("kept.prj"));
        const QString real = synced.filePath(QStringLiteral("real.prj"));
        const QString link = dir.filePath(QStringLiteral("link.prj"));
        for (const QString& file : {kept, real}) {
            QVERIFY(WriteFile(file, "old\r\n"));
            // Readable by the owner alone. A save that made a new file and moved it over the old
            // one would lose this mode, and would replace the link as well, unless it took care of
            // both.
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        }
        QVERIFY(QFile::link(real, link));
        Form1 f;
        f.Form_Load();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        // Saves twice, over the plain file and then through the link.
        for (const QString& chosen : {kept, link}) {
            SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return chosen; });
            QVERIFY(f.cmdSave_Click());
        }
        SetFileDialogHandlerForTests({});
        QVERIFY(messages.isEmpty());
        // The link has to be a link still, and the loop below finds the new content in the file
        // behind it.
        QVERIFY(QFileInfo(link).isSymLink());
        for (const QString& file : {kept, real}) {
            QVERIFY(ReadFile(file).startsWith("mysite.example\r\n"));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
            // The mask 07777 removes the bits for the kind of file and leaves the permissions,
            // which are then compared with 0600.
            QCOMPARE(int(st.st_mode & 07777), 0600);
        }
    }

    // The columns give the state before, the two answers of the user, and the outcome: whether the
    // window closes and whether a file is written.
    void exitQuestion_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dialogCancelled");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing edited: no question") << false << int(MsgResultNo) << false << true << false;
        QTest::newRow("No: closes without a file") << true << int(MsgResultNo) << false << true << false;
        // The user wanted to save and then cancelled the file dialog. Closing now would lose the
        // work, so the window has to stay.
        QTest::newRow("Yes, dialog cancelled: stays open") << true << int(MsgResultYes) << true << false << false;
        QTest::newRow("Yes and saved: closes") << true << int(MsgResultYes) << false << true << true;
    }
    void exitQuestion()
    {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, dialogCancelled);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        const QString path = programFolder.filePath(QStringLiteral("exit.prj"));
        // The rows of the table share this path, so a file left by an earlier one would falsify
        // the check whether this one has written it.
        QFile::remove(path);
        auto* f = new Form1;
        f->Form_Load();
        f->show();
        if (edited) {
            fill(*f, QStringLiteral("a.example"));
            f->cmdAdd_Click();
        }
        QStringList asked;
        SetMsgBoxHandlerForTests([&](const QString& text, int, const QString& title) {
            asked << title + ": " + text;
            return answer;
        });
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return dialogCancelled ? QString() : path; });
        f->mnuFileItem_Click(3); // Exit
        SetFileDialogHandlerForTests({});
        CollectMessages(messages);
        // An unedited project closes without a question, and an edited one asks once.
        QCOMPARE(asked.size(), edited ? 1 : 0);
        if (edited)
            QCOMPARE(asked[0], QStringLiteral("Save Project?: The current project has been edited but has not "
                                              "been saved.\r\nWould you like to save now?"));
        // The window is hidden when it closes but still exists, so it can be asked here before it
        // is deleted.
        QCOMPARE(!f->isVisible(), closes);
        QCOMPARE(QFile::exists(path), written);
        delete f;
    }

    // Goes through the result list's popup menu by item number: 0 browses, 1 and 2 copy a field, 3
    // marks the row as found.
    void resultListActions()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"b.example", "a.example"}) {
            const int row = f.list3.add(QString::fromLatin1(site));
            f.list3.setSubItem(row, 1, QStringLiteral("None Found"));
            f.list3.setSubItem(row, 2, QStringLiteral("000"));
            // A query string with an ampersand shows whether the address reaches clipboard and
            // browser unchanged.
            f.list3.setSubItem(row, 3, QString::fromLatin1(site) + QStringLiteral("/p.php?a=1&b=2"));
        }
        emit f.List3->ColumnClick(1);
        emit f.List3->ColumnClick(1);
        QCOMPARE(f.list3.text(1), QStringLiteral("a.example")); // two clicks: ascending again
        f.list3.setSelectedIndex(1);
        f.bSaved = true;
        f.mnuPopup2Item_Click(3); // Mark as Found
        QCOMPARE(f.list3.subItem(1, 1), QStringLiteral("Direct Link"));
        // Marking changes the icon along with the text, so a row marked by hand looks like one the
        // scan has found.
        QCOMPARE(f.list3.smallIcon(1), 2);
        QVERIFY(!f.bSaved);
        // The URL is copied before the site, so each check sees a content that was not on the
        // clipboard before.
        f.mnuPopup2Item_Click(2); // Copy URL Field
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a.example/p.php?a=1&b=2"));
        f.mnuPopup2Item_Click(1); // Copy Site Field
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a.example"));
        f.mnuPopup2Item_Click(0); // Browse Link
        // Browse Link switches to the Web tab by itself, so the result list is hidden afterwards.
        QCOMPARE(f.TabStrip1->currentIndex(), 1);
        QVERIFY(f.WebBrowser1->isVisible());
        QVERIFY(!f.List3->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(f.txtURL->text(), QStringLiteral("http://a.example/p.php?a=1&b=2"), kPatienceMs);
    }

    void automationButtonOpensOneWindow()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QTest::mouseClick(f.Command7, Qt::LeftButton);
        QVERIFY(f.form4);
        QVERIFY(f.form4->isVisible());
        // Remembers the window itself; comparing the pointers is what shows that the second call
        // did not make a new one.
        QPointer<Form4> first = f.form4;
        f.Command7_Click();
        QCOMPARE(f.form4.data(), first.data()); // brought forward, not opened twice
        f.form4->close();
    }

    // Closing the main window while the browser window is open must not end the program at once.
    // The end is noted in bExitPending and carried out by the window that closes last.
    void visitButtonOpensBrowserWindowThatOutlivesTheMainWindow()
    {
        auto* f = new Form1;
        f->Form_Load();
        f->show();
        QTest::mouseClick(f->cmdWebsite, Qt::LeftButton);
        QVERIFY(frmWebsite::Current());
        QVERIFY(frmWebsite::Current()->isVisible());
        // Shared by the whole program, so it is given a known value before the part that is
        // checked, and again at the end for the tests after this one.
        bExitPending = false;
        f->close(); // nothing edited: no question
        QVERIFY(bExitPending); // the browser window ends the program when it closes
        bool ended = false;
        // Takes the place of the real end of the program, which would end the test run too.
        SetEndProgramHookForTests([&] { ended = true; });
        frmWebsite::Current()->close();
        QVERIFY(ended);
        SetEndProgramHookForTests({});
        bExitPending = false;
        delete f;
    }

    void helpAndAboutMenus()
    {
        // A help file in the program folder: the first start shows the help window.
        QVERIFY(WriteFile(programFolder.filePath(QStringLiteral("Help.rtf")),
                          "{\\rtf1\\ansi Welcome to the help.\\par}"));
        {
            // The settings are new and the help file exists, so this load is a first start and
            // opens the help window by itself.
            Form1 f;
            f.Form_Load();
            QVERIFY(HelpWindow());
            QVERIFY(HelpWindow()->isVisible());
            f.close(); // the unload closes the help window
            QTRY_VERIFY_WITH_TIMEOUT(!HelpWindow() || !HelpWindow()->isVisible(), kPatienceMs);
        }
        // The second window finds settings from the first. Here the help is opened through the
        // menu.
        Form1 f;
        f.Form_Load();
        f.show();
        f.mnuHelpItem[0]->trigger();
        QVERIFY(HelpWindow() && HelpWindow()->isVisible());
        f.mnuAboutItem[0]->trigger();
        QVERIFY(AboutBox() && AboutBox()->isVisible());
        AboutBox()->close();
        UnloadHelpWindow();
        // The settings are renewed for each test, so with this file left in the program folder the
        // tests after this one would be first starts with a help window as well.
        QFile::remove(programFolder.filePath(QStringLiteral("Help.rtf")));
    }

    // Generates the HTML once with empty lists and once with a site that has a link.
    void generateLinks()
    {
        Form1 f;
        f.Form_Load();
        f.Command5_Click();
        QCOMPARE(messages.size(), 1); // nothing to generate from
        const QString before = f.txtHTML2->toPlainText();
        QCOMPARE(f.txtHTML2->toPlainText(), before);
        fill(f, QStringLiteral("a.example"), {}, QStringLiteral("http://a.example/"), QStringLiteral("Site A"),
             QStringLiteral("About A"));
        f.cmdAdd_Click();
        // The site is entered in the site list and has a result row with the same name, so the
        // generator has a found link to go with the entry.
        const int row = f.list3.add(QStringLiteral("a.example"));
        f.list3.setSubItem(row, 1, QStringLiteral("Direct Link"));
        f.Command5_Click();
        // The link URL and the name come from the fields of the site list, not from the result
        // row.
        QVERIFY2(f.txtHTML2->toPlainText().contains(QLatin1String("http://a.example/")),
                 qPrintable(f.txtHTML2->toPlainText()));
        QVERIFY(f.txtHTML2->toPlainText().contains(QLatin1String("Site A")));
    }

    // Start with no domain is refused. The old results go all the same, and the buttons return to
    // their state at rest.
    void startRefusalThroughWindow()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.list3.add(QStringLiteral("old row"));
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        QCOMPARE(messages, QStringList{"Please enter the Domain you want to find links to."});
        QCOMPARE(f.list3.count(), 0);
        QVERIFY(f.Command1->isEnabled());
        QVERIFY(!f.cmdStop->isEnabled());
    }

    // Runs a scan of two sites through the buttons alone: the first is left with Next, the second
    // ends by itself, and the scan then stops.
    void scanThroughButtons()
    {
        Form1 f;
        // Connected before Form_Load, since the browser may begin its first page there and an
        // early signal would be missed.
        QSignalSpy firstPage(f.WebBrowser1, &WebBrowser::DownloadComplete);
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("http://www.mysite.example"));
        for (const char* site : {"silent.example", "two.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        fixture.setPage(QStringLiteral("two.example"), QStringLiteral("/"), "<html></html>");
        // The Web tab's browser shares status panel 1: its first page has ended before
        // the scan's texts are read there. (Busy alone can be over before the load has
        // begun, on a machine slow to start the browser engine.)
        QTRY_VERIFY_WITH_TIMEOUT(!firstPage.isEmpty() && !f.WebBrowser1->Busy(), kPatienceMs);
        f.bSaved = true;
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        QCOMPARE(f.txtDomain->text(), QStringLiteral("mysite.example"));
        // Set to true just before the click, so it is the start of the scan that has made the
        // project unsaved.
        QVERIFY(!f.bSaved);
        QVERIFY(!f.Command1->isEnabled());
        QVERIFY(f.cmdStop->isEnabled());
        // Saving is locked while the scan runs, whereas Next is open because a second site is
        // waiting.
        QVERIFY(!f.cmdSave->isEnabled());
        QVERIFY(f.cmdNextSearch->isEnabled());

        // Sorting and deleting the current site are refused while the scan runs.
        emit f.List1->ColumnClick(1);
        // Row 1 is the site being scanned, the one that may not be deleted.
        f.list1.setSelectedIndex(1);
        f.cmbDel_Click();
        QCOMPARE(messages, (QStringList{"You cannot sort this column while a search is running.",
                                        "You cannot delete the current site while the search is running."}));
        // The refused sort would have changed the order: the first click sorts descending, which
        // puts two.example in front of silent.example.
        QCOMPARE(f.list1.text(1), QStringLiteral("silent.example"));

        QTest::mouseClick(f.cmdNextSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.Command1->isEnabled(), kPatienceMs);
        QVERIFY(!f.cmdStop->isEnabled());
        QVERIFY(!f.cmdNextSearch->isEnabled());
        QCOMPARE(f.statusPanel[0]->text(), QStringLiteral("Stopped"));
        // One row for each site: the silent one that was skipped, and the empty page without a
        // link.
        QCOMPARE(f.list3.count(), 2);
        QCOMPARE(f.list3.subItem(1, 1), QStringLiteral("None Found"));
    }

    // Three sites: links on the first, a missing page on the second, one of two
    // expected links on the third. Every site end and the Stop show in the window
    // exactly what a scan shows when every change reaches the screen at once.
    void scanDisplayAtSiteEndsAndStop()
    {
        const QString a = QStringLiteral("shown-a.example"), b = QStringLiteral("shown-b.example"),
                      c = QStringLiteral("shown-c.example");
        fixture.setPage(a, "/", "<a href=\"/two.html\">2</a> <a href=\"/three.html\">3</a>"
                                " <a href=\"http://mysite.example/\">me</a>");
        fixture.setPage(a, "/two.html", "<a href=\"http://mysite.example/x.html\">me</a>");
        fixture.setPage(a, "/three.html", "<p>plain</p>");
        fixture.setPage(b, "/", "<a href=\"/gone.html\">gone</a>");
        fixture.setPage(b, "/gone.html", "nothing", "HTTP/1.1 404 Not Found");
        fixture.setPage(c, "/", "<a href=\"/p.html\">p</a> <a href=\"http://mysite.example/\">me</a>");
        fixture.setPage(c, "/p.html", "<p>no link</p>");
        // The expected number of links. The first site has two links of five, the second none of
        // one, the third one of two, so each closes with a different mixture of rows.
        const QList<std::pair<QString, QString>> sites{{a, "5"}, {b, "1"}, {c, "2"}};

        // The scan with every change shown at once.
        QList<ScanDisplay> expected;
        {
            ImmediateHost host;
            // Sounds are off here and in the window below, so the two scans run under the same
            // options.
            host.audioNext = host.audioEmail = host.audioFinished = 0;
            ListItems L1, L2, L3, LE;
            ScanStatistics stats;
            // The columns have to exist before the first row is read, because RowsOf takes the
            // number of cells from the headers.
            AddScanListColumns(L1, L3, LE);
            ScanEngine engine(host, L1, L2, L3, LE, stats);
            for (const auto& [site, number] : sites)
                L1.setSubItem(L1.add(site), 1, number);
            host.checkpoint = [&] {
                // Read at the very moment of the checkpoint. Progress can be below 0 in the host,
                // while the window's bar starts at 0, so it is raised to 0 for the comparison.
                expected << ScanDisplay{{host.panels[0], host.panels[1], host.panels[2], host.panels[3]},
                                        std::max(0, host.progress),
                                        {QString::number(stats.lStatPagesScanned),
                                         QString::number(stats.lStatPagesFound),
                                         QString::number(stats.lStatLinksFound),
                                         QString::number(stats.lHistPagesScanned),
                                         QString::number(stats.lHistLinksFound)},
                                        RowsOf(L2), RowsOf(L3), RowsOf(LE)};
            };
            engine.Command1_Click();
            QTRY_VERIFY_WITH_TIMEOUT(!engine.scanning(), kPatienceMs);
        }
        QCOMPARE(expected.size(), 4); // three site ends, then the Stop after the last

        // The same scan in the window.
        Form1 f;
        QSignalSpy firstPage(f.WebBrowser1, &WebBrowser::DownloadComplete);
        f.Form_Load();
        f.show();
        for (QCheckBox* box : {f.chkAudioNext, f.chkAudioEmail, f.chkAudioFinished})
            box->setChecked(false);
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        for (const auto& [site, number] : sites) {
            fill(f, site, number);
            f.cmdAdd_Click();
        }
        // The Web tab's browser shares status panel 1: its first page has ended before
        // the scan's texts are read there. (Busy alone can be over before the load has
        // begun, on a machine slow to start the browser engine.)
        QTRY_VERIFY_WITH_TIMEOUT(!firstPage.isEmpty() && !f.WebBrowser1->Busy(), kPatienceMs);
        QList<ScanDisplay> shown;
        QList<ScanDisplay> model; // what the window's own lists held at that moment
        // Becomes true if the window was still holding back changes at one of the checkpoints,
        // which shows that the pacing was at work during the scan.
        bool deferredDuringScan = false;
        // Connected before the start, so the first site end is not missed. The handler runs while
        // the scan waits at the checkpoint.
        connect(&f, &Form1::ScanCheckpointShown, this, [&] {
            // At a site end the scan goes on, so the display stays paced.
            deferredDuringScan |= f.DisplayDeferred();
            QStringList panels, counters;
            for (QLabel* panel : f.statusPanel)
                panels << panel->text();
            for (QLabel* label : f.lblStats)
                counters << label->text();
            // The rows as the views show them. These are compared with the display recorded from
            // the host.
            shown << ScanDisplay{panels, f.pb1->value(), counters, RowsShown(*f.List2), RowsShown(*f.List3),
                                 RowsShown(*f.lstErr)};
            // Panels, progress and counters are the same as above; the rows are read from the
            // lists and not from the views. A view that lagged behind its list at a checkpoint
            // would differ here.
            model << ScanDisplay{panels, f.pb1->value(), counters, RowsOf(f.list2), RowsOf(f.list3),
                                 RowsOf(f.listErr)};
        });
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.Command1->isEnabled(), kPatienceMs);
        QVERIFY(deferredDuringScan);
        // The Stop ends the pacing, and from then on changes go straight to the screen.
        QVERIFY(!f.DisplayDeferred());
        // Compared before the loop, which uses the same index for both lists.
        QCOMPARE(shown.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(shown[i] == expected[i], qPrintable(QStringLiteral("checkpoint %1:\n shown  %2\n wanted %3")
                                                            .arg(i)
                                                            .arg(DescribeDisplay(shown[i]), DescribeDisplay(expected[i]))));
            QVERIFY(model[i] == shown[i]);
        }
        QCOMPARE(f.statusPanel[0]->text(), QStringLiteral("Stopped"));
        QCOMPARE(f.pb1->value(), f.pb1->maximum());
        QCOMPARE(RowsShown(*f.List3), RowsOf(f.list3));
        QCOMPARE(f.list3.count(), 6); // per site: links, then Missing or None Found
        // The first site fills rows 1 to 3, two links and the closing row. Row 4 is therefore the
        // second site, whose linked page is missing.
        QCOMPARE(f.list3.subItem(4, 1), QStringLiteral("None Found (404 Not found)"));
        QCOMPARE(f.listErr.count(), 1);
    }

    // The all-time counters are on disk after Stop, and a count and a Page Builder
    // edit made afterwards are on disk once the window has closed.
    void countersAndPageBuilderReachDisk()
    {
        const QString file = UserSettingsFile(QStringLiteral(LT_PRODUCT_NAME));
        // Reads the settings file itself. GetUserSetting also knows values that are still waiting
        // to be written, so it could not show what has reached the disk.
        auto onDisk = [&](const char* key) {
            QSettings direct(file, QSettings::IniFormat);
            return direct.value(QStringLiteral("Settings/") + QLatin1String(key)).toString();
        };
        fixture.setPage(QStringLiteral("disk.example"), "/", "<a href=\"http://mysite.example/\">me</a>");
        auto* f = new Form1;
        f->Form_Load();
        f->show();
        f->txtDomain->setText(QStringLiteral("mysite.example"));
        fill(*f, QStringLiteral("disk.example"));
        f->cmdAdd_Click();
        f->engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!f->engine.scanning(), kPatienceMs);
        // Makes sure that there was something to count; with zero on both sides the comparisons
        // below would prove little.
        QVERIFY(f->stats.lHistPagesScanned >= 1);
        // The Stop has the writer thread write what waits, without waiting for the pace.
        WaitForUserSettingsWrites();
        QCOMPARE(onDisk("lHistWebScanned"), QString::number(f->stats.lHistPagesScanned));
        // The stored keys do not match the names in the program: lHistWebScanned holds the scanned
        // pages and lHistEmailFound the found links.
        QCOMPARE(onDisk("lHistEmailFound"), QString::number(f->stats.lHistLinksFound));

        // A count after the Stop. No checkpoint follows it, so closing the window has to bring it
        // to the file.
        f->stats.CountStat(ScanStatistics::PageScanned);
        f->TabStrip1->setCurrentIndex(2);
        f->txtHTML1->clear();
        f->txtHTML1->setFocus();
        QTest::keyClicks(f->txtHTML1, QStringLiteral("<h1>typed</h1>"));
        // Read back at once, before any file was written for it.
        f->SavePageBuilderTexts();
        QCOMPARE(GetUserSetting(QStringLiteral("txtHTML1")), QStringLiteral("<h1>typed</h1>"));
        // One more character after the texts were saved, so the closing has to pick up this last
        // change by itself.
        QTest::keyClicks(f->txtHTML1, QStringLiteral("!"));
        // Taken before the window closes, as the value the file has to hold afterwards.
        const qint32 pages = f->stats.lHistPagesScanned;
        f->bSaved = true; // no project question
        f->close();
        QCOMPARE(onDisk("lHistWebScanned"), QString::number(pages));
        QCOMPARE(onDisk("txtHTML1"), QStringLiteral("<h1>typed</h1>!"));
        delete f;
    }

    // A scan of many short sites with megabytes of Page Builder text: the settings file
    // is rewritten at most once a second while the scan runs, and once more for the
    // Stop; the text and the counters are whole in it afterwards.
    void longScanWritesSettingsAtAPace()
    {
        const QString file = UserSettingsFile(QStringLiteral(LT_PRODUCT_NAME));
        QString text;
        // 8 << 20 is 8388608 characters. With such a text each rewrite of the settings file is
        // expensive, which is why their number matters.
        for (int i = 0; text.size() < (8 << 20); ++i)
            text += QStringLiteral("<a href=\"http://p%1.example/\">P%1</a><br><br>\n").arg(i);
        QVERIFY(SaveUserSetting(QStringLiteral("txtHTML2"), text));
        // Writes the big text now, so the work for it is done before the writes are counted.
        QVERIFY(FlushUserSettings());
        const int sites = 60;
        // Each site has two pages and one link. With 3 links expected the scan does not finish
        // early and has pages and links to count at each site.
        for (int i = 0; i < sites; ++i)
            fixture.setPage(QStringLiteral("pace%1.example").arg(i), "/",
                            "<a href=\"/two.html\">2</a> <a href=\"http://mysite.example/\">me</a>");
        Form1 f;
        f.Form_Load();
        QCOMPARE(f.txtHTML2->toPlainText().size(), text.size());
        for (QCheckBox* box : {f.chkAudioNext, f.chkAudioEmail, f.chkAudioFinished})
            box->setChecked(false);
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        for (int i = 0; i < sites; ++i) {
            fill(f, QStringLiteral("pace%1.example").arg(i), QStringLiteral("3"));
            f.cmdAdd_Click();
        }
        // What the start-up saved is written before the scan.
        f.SavePageBuilderTexts();
        // Nothing may be left waiting here, or a write caused by the start-up would be counted as
        // one of the scan.
        QVERIFY(FlushUserSettings());
        int siteEnds = 0;
        // The engine is still scanning at a site end and no longer at the Stop, so the Stop's
        // checkpoint is not counted here.
        connect(&f, &Form1::ScanCheckpointShown, this, [&] { siteEnds += f.engine.scanning() ? 1 : 0; });
        const long before = UserSettingsFileWrites();
        QElapsedTimer clock;
        clock.start();
        f.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.engine.scanning(), kPatienceMs);
        const qint64 ms = clock.elapsed();
        WaitForUserSettingsWrites();
        // The limit checked below grows with the time taken: with a gap of 1000 ms a scan of 3500
        // ms may write 3500 / 1000 + 2 = 5 times. The division drops the remainder, and the 2
        // leave room for a write at the beginning and the one for the Stop.
        const long writes = UserSettingsFileWrites() - before;
        QCOMPARE(siteEnds, sites);
        // A rewrite at every site end would make 60.
        QVERIFY2(writes >= 1 && writes <= ms / UserSettingsMinGapMs + 2,
                 qPrintable(QStringLiteral("%1 writes in %2 ms").arg(writes).arg(ms)));
        QSettings direct(file, QSettings::IniFormat);
        QCOMPARE(direct.value(QStringLiteral("Settings/lHistWebScanned")).toString(),
                 QString::number(f.stats.lHistPagesScanned));
        QCOMPARE(direct.value(QStringLiteral("Settings/lHistEmailFound")).toString(),
                 QString::number(f.stats.lHistLinksFound));
        QCOMPARE(direct.value(QStringLiteral("Settings/txtHTML2")).toString(), text);

        // A checkpoint with nothing changed since the last write writes nothing.
        QVERIFY(!UserSettingsPending());
        f.ScanCheckpoint();
        WaitForUserSettingsWrites();
        // The number of writes is the same as before the extra checkpoint.
        QCOMPARE(UserSettingsFileWrites() - before, writes);

        // Closing the window writes what waits, before it is gone.
        f.stats.CountStat(ScanStatistics::PageScanned);
        f.bSaved = true;
        // Closing waits until the file is written, so the check after it needs no waiting of its
        // own.
        f.close();
        QVERIFY(!UserSettingsPending());
        QSettings closed(file, QSettings::IniFormat);
        QCOMPARE(closed.value(QStringLiteral("Settings/lHistWebScanned")).toString(),
                 QString::number(f.stats.lHistPagesScanned));
    }

    // Sites left at their first step ("#" 0 with the expected-links rule) count nothing:
    // their ends and the Stop find nothing saved, and the file is not rewritten.
    void siteEndsWithNothingSavedWriteNothing()
    {
        Form1 f;
        f.Form_Load();
        f.chkAuto2->setChecked(true);
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        for (int i = 0; i < 5; ++i) {
            // With 0 links expected a site has reached its number before a page is loaded, so the
            // engine leaves it at once and no page is counted.
            fill(f, QStringLiteral("zero%1.example").arg(i), QStringLiteral("0"));
            f.cmdAdd_Click();
        }
        f.SavePageBuilderTexts();
        // Everything that the start-up and the entries have changed is on disk from here on.
        QVERIFY(FlushUserSettings());
        const QString file = UserSettingsFile(QStringLiteral(LT_PRODUCT_NAME));
        // The file's date and the writer's own count are two separate witnesses that the file was
        // left alone.
        const QDateTime written = QFileInfo(file).lastModified();
        const long before = UserSettingsFileWrites();
        int checkpoints = 0;
        connect(&f, &Form1::ScanCheckpointShown, this, [&] { ++checkpoints; });
        f.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.engine.scanning(), kPatienceMs);
        WaitForUserSettingsWrites();
        QCOMPARE(checkpoints, 6); // five site ends and the Stop
        // The sites do get their result rows; it is the settings that have nothing new to store.
        QCOMPARE(f.list3.count(), 5);
        QCOMPARE(UserSettingsFileWrites(), before);
        QCOMPARE(QFileInfo(file).lastModified(), written);
        QVERIFY(!UserSettingsPending());
        f.bSaved = true;
    }

    // Next needs a site to go on to. The button therefore depends on the list as well as on the
    // running scan, and a site added in the middle has to enable it.
    void addDuringScanEnablesNext()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        fill(f, QStringLiteral("silent.example"));
        f.cmdAdd_Click();
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        f.engine.Command1_Click();
        // The scan runs, but its only site is the last one in the list.
        QVERIFY(!f.cmdNextSearch->isEnabled());
        fill(f, QStringLiteral("later.example"));
        f.cmdAdd_Click();
        QVERIFY(f.cmdNextSearch->isEnabled());
        QTest::mouseClick(f.cmdStop, Qt::LeftButton);
        QVERIFY(!f.engine.scanning());
        // The second site is still in the list, but without a running scan there is nothing to
        // skip.
        QVERIFY(!f.cmdNextSearch->isEnabled());
    }
};

// Supplies main with a QApplication and runs the class. The include after it brings in the code
// that moc makes for Q_OBJECT, which is needed here because the class is declared in a source file
// and not in a header.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
