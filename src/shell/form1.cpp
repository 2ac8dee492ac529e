/*
 * Builds the main window by hand and joins it to the scan engine. Controls sit at fixed positions
 * given in twips, and the lists on screen show ListItems objects that the window owns and also
 * hands to the engine. Button clicks go either to handlers here, which edit the site list, or
 * straight to the engine. The engine reaches the window through Form1ScanHost, which reads the
 * options and sets status text, progress and button states. The host works on the control
 * pointers, so BuildControls has to run before the engine asks it for anything.
 */
#include "form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>

#include "shell/form2.h"
#include "shell/list_view.h"
#include "shell/msg_box.h"
#include "shell/play_sound.h"
#include "shell/site_list.h"

namespace {

// Plain char pointers, because each is passed to tr() at the place where a control is built. The
// texts for Text1 to Text5 have a second use: eventFilter shows them in the status bar when the
// field gets the focus.
const char* const kTipWebsite = "Enter the URL of the website/page you want to search for links.";
const char* const kTipNumber =
    "Optional - Enter the number of links you expect to be on this site.  Default is 1.";
const char* const kTipLink =
    "Optional - Enter the URL you would to use for this site in your generated HTML pages.";
const char* const kTipName =
    "Optional - Enter the link text you would to use for this site in your generated HTML pages.";
const char* const kTipDescription =
    "Optional - Enter a description of this website to appear on your generated HTML pages.";
const char* const kTipDomain = "Enter the website you want to find links to from remote sites";
const char* const kTipPages =
    "If the specified number of pages have been scaned the search will automatically skip to the next site.";

// Page limits of the "When this many pages have been scanned:" list, by index.
const qint32 kPageLimits[] = {1, 10, 50, 100, 500, 1000, 5000, 10000, 20000, 50000, 100000, 200000, 500000};
// What the combo box shows for each number above. Both arrays must keep the same length and order,
// since only the index links them: "1,000" is entry 5 here and 1000 is entry 5 there.
const char* const kPageLimitTexts[] = {"01", "10", "50", "100", "500", "1,000", "5,000",
                                       "10,000", "20,000", "50,000", "100,000", "200,000", "500,000"};

} // namespace

class Form1ScanHost;
// Declared ahead because the constructor needs a host, while the host class is defined near the
// end of the file. Returning the base class pointer lets the constructor work without the full
// type.
static ScanHost* MakeScanHost(Form1& f);

// The host is created before the engine, which is built from it. No control exists at that moment;
// the host merely keeps a reference to the window, so its methods may not be called until
// BuildControls has set the pointers.
Form1::Form1(QWidget* parent)
    : QMainWindow(parent), scanHost(MakeScanHost(*this)),
      engine(*scanHost, list1, list2, list3, listErr, stats)
{
    setObjectName(QStringLiteral("Form1"));
    BuildControls();

    // The columns are added to the ListItems and not to the ListView widgets that show them.
    for (const char* caption : {"Website", "#", "HTML Link", "HTML Name", "Description"})
        list1.addColumn(QString::fromLatin1(caption));
    for (const char* caption : {"Site", "Status", "No.", "URL"})
        list3.addColumn(QString::fromLatin1(caption));
    for (const char* caption : {"Error", "URL"})
        listErr.addColumn(QString::fromLatin1(caption));

    // The signal reports later changes only, so StatsD is called once by hand to put the starting
    // numbers into labels that were created empty.
    connect(&stats, &ScanStatistics::changed, this, &Form1::StatsD);
    StatsD();
}

Form1::~Form1()
{
    engine.bScanning = false;
    // The edit window was given list1 and is a child of this window. Left to Qt, it would be
    // deleted in the base class destructor, when list1 is already gone, so it goes here while the
    // list still exists. The pointer is null when no edit window is left.
    if (form2)
        delete form2;
}

// Converts twips, 1440 to the inch, to pixels at the screen's logical resolution. At 96 dpi a
// pixel is 15 twips, so a button of 915 by 735 becomes 61 by 49. Falls back to the primary screen,
// then to 96 dpi. The horizontal resolution serves for heights too.
int Form1::Px(int twips) const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return qRound(twips * dpi / 1440.0);
}

// Takes twips, measured from the top left corner of the parent widget. A control inside a frame is
// therefore placed relative to that frame and moves with it.
void Form1::Place(QWidget* w, int l, int t, int width, int height) const
{
    w->setGeometry(Px(l), Px(t), Px(width), Px(height));
}

// The new button belongs to `parent`, which deletes it; the pointers kept in the form are for
// access and must not be deleted separately. The same holds for the three helpers below.
QPushButton* Form1::Button(QWidget* parent, const char* name, const QString& caption, const QString& tip, int l,
                           int t, int w, int h)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    Place(b, l, t, w, h);
    return b;
}

// Returns the label so that the caller can chain a tooltip onto it; many labels need no member
// because nothing touches them after that.
QLabel* Form1::Label(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    Place(label, l, t, w, h);
    return label;
}

// The tip is more than a tooltip for the fields that eventFilter watches: it is read back from the
// widget as the status bar text.
QLineEdit* Form1::TextBox(QWidget* parent, const char* name, const QString& tip, int l, int t, int w, int h)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(tip);
    Place(e, l, t, w, h);
    return e;
}

// The caption may be empty. The option boxes with long texts use that and have a separate label
// beside them, because a QCheckBox does not wrap its caption.
QCheckBox* Form1::CheckBox(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    Place(c, l, t, w, h);
    return c;
}

// Runs once, from the constructor, and sets the control pointers of the class, which hold no
// usable value before. Each group box is created ahead of its controls because it is their parent.
// Starting values are set before the signals are connected, so they do not run the handlers.
void Form1::BuildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // With fixed positions and no layout, a smaller client area would cut controls off. At 96 dpi
    // this is 1056 by 752 pixels.
    client->setMinimumSize(Px(15840), Px(11655 - 375));

    // Top row
    cmdNew = Button(client, "cmdNew", tr("New"), tr("Clear all data and create a new project"), 60, 60, 915, 735);
    cmdOpen = Button(client, "cmdOpen", tr("Open"), tr("Open an existing project"), 1020, 60, 855, 735);
    cmdSave = Button(client, "cmdSave", tr("Save"),
                     tr("Save this project to a file so that you can run it any time"), 1920, 60, 915, 735);
    Command1 = Button(client, "Command1", tr("Start"), tr("Begin searching for links"), 2940, 60, 915, 735);
    cmdNextSearch = Button(client, "cmdNextSearch", tr("Next"),
                           tr("Skip to the next website in your list of sites to check"), 3900, 60, 915, 735);
    // Next and Stop start disabled because no scan is running yet. The engine switches them
    // through SetButtonEnabled; UpdateNextButton also sets Next when the number of sites changes.
    cmdNextSearch->setEnabled(false);
    cmdStop = Button(client, "cmdStop", tr("Stop"), tr("Stop scanning for links"), 4860, 60, 915, 735);
    cmdStop->setEnabled(false);
    Command7 = Button(client, "Command7", tr("Automation"), tr("Import websites from a file"), 5880, 60, 1275, 735);
    cmdWebsite = Button(client, "cmdWebsite", QString(), tr("Open Browser"), 7260, 60, 2055, 735);

    // Hidden buttons that nothing shows
    cmdDoSearch = Button(client, "cmdDoSearch", tr("Start Search"), tr("Search for valid IP Ranges."), 0, 0, 915, 375);
    cmdResume = Button(client, "cmdResume", tr("Resume"), tr("Resume harvesting emails"), 0, 0, 915, 375);
    cmdResume->setEnabled(false);
    // These two are created although hidden: the host maps ScanButton::cmdResume to one, and the
    // other is connected to the engine below.
    for (QPushButton* b : {cmdDoSearch, cmdResume})
        b->hide();

    // Websites
    Frame1 = new QGroupBox(tr("Websites"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Place(Frame1, 60, 840, 4275, 6675);
    Label(Frame1, "Label1_3", tr("Find links to this website:"), 60, 240, 2535, 255)->setToolTip(tr(kTipDomain));
    txtDomain = TextBox(Frame1, "txtDomain", tr(kTipDomain), 120, 480, 4035, 315);
    Label(Frame1, "Label1_0", tr("Check these sites for links:"), 60, 840, 2715, 255);
    Label2 = Label(Frame1, "Label2", tr("Website URL:"), 120, 1140, 2505, 315);
    Label2->setToolTip(tr(kTipWebsite));
    Text1 = TextBox(Frame1, "Text1", tr(kTipWebsite), 1620, 1080, 2535, 255);
    Label3 = Label(Frame1, "Label3", tr("Links Expected:"), 120, 1440, 1335, 195);
    Text2 = TextBox(Frame1, "Text2", tr(kTipNumber), 1620, 1380, 2535, 255);
    Label15 = Label(Frame1, "Label15", tr("Link URL:"), 120, 1740, 1335, 195);
    Text3 = TextBox(Frame1, "Text3", tr(kTipLink), 1620, 1680, 2535, 285);
    Label16 = Label(Frame1, "Label16", tr("Link Text:"), 120, 2100, 1335, 195);
    Text4 = TextBox(Frame1, "Text4", tr(kTipName), 1620, 2010, 2535, 285);
    Label17 = Label(Frame1, "Label17", tr("Description:"), 120, 2400, 1335, 195);
    Text5 = TextBox(Frame1, "Text5", tr(kTipDescription), 1620, 2340, 2535, 285);
    cmdAdd = Button(Frame1, "cmdAdd", tr("Add"), tr("Add the site you have entered above"), 120, 2700, 735, 675);
    cmbDel = Button(Frame1, "cmbDel", tr("Delete"), tr("Delete the selected site"), 900, 2700, 675, 675);
    cmdEdit = Button(Frame1, "cmdEdit", tr("Edit"), tr("Edit the selected site"), 1620, 2700, 675, 675);
    Command4 = Button(Frame1, "Command4", tr("Import"), tr("Import websites from a file"), 2340, 2700, 675, 675);
    Command4->hide();
    List1 = new ListView(Frame1);
    List1->setObjectName(QStringLiteral("List1"));
    // The view gets a pointer to the window's own list1, the list that was also passed to the
    // engine, so there is no second copy to keep in step.
    List1->setItems(&list1);
    Place(List1, 120, 3420, 4035, 1755);
    Label(Frame1, "SkinLabel6", tr("Webpages Queued:"), 120, 5280, 2955, 195);
    List2 = new ListView(Frame1);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setListBoxStyle(true);
    List2->setItems(&list2);
    List2->setToolTip(tr("These webpages are queued about to be scanned for links to your Main Site"));
    Place(List2, 120, 5520, 4035, 1035);

    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    // Ends in cmbDel_Click, so the menu entry deletes the selected site under the same rules and
    // with the same messages as the Delete button.
    Popup1->addAction(tr("Delete Site"), this, &Form1::mnuPopup1Item_Click)
        ->setObjectName(QStringLiteral("mnuPopup1Item_0"));

    // Link Results
    Frame2 = new QGroupBox(tr("Link Results"), client);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Place(Frame2, 4380, 840, 4275, 6255);
    TabStrip1 = new QTabBar(Frame2);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    for (const char* tab : {"Links", "Web", "Pages", "Reports"})
        TabStrip1->addTab(tr(tab));
    TabStrip1->setToolTip(tr("Double Click to view link"));
    TabStrip1->setExpanding(false);
    Place(TabStrip1, 120, 300, 4095, 375);
    List3 = new ListView(Frame2);
    List3->setObjectName(QStringLiteral("List3"));
    List3->setItems(&list3);
    Place(List3, 180, 720, 3975, 3735);
    lblErr = Label(Frame2, "lblErr", tr("Errors/Warnings:"), 120, 4440, 3915, 255);
    lstErr = new ListView(Frame2);
    lstErr->setObjectName(QStringLiteral("lstErr"));
    lstErr->setItems(&listErr);
    Place(lstErr, 120, 4740, 3915, 1335);
    cmdViewDatabase = Button(Frame2, "cmdViewDatabase", tr("View Database"),
                             tr("Rezozu.mdb stores all the emails you have found"), 180, 5880, 4035, 855);
    Command2 = Button(Frame2, "Command2", tr("Export Emails"), tr("Export all the emails you have found"), 180, 6780,
                      4035, 855);
    Command3 = Button(Frame2, "Command3", tr("Delete All Emails"), tr("Delete all saved emails"), 180, 7680, 4035, 855);
    // Hidden, yet needed as objects, since the host returns them for the ScanButton values of the
    // same names.
    for (QPushButton* b : {cmdViewDatabase, Command2, Command3})
        b->hide();

    // Options
    Frame4 = new QGroupBox(tr("Options"), client);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Place(Frame4, 8700, 780, 2895, 3855);
    Label(Frame4, "Label6", tr("Go to the next site:"), 120, 240, 2175, 315);
    chkAuto2 = CheckBox(Frame4, "chkAuto2", QString(), 120, 420, 255, 315);
    Label(Frame4, "Label9", tr("When the expected number of links has been found"), 420, 480, 2415, 435)
        ->setToolTip(tr("Skipping to the next site as soon as the expected number of links are found will "
                        "increase the speed of your searches significantly"));
    chkAuto = CheckBox(Frame4, "chkAuto", QString(), 120, 840, 255, 315);
    Label(Frame4, "Label7", tr("When this many pages have been scanned:"), 420, 900, 2415, 555)->setToolTip(tr(kTipPages));
    cmbAdvance = new QComboBox(Frame4);
    cmbAdvance->setObjectName(QStringLiteral("cmbAdvance"));
    for (const char* entry : kPageLimitTexts)
        cmbAdvance->addItem(QString::fromLatin1(entry));
    Place(cmbAdvance, 420, 1320, 2355, 315);
    Label(Frame4, "Label18", tr("Redirected Links:"), 120, 1680, 2175, 315);
    chkRedirect = CheckBox(Frame4, "chkRedirect", QString(), 120, 1860, 255, 315);
    Label(Frame4, "Label19", tr("Attempt to find links that go through a redirect script, and treat them as valid."),
          360, 1920, 2415, 555)
        ->setToolTip(tr(kTipPages));
    Label(Frame4, "Label20", tr("Timeout:"), 60, 2580, 2175, 255);
    Label(Frame4, "Label21", tr("After          seconds"), 1020, 2580, 1755, 255)->setToolTip(tr(kTipPages));
    txtTimeout = TextBox(Frame4, "txtTimeout", QString(), 1560, 2520, 435, 285);
    txtTimeout->setText(QStringLiteral("60"));
    Label(Frame4, "Label5_4", tr("Audio:"), 120, 2820, 2355, 255);
    chkAudioEmail = CheckBox(Frame4, "chkAudioEmail", tr("On Link Found"), 180, 3060, 2235, 255);
    chkAudioNext = CheckBox(Frame4, "chkAudioNext", tr("On Next Website"), 180, 3300, 2235, 255);
    chkAudioFinished = CheckBox(Frame4, "chkAudioFinished", tr("On Finished"), 180, 3540, 2235, 255);
    // Goes through the frame's direct children and picks out the labels by type, which also
    // reaches those that have no member. Without wrapping, the long option texts would run out of
    // their rectangles.
    for (QObject* o : Frame4->children())
        if (auto* l = qobject_cast<QLabel*>(o))
            l->setWordWrap(true);
    // The values a first start has
    chkAuto->setChecked(true);
    chkAuto2->setChecked(true);
    chkAudioEmail->setChecked(true);
    chkAudioNext->setChecked(true);
    chkAudioFinished->setChecked(true);
    // Index 4 selects the entry "500". Setting the index from code does not emit activated(), so
    // the handler is called directly; otherwise lMaxPagesValue would stay 0 while the box shows
    // 500.
    cmbAdvance->setCurrentIndex(4);
    cmbAdvance_Click();

    // Statistics
    Frame3 = new QGroupBox(tr("Statistics"), client);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Place(Frame3, 8700, 4620, 2895, 1935);
    Label(Frame3, "Label4_0", tr("This Scan"), 120, 240, 2355, 315);
    Label(Frame3, "Label5_0", tr("Pages Scanned:"), 120, 480, 1455, 255);
    Label(Frame3, "Label5_1", tr("Pages Found:"), 120, 720, 1455, 255);
    Label(Frame3, "Label5_3", tr("Links Found:"), 120, 960, 1455, 255);
    Label(Frame3, "Label4_1", tr("Historically"), 120, 1200, 2355, 315);
    Label(Frame3, "Label5_5", tr("Pages Scanned:"), 120, 1440, 1455, 255);
    Label(Frame3, "Label5_6", tr("Links Found:"), 120, 1680, 1515, 195);
    // Matches the rows of the captions above: three for this scan, then two for the history. The
    // gap between 960 and 1440 leaves room for the "Historically" heading at 1200. StatsD fills
    // the labels in this order.
    const int statTops[5] = {480, 720, 960, 1440, 1680};
    // The temporary name lives until the end of this statement, which is enough because Label
    // turns it into the object name before returning.
    for (int i = 0; i < 5; ++i)
        lblStats[i] = Label(Frame3, QStringLiteral("lblStats_%1").arg(i).toLatin1().constData(), QString(), 1680,
                            statTops[i], 1035, 195);

    // Status bar with four panels; the progress bar sits in the fourth.
    for (int i = 0; i < 4; ++i) {
        // The array counts from 0, but object names and SetStatusText count panels from 1. The
        // equal stretch factor of 1 shares the free width among the four.
        statusPanel[i] = new QLabel(this);
        statusPanel[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        statusBar()->addWidget(statusPanel[i], 1);
    }
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);
    pb1->setMaximumWidth(Px(1455));
    // A permanent widget stays at the right end and is not covered by temporary status bar
    // messages.
    statusBar()->addPermanentWidget(pb1);

    // Wiring
    connect(cmdAdd, &QPushButton::clicked, this, &Form1::cmdAdd_Click);
    connect(cmbDel, &QPushButton::clicked, this, &Form1::cmbDel_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &Form1::cmdEdit_Click);
    // The scan buttons lead straight into the engine. Passing `this` as context ties each
    // connection to the life of the window.
    connect(Command1, &QPushButton::clicked, this, [this] { engine.Command1_Click(); });
    connect(cmdNextSearch, &QPushButton::clicked, this, [this] { engine.cmdNextSearch_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { engine.cmdStop_Click(); });
    connect(cmdDoSearch, &QPushButton::clicked, this, [this] { engine.cmdDoSearch_Click(); });
    connect(List1, &ListView::ColumnClick, this, &Form1::List1_ColumnClick);
    connect(List1, &ListView::MouseDown, this, &Form1::List1_MouseDown);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(txtDomain, &QLineEdit::textChanged, this, &Form1::txtDomain_Change);
    // activated() comes from a choice by the user and not from setCurrentIndex, so code that
    // changes the index must call the handler itself.
    connect(cmbAdvance, &QComboBox::activated, this, &Form1::cmbAdvance_Click);
    // Lets eventFilter see the focus and key events of the five entry fields. txtDomain and
    // txtTimeout are not watched, so their focus does not change the status text.
    for (QLineEdit* field : {Text1, Text2, Text3, Text4, Text5})
        field->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Site list

void Form1::cmdAdd_Click()
{
    SiteFields fields{Text1->text(), Text2->text(), Text3->text(), Text4->text(), Text5->text()};
    const AddOutcome outcome = AddSite(list1, fields);
    // AddSite can change the address in `fields`, so the field takes it back. It stays visible
    // only when the website was missing; after an added site the loop below empties it.
    Text1->setText(fields.website);
    if (outcome == AddOutcome::NoWebsite) {
        MsgBox(this, tr("Please enter the Website URL first."));
    } else {
        // Reached for each outcome other than NoWebsite. The new row can be the second one, which
        // is what allows Next during a scan.
        bSaved = false;
        UpdateNextButton();
        for (QLineEdit* field : {Text1, Text2, Text3, Text4, Text5})
            field->clear();
    }
    Text1->setFocus();
}

// DeleteSite decides and this handler reports. It is told whether a scan runs and which site is
// current, so that the site being scanned is refused while others can still go. The Next button is
// refreshed after each outcome, as the list may have shrunk.
void Form1::cmbDel_Click()
{
    switch (DeleteSite(list1, engine.bScanning, engine.iCurrentSite)) {
    case DeleteOutcome::NothingSelected:
        MsgBox(this, tr("You must select a site to delete."));
        break;
    case DeleteOutcome::CurrentSite:
        MsgBox(this, tr("You cannot delete the current site while the search is running."));
        break;
    case DeleteOutcome::Deleted:
        bSaved = false;
        break;
    }
    UpdateNextButton();
}

// Next makes sense only with a scan running and another site to go to. With one site left, or no
// scan, it is disabled. Call this after each change to the number of sites.
void Form1::UpdateNextButton()
{
    cmdNextSearch->setEnabled(list1.count() > 1 && engine.bScanning);
}

void Form1::cmdEdit_Click()
{
    // Stored before the check, so iEditIndex also changes when nothing is selected; a value of 0
    // or less ends the handler.
    iEditIndex = list1.selectedIndex();
    if (iEditIndex <= 0)
        return;
    // One edit window at most: an open one is loaded with the newly selected site instead of
    // opening a second.
    if (form2) {
        form2->Reload(iEditIndex);
    } else {
        form2 = new Form2(list1, iEditIndex, this);
        // Closing the edit window deletes it. The QPointer then turns null by itself, and the next
        // click on Edit takes this branch again.
        form2->setAttribute(Qt::WA_DeleteOnClose);
    }
    form2->show();
    form2->raise();
    form2->activateWindow();
}

void Form1::List1_ColumnClick(int column)
{
    // The sort works on list1 itself, which the engine uses too, so the order must not change
    // under a running scan.
    if (engine.bScanning) {
        MsgBox(this, tr("You cannot sort this column while a search is running."));
        return;
    }
    EnhListView_SortColumns(list1, column);
}

void Form1::List1_MouseDown(int button, int, int x, int y)
{
    // Button 2 opens the menu. The position is relative to the viewport and has to be mapped to
    // the screen. popup() returns at once; the chosen action arrives later as a signal.
    if (button == 2)
        Popup1->popup(List1->viewport()->mapToGlobal(QPoint(x, y)));
}

void Form1::Text2_Change()
{
    // Runs on each change of the text, also when cmdAdd_Click or the correction below sets it. The
    // text CheckLinksExpected offers must itself pass the check, or the message would come up
    // again from the nested call.
    const NumberCheck check = CheckLinksExpected(Text2->text());
    if (check.ok)
        return;
    MsgBox(this, tr("You may only enter numbers in this field."));
    Text2->setText(check.text);
}

// Also runs when the engine changes the field through SetTxtDomainText, because setText emits
// textChanged as typing does.
void Form1::txtDomain_Change() { bSaved = false; }

void Form1::cmbAdvance_Click()
{
    const int index = cmbAdvance->currentIndex();
    // The index is -1 when nothing is selected; then, as for an index past the table, the previous
    // limit stays. Index 0 gives 1 page, index 12 gives 500000.
    if (index >= 0 && index < int(std::size(kPageLimits)))
        lMaxPagesValue = kPageLimits[index];
}

// Handles two things for the entry fields: on focus their tip goes to status panel 1, and Enter in
// Text1 or Text2 adds the site. Focus events are passed on afterwards, since the field still needs
// them to show its cursor.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        SetStatusText(1, field->toolTip());
    } else if ((watched == Text1 || watched == Text2) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cmdAdd_Click();
            // Empties the address also when cmdAdd_Click found no website and left the text in
            // place.
            Text1->clear();
            // Marks the key as handled, so the line edit does not see it.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// A running scan is stopped as if Stop had been clicked, then the flag is cleared whatever the
// engine did with it. The close is accepted in each case.
void Form1::closeEvent(QCloseEvent* event)
{
    if (engine.bScanning)
        engine.cmdStop_Click();
    engine.bScanning = false;
    event->accept();
}

// ---------------------------------------------------------------------------
// Statistics

void Form1::StatsD()
{
    // The order must match the rows of lblStats: indexes 0 to 2 are this scan, 3 and 4 the
    // history.
    const qint32 values[5] = {stats.lStatPagesScanned, stats.lStatPagesFound, stats.lStatLinksFound,
                              stats.lHistPagesScanned, stats.lHistLinksFound};
    for (int i = 0; i < 5; ++i)
        lblStats[i]->setText(QString::number(values[i]));
}

// ---------------------------------------------------------------------------
// What the scan reads and writes

void Form1::SetStatusText(int panel, const QString& text)
{
    // Panels count from 1, so panel 1 is statusPanel[0]. A number outside 1 to 4 is ignored
    // instead of reaching past the array.
    if (panel >= 1 && panel <= 4)
        statusPanel[panel - 1]->setText(text);
}

// Adapter between the engine and the window: the engine knows only the ScanHost interface, and
// each call here is passed to a control or member of the form. Nothing is cached, so an option
// changed during a scan counts from the next time the engine asks. The form owns this object and
// must outlive it.
class Form1ScanHost : public ScanHost {
public:
    explicit Form1ScanHost(Form1& form) : f(form) {}
    // Check boxes are reported as 1 or 0, not as bool, as the interface asks for int.
    int chkAuto() const override { return f.chkAuto->isChecked() ? 1 : 0; }
    int chkAuto2() const override { return f.chkAuto2->isChecked() ? 1 : 0; }
    int chkRedirect() const override { return f.chkRedirect->isChecked() ? 1 : 0; }
    int chkAudioEmail() const override { return f.chkAudioEmail->isChecked() ? 1 : 0; }
    int chkAudioNext() const override { return f.chkAudioNext->isChecked() ? 1 : 0; }
    int chkAudioFinished() const override { return f.chkAudioFinished->isChecked() ? 1 : 0; }
    qint32 lMaxPages() const override { return f.lMaxPagesValue; }
    // Handed over as typed; nothing here checks that it is a number.
    QString txtTimeoutText() const override { return f.txtTimeout->text(); }
    QString txtDomainText() const override { return f.txtDomain->text(); }
    void SetTxtDomainText(const QString& text) override { f.txtDomain->setText(text); }
    void SetStatusText(int panel, const QString& text) override { f.SetStatusText(panel, text); }
    void SetProgress(int value) override { f.pb1->setValue(value); }
    // Uses the bar's own maximum, 100 as set in BuildControls, so the engine need not know the
    // range.
    void SetProgressFull() override { f.pb1->setValue(f.pb1->maximum()); }
    void SetButtonEnabled(ScanButton button, bool enabled) override
    {
        // An unmapped button comes back as null and the request is dropped.
        if (QPushButton* b = Button(button))
            b->setEnabled(enabled);
    }
    void ShowMessage(const QString& text) override { MsgBox(&f, text); }
    // Two targets only: each field other than txtDomain leads to Text1.
    void FocusField(ScanField field) override { (field == ScanField::txtDomain ? f.txtDomain : f.Text1)->setFocus(); }
    void PlaySoundFile(const QString& path) override { PlaySound(path); }
    void CreateReport() override {}
    void ClearSaved() override { f.bSaved = false; }

private:
    // Ties the engine's button names to the widgets. A new ScanButton value needs a case here, or
    // enabling it has no effect.
    QPushButton* Button(ScanButton button) const
    {
        switch (button) {
        case ScanButton::Command1: return f.Command1;
        case ScanButton::cmdStop: return f.cmdStop;
        case ScanButton::cmdNextSearch: return f.cmdNextSearch;
        case ScanButton::cmdNew: return f.cmdNew;
        case ScanButton::cmdOpen: return f.cmdOpen;
        case ScanButton::cmdSave: return f.cmdSave;
        case ScanButton::cmdResume: return f.cmdResume;
        case ScanButton::cmdViewDatabase: return f.cmdViewDatabase;
        case ScanButton::Command2: return f.Command2;
        case ScanButton::Command3: return f.Command3;
        }
        return nullptr;
    }
    Form1& f;
};

// The caller takes ownership; the constructor puts the pointer into the scanHost unique_ptr.
static ScanHost* MakeScanHost(Form1& f) { return new Form1ScanHost(f); }
