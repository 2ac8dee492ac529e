#include "windows/form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QShowEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QTimer>

#include "windows/form4.h"
#include "windows/form3.h"
#include "windows/frm_export.h"
#include "maildb/mod_database.h"
#include "projects/html_report.h"
#include "projects/page_builder.h"
#include "projects/project_file.h"
#include "projects/result_actions.h"
#include "controls/file_dialog.h"
#include "windows/form2.h"
#include "windows/frm_splash.h"
#include "windows/form8.h"
#include "windows/frm_about.h"
#include "windows/frm_website.h"
#include "controls/settings_prompt.h"
#include "controls/shown_text.h"
#include "base/settings_store.h"
#include "controls/list_view.h"
#include "controls/msg_box.h"
#include "controls/play_sound.h"
#include "base/branding.h"
#include "base/services.h"
#include "base/site_list.h"
#include "controls/skin.h"
#include "base/text_utils.h"
#include "controls/web_browser.h"
#include "controls/control_table.h"
#include "controls/twips.h"

namespace {

const char* const kTipPages =
    "If the specified number of pages have been scaned the search will automatically skip to the next site.";

const char* const kDefaultHTML1 = "Paste all the HTML that you want to come before the links on your page here.  "
                                  "This will be the first part of your generated webpage.";
const char* const kDefaultHTML2 =
    "Your link HTML will be generated here.  This will be the second part of your generated webpage.";
const char* const kDefaultHTML3 = "Paste all the HTML that you want to come after the links on your page here.  "
                                  "This will be the third part of your generated webpage.";

// A stored number, or the key's default when the stored text is no number in range.
int StoredInt(const QString& key, int fallback, int low, int high)
{
    const std::optional<int> v = ToInt16(GetUserSetting(key, QString::number(fallback)));
    return v && *v >= low && *v <= high ? *v : fallback;
}

qint32 StoredCounter(const QString& key)
{
    return ToInt32(GetUserSetting(key, QStringLiteral("0"))).value_or(0);
}

// Page limits of the "When this many pages have been scanned:" list, by index.
const qint32 kPageLimits[] = {1, 10, 50, 100, 500, 1000, 5000, 10000, 20000, 50000, 100000, 200000, 500000};

using namespace ControlTable;

#include "form1_controls.inc"

// Panels of the status bar as a status bar draws them: sunken, the text inset.
void MakeStatusPanel(QLabel* panel)
{
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setIndent(3);
}

// The part of the outer height that lies outside the window's own area on the
// design's platform: title bar and menu bar of 19 pixels each and the top and
// bottom edges of the frame. Counting it the same with or without a window
// manager, before and after the window is mapped, keeps the layout the same.
constexpr double kNonClientHeight = 660;
// The design's status bar.
constexpr int kStatusBarHeight = 375;

} // namespace

class Form1ScanHost;
static ScanHost* MakeScanHost(Form1& f);

Form1::Form1(QWidget* parent)
    : QMainWindow(parent), scanHost(MakeScanHost(*this)),
      engine(*scanHost, list1, list2, list3, listErr, stats)
{
    setObjectName(QStringLiteral("Form1"));
    setFont(DesignFont(8.25, false));
    BuildControls();
    BuildMenus();
    // Design client area: 15840 x 11655 twips, the status bar included; the menu
    // bar is above it.
    resize(Px(this, 15840), Px(this, 11655) + menuBar()->sizeHint().height());
    Wire();
    WireMailControls();
}

Form1::~Form1()
{
    engine.Halt();
    SavePageBuilderTexts();
    FlushUserSettings();
    if (form2)
        delete form2;
}

template <typename T>
T* Form1::Get(const char* name) const
{
    return TableControl<T>(controls, name);
}

void Form1::SetLeft(QWidget* w, double twips) const { w->move(Px(this, twips), w->y()); }
void Form1::SetTop(QWidget* w, double twips) const { w->move(w->x(), Px(this, twips)); }
void Form1::SetWidth(QWidget* w, double twips) const { w->resize(Px(this, twips), w->height()); }
void Form1::SetHeight(QWidget* w, double twips) const { w->resize(w->width(), Px(this, twips)); }

void Form1::BuildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // Below this the layout's frames would overlap their fields.
    setMinimumSize(Px(this, 12900), Px(this, 9000));

    ControlTableHooks hooks;
    hooks.adjust = [](const ControlSpec& spec, QWidget* w) {
        if (spec.kind == Frame) {
            auto* g = static_cast<QGroupBox*>(w);
            // Only the four frames of the window have the large bold caption.
            g->setFont(*spec.parent ? DesignFont(8.25, false) : DesignFont(9.75, true));
            return;
        }
        // Set on every control, so a frame's bold caption font is not inherited.
        w->setFont(DesignFont(8.25, false, spec.flags & SansSerif));
        if (spec.kind == Label && QString::fromUtf8(spec.caption).contains(QLatin1String("  ")))
            w->setFont(GapFont(w->font()));
    };
    controls = MakeControls(kControls, client, hooks);

    cmdNew = Get<QPushButton>("cmdNew");
    cmdOpen = Get<QPushButton>("cmdOpen");
    cmdSave = Get<QPushButton>("cmdSave");
    Command1 = Get<QPushButton>("Command1");
    cmdNextSearch = Get<QPushButton>("cmdNextSearch");
    cmdStop = Get<QPushButton>("cmdStop");
    Command7 = Get<QPushButton>("Command7");
    cmdWebsite = Get<QPushButton>("cmdWebsite");
    Frame1 = Get<QGroupBox>("Frame1");
    Frame2 = Get<QGroupBox>("Frame2");
    Frame3 = Get<QGroupBox>("Frame3");
    Frame4 = Get<QGroupBox>("Frame4");
    Frame5 = Get<QGroupBox>("Frame5");
    txtDomain = Get<QLineEdit>("txtDomain");
    Text1 = Get<QLineEdit>("Text1");
    Text2 = Get<QLineEdit>("Text2");
    Text3 = Get<QLineEdit>("Text3");
    Text4 = Get<QLineEdit>("Text4");
    Text5 = Get<QLineEdit>("Text5");
    Label2 = Get<QLabel>("Label2");
    Label3 = Get<QLabel>("Label3");
    Label15 = Get<QLabel>("Label15");
    Label16 = Get<QLabel>("Label16");
    Label17 = Get<QLabel>("Label17");
    lblErr = Get<QLabel>("lblErr");
    Label14 = Get<QLabel>("Label14");
    SkinLabel6 = Get<QLabel>("SkinLabel6");
    cmdAdd = Get<QPushButton>("cmdAdd");
    cmbDel = Get<QPushButton>("cmbDel");
    cmdEdit = Get<QPushButton>("cmdEdit");
    Command4 = Get<QPushButton>("Command4");
    cmdDoSearch = Get<QPushButton>("cmdDoSearch");
    cmdResume = Get<QPushButton>("cmdResume");
    cmdViewDatabase = Get<QPushButton>("cmdViewDatabase");
    Command2 = Get<QPushButton>("Command2");
    Command3 = Get<QPushButton>("Command3");
    Command5 = Get<QPushButton>("Command5");
    Command6 = Get<QPushButton>("Command6");
    Command8 = Get<QPushButton>("Command8");
    List1 = Get<ListView>("List1");
    List2 = Get<ListView>("List2");
    List3 = Get<ListView>("List3");
    lstErr = Get<ListView>("lstErr");
    TabStrip1 = Get<QTabBar>("TabStrip1");
    txtURL = Get<QLineEdit>("txtURL");
    cmdGo = Get<QPushButton>("cmdGo");
    cmdBack = Get<QPushButton>("cmdBack");
    cmdForward = Get<QPushButton>("cmdForward");
    cmdWebStop = Get<QPushButton>("cmdWebStop");
    cmdRefresh = Get<QPushButton>("cmdRefresh");
    WebBrowser1 = Get<WebBrowser>("WebBrowser1");
    WebBrowser2 = Get<WebBrowser>("WebBrowser2");
    txtHTML1 = Get<QPlainTextEdit>("txtHTML1");
    txtHTML2 = Get<QPlainTextEdit>("txtHTML2");
    txtHTML3 = Get<QPlainTextEdit>("txtHTML3");
    chkAuto = Get<QCheckBox>("chkAuto");
    chkAuto2 = Get<QCheckBox>("chkAuto2");
    chkRedirect = Get<QCheckBox>("chkRedirect");
    chkAudioEmail = Get<QCheckBox>("chkAudioEmail");
    chkAudioNext = Get<QCheckBox>("chkAudioNext");
    chkAudioFinished = Get<QCheckBox>("chkAudioFinished");
    chkNewWin = Get<QCheckBox>("chkNewWin");
    chkBullet = Get<QCheckBox>("chkBullet");
    cmbAdvance = Get<QComboBox>("cmbAdvance");
    cmbLastSearch = Get<QComboBox>("cmbLastSearch");
    Combo1 = Get<QComboBox>("Combo1");
    Combo2 = Get<QComboBox>("Combo2");
    txtTimeout = Get<QLineEdit>("txtTimeout");
    txtSearch = Get<QLineEdit>("txtSearch");
    for (int i = 0; i < 5; ++i)
        lblStats[i] = Get<QLabel>(QStringLiteral("lblStats_%1").arg(i).toLatin1().constData());

    SkinLabel1 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"), Get<SkinLabel>("SkinLabel1_0"));
    SkinLabel2 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel2"), Get<SkinLabel>("SkinLabel2_0"));
    SkinLabel3 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel3"), Get<SkinLabel>("SkinLabel3_0"));
    SkinLabel4 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel4"), Get<SkinLabel>("SkinLabel4_0"));
    SkinLabel5 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel5"), Get<SkinLabel>("SkinLabel5_0"));

    List1->setItems(&list1);
    List2->setItems(&list2);
    List3->setItems(&list3);
    lstErr->setItems(&listErr);
    const QIcon missing = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon link = style()->standardIcon(QStyle::SP_DialogApplyButton);
    List3->setSmallIcons({missing, link});

    // One panel in the design; the start-up adds three more. The layout places
    // them side by side at the widths it gives, so they are not in the status
    // bar's own row (which would add spacing and a size grip).
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setFixedHeight(Px(this, kStatusBarHeight));
    statusPanel[0] = new QLabel(statusBar());
    statusPanel[0]->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    MakeStatusPanel(statusPanel[0]);
    for (int i = 1; i < 4; ++i)
        statusPanel[i] = nullptr;
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);
    pb1->setAlignment(Qt::AlignCenter);
    PlaceTwips(pb1, 60, 7320, 1455, 300);

    timStats = new QTimer(this);
    timStats->setObjectName(QStringLiteral("timStats"));
    timStats->setInterval(10000);
    connect(timStats, &QTimer::timeout, this, &Form1::StatsD);

    displayTimer = new QTimer(this);
    displayTimer->setInterval(kDisplayIntervalMs);
    connect(displayTimer, &QTimer::timeout, this, &Form1::ShowScanDisplay);
    pageBuilderTimer = new QTimer(this);
    pageBuilderTimer->setSingleShot(true);
    pageBuilderTimer->setInterval(500);
    connect(pageBuilderTimer, &QTimer::timeout, this, &Form1::SavePageBuilderTexts);
}

void Form1::BuildMenus()
{
    auto addItems = [](QMenu* menu, QList<QAction*>& items, const char* name,
                       std::initializer_list<const char*> captions) {
        int i = 0;
        for (const char* caption : captions) {
            QAction* a = menu->addAction(QString::fromUtf8(caption));
            a->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i++));
            items.append(a);
        }
    };
    mnuFile = menuBar()->addMenu(tr("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    addItems(mnuFile, mnuFileItem, "mnuFileItem", {"New Project", "Open Project", "Save Project", "Exit"});
    mnuView = menuBar()->addMenu(tr("View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    addItems(mnuView, mnuViewItem, "mnuViewItem", {"Detailed Website Entry Form", "Simple Website Entry Form"});
    mnuHelp = menuBar()->addMenu(tr("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    addItems(mnuHelp, mnuHelpItem, "mnuHelpItem", {"View Help File"});
    mnuAbout = menuBar()->addMenu(tr("About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    addItems(mnuAbout, mnuAboutItem, "mnuAboutItem", {"About this software"});

    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    QList<QAction*> popup1Items;
    addItems(Popup1, popup1Items, "mnuPopup1Item", {"Delete Site"});
    connect(popup1Items[0], &QAction::triggered, this, &Form1::mnuPopup1Item_Click);
    Popup2 = new QMenu(this);
    Popup2->setObjectName(QStringLiteral("Popup2"));
    addItems(Popup2, mnuPopup2Item, "mnuPopup2Item",
             {"Browse Link", "Copy Site Field", "Copy URL Field", "Mark as Found", "Mark as None Found"});

    for (int i = 0; i < mnuViewItem.size(); ++i)
        connect(mnuViewItem[i], &QAction::triggered, this, [this, i] { mnuViewItem_Click(i); });
}

void Form1::Wire()
{
    connect(cmdAdd, &QPushButton::clicked, this, &Form1::cmdAdd_Click);
    connect(cmbDel, &QPushButton::clicked, this, &Form1::cmbDel_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &Form1::cmdEdit_Click);
    connect(Command1, &QPushButton::clicked, this, [this] {
        if (!bOpeningProject) // a click that was on its way when Open began
            engine.Command1_Click();
    });
    connect(cmdNextSearch, &QPushButton::clicked, this, [this] { engine.cmdNextSearch_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { engine.cmdStop_Click(); });
    connect(cmdDoSearch, &QPushButton::clicked, this, [this] { engine.cmdDoSearch_Click(); });
    connect(List1, &ListView::ColumnClick, this, &Form1::List1_ColumnClick);
    connect(List1, &ListView::MouseDown, this, &Form1::List1_MouseDown);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(txtDomain, &QLineEdit::textChanged, this, &Form1::txtDomain_Change);
    connect(cmbAdvance, &QComboBox::currentIndexChanged, this, &Form1::cmbAdvance_Click);
    connect(TabStrip1, &QTabBar::currentChanged, this, &Form1::TabStrip1_Click);
    connect(&stats, &ScanStatistics::changed, this, [this] {
        if (DeferDisplay())
            statsWaiting = true;
        else
            StatsD();
    });
    stats.saveSetting = [](const QString& key, const QString& value) { SaveUserSetting(key, value); };
    InstallPermissionDeniedPrompt(this);
    // However the program ends, what waits is written.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        SavePageBuilderTexts();
        FlushUserSettings();
    });
    for (QCheckBox* box : {chkAudioEmail, chkAudioFinished, chkAudioNext, chkAuto, chkAuto2, chkBullet, chkNewWin,
                           chkRedirect})
        connect(box, &QCheckBox::toggled, this, [this, box] { SaveCheckBox(box); });
    connect(txtTimeout, &QLineEdit::textChanged, this, &Form1::txtTimeout_Change);
    for (QPlainTextEdit* box : {txtHTML1, txtHTML2, txtHTML3})
        connect(box, &QPlainTextEdit::textChanged, this, [this, box] {
            if (!pageBuilderChanged.contains(box))
                pageBuilderChanged.append(box);
            if (!pageBuilderTimer->isActive())
                pageBuilderTimer->start();
            bSaved = false; // the texts are part of the project
        });
    connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
    connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
    connect(cmdWebsite, &QPushButton::clicked, this, [] { frmWebsite::Open(); });
    connect(mnuHelpItem[0], &QAction::triggered, this, [this] { ShowHelpWindow(this); });
    connect(mnuAboutItem[0], &QAction::triggered, this, [] { ShowAboutBox(); });
    SetBrowserWindowOpener([]() -> WebBrowser* {
        frmWebsite* window = frmWebsite::Open();
        return window ? window->WebBrowser1 : nullptr;
    });
    connect(cmdNew, &QPushButton::clicked, this, &Form1::cmdNew_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &Form1::cmdOpen_Click);
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    for (int i = 0; i < mnuFileItem.size(); ++i)
        connect(mnuFileItem[i], &QAction::triggered, this, [this, i] { mnuFileItem_Click(i); });
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
    connect(List3, &ListView::ColumnClick, this, &Form1::List3_ColumnClick);
    connect(lstErr, &ListView::ColumnClick, this, &Form1::lstErr_ColumnClick);
    connect(List3, &ListView::DblClick, this, &Form1::List3_DblClick);
    connect(List3, &ListView::MouseDown, this, &Form1::List3_MouseDown);
    for (int i = 0; i < mnuPopup2Item.size(); ++i)
        connect(mnuPopup2Item[i], &QAction::triggered, this, [this, i] { mnuPopup2Item_Click(i); });
    lstErr->setLabelEdit(true);
    connect(lstErr, &ListView::BeforeLabelEdit, this, [this](int&) { lstErr_BeforeLabelEdit(); });
    connect(lstErr, &ListView::DblClick, this, &Form1::lstErr_DblClick);

    // Web tab
    connect(cmdGo, &QPushButton::clicked, this, &Form1::cmdGo_Click);
    connect(cmdBack, &QPushButton::clicked, this, [this] { WebBrowser1->GoBack(); });
    connect(cmdForward, &QPushButton::clicked, this, [this] { WebBrowser1->GoForward(); });
    connect(cmdWebStop, &QPushButton::clicked, this, [this] { WebBrowser1->Stop(); });
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { WebBrowser1->Refresh(); });
    connect(WebBrowser1, &WebBrowser::DownloadComplete, this, [this] { txtURL->setText(WebBrowser1->LocationURL()); });
    connect(WebBrowser1, &WebBrowser::StatusTextChange, this, [this](const QString& t) { SetStatusText(1, t); });

    for (QLineEdit* field : {Text1, Text2, Text3, Text4, Text5, txtDomain, txtURL})
        field->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Start-up, layout, views, tabs

void Form1::Form_Load()
{
    bSaved = true;
    bLoadingProject = false;
    bSimpleView = GetUserSetting(QStringLiteral("SimpleView"), QStringLiteral("False")) == QLatin1String("True");
    bResizedOnce = false;
    SetSimpleView(bSimpleView);
    LoadSettings();
    bSaved = true; // the settings load filled the Page Builder boxes: no edit of a project
    StatsD();
    setWindowTitle(strProductName + QStringLiteral(" by ") + strCompanyName);
    cmdWebsite->setText(QStringLiteral("Visit ") + strWebsite);
    engine.Halt();
    for (int i = 1; i < 4; ++i) {
        statusPanel[i] = new QLabel(statusBar());
        statusPanel[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        MakeStatusPanel(statusPanel[i]);
        statusPanel[i]->show();
    }
    if (bUseSkin) {
        // A skin that fails leaves the window as it is.
        CopyLabelsToSkin(this, {SkinLabel1.get(), SkinLabel2.get(), SkinLabel3.get(), SkinLabel4.get(),
                                SkinLabel5.get()},
                         SkinLabelTarget::SameContainer);
        ApplySkinToForm(this);
        // Labels draw beneath the other controls of their frame, as the design
        // expects (the unused "Pre-Link HTML" lies under the result list).
        for (QLabel* label : findChildren<QLabel*>())
            if (label->parentWidget() != statusBar() && !label->inherits("QStatusBar"))
                label->lower();
        // It would show as a stray letter beside the result list and print over
        // the Page Builder's caption.
        DrawOnlyUncovered(Get<QLabel>("Label10"));
    }
    ShowHelpWindowAtStartup(this); // unless the user turned "Show at Startup" off
    engine.ResetCounters();
    WebBrowser1->Navigate(strWebsite);
    WebBrowser2->Navigate(QStringLiteral("about:blank"));
    QCoreApplication::processEvents();
    ResizeControls();
}

void Form1::LoadSettings()
{
    bSized = false;
    stats.ResetScan();
    Combo1->setCurrentIndex(StoredInt(QStringLiteral("Combo1"), -1, -1, Combo1->count() - 1));
    txtTimeout->setText(GetUserSetting(QStringLiteral("txtTimeout"), QStringLiteral("60")));
    chkRedirect->setChecked(StoredInt(QStringLiteral("chkRedirect"), 0, 0, 1) == 1);
    Combo2->setCurrentIndex(StoredInt(QStringLiteral("Combo2"), -1, -1, Combo2->count() - 1));
    const std::pair<QCheckBox*, int> boxes[] = {{chkAuto, 1},      {chkAuto2, 1},         {chkAudioEmail, 1},
                                                {chkAudioNext, 1}, {chkAudioFinished, 1}, {chkNewWin, 1},
                                                {chkBullet, 0}};
    for (const auto& [box, fallback] : boxes)
        box->setChecked(StoredInt(box->objectName(), fallback, 0, 1) == 1);
    txtHTML1->setPlainText(GetUserSetting(QStringLiteral("txtHTML1"), QString::fromLatin1(kDefaultHTML1)));
    txtHTML2->setPlainText(GetUserSetting(QStringLiteral("txtHTML2"), QString::fromLatin1(kDefaultHTML2)));
    txtHTML3->setPlainText(GetUserSetting(QStringLiteral("txtHTML3"), QString::fromLatin1(kDefaultHTML3)));
    cmbAdvance->setCurrentIndex(StoredInt(QStringLiteral("cmbAdvance"), 4, 0, int(std::size(kPageLimits)) - 1));
    const int chosen = cmbAdvance->currentIndex();
    if (chosen >= 0 && chosen < int(std::size(kPageLimits)))
        lMaxPagesValue = kPageLimits[chosen];
    {
        // Choosing an index is no edit of the list's text: nothing is saved for it.
        const QSignalBlocker quiet(cmbLastSearch);
        cmbLastSearch->setCurrentIndex(StoredInt(QStringLiteral("cmbLastSearch"), 0, 0, cmbLastSearch->count() - 1));
    }
    stats.lHistLinksFound = StoredCounter(QStringLiteral("lHistEmailFound"));
    stats.lHistPagesScanned = StoredCounter(QStringLiteral("lHistWebScanned"));
    AddScanListColumns(list1, list3, listErr);
}

void Form1::SaveCheckBox(QCheckBox* box)
{
    SaveUserSetting(box->objectName(), box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Form1::txtTimeout_Change()
{
    const QString text = txtTimeout->text();
    if (text.isEmpty())
        return;
    if (ToInt16(text))
        SaveUserSetting(QStringLiteral("txtTimeout"), text);
    else
        txtTimeout->setText(QStringLiteral("60")); // runs the check again, which saves it
}

void Form1::CreateReport()
{
    const QString path = ReportPath();
    // A long report is written a piece at a time with the window's events between: a
    // report begun meanwhile (a scan started and stopped) supersedes it, and once the
    // window is closing it is finished without further turns.
    const quint64 mine = ++reportSerial;
    const QPointer<Form1> self(this);
    const AutomationYield yield = [self, mine] {
        if (!self || self->reportSerial != mine)
            return false;
        if (!self->bClosing)
            QCoreApplication::processEvents();
        return self && self->reportSerial == mine;
    };
    const ReportWriteResult written =
        WriteReportFrom(path, TakeReportSource(txtDomain->text(), list1, list3, listErr, stats), yield);
    if (written.stopped)
        return;
    // A report that could not be written leaves the old one, which is not shown as new;
    // the user learns why instead of finding the old report.
    if (written.ok)
        WebBrowser2->NavigateFile(path);
    else
        MsgBox(this, ReportWriteFailedMessage(path, written.error));
}

void Form1::Command8_Click()
{
    FileDialogRequest request;
    request.save = true;
    request.filter = tr("HTML Files (*.htm, *.html) (*.htm *.html)");
    cd1FileName.clear();
    request.fileName = cd1FileName;
    const QString chosen = ShowFileDialog(this, request);
    cd1FileName = chosen;
    SaveReportAs(
        chosen, ReportPath(),
        [this](const QString& question) { return MsgBox(this, question, MsgOkCancel) == MsgResultOk; },
        [this](const QString& message) { MsgBox(this, message); });
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The help window opened by the start-up belongs above this window, also where
    // no window manager keeps it on top: raised once this window is mapped.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [] {
            if (Form8* help = HelpWindow(); help && help->isVisible())
                help->raise();
        });
}

void Form1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (bResizedOnce)
        ResizeControls();
}

void Form1::ResizeControls()
{
    bResizedOnce = true;
    // A window forced below its minimum size (no window manager to hold it) keeps
    // the minimum's layout and clips, rather than piling the frames onto each other.
    // The outer width is the window's own: the status-bar panels, which add up to
    // it, then fill the status bar exactly.
    const double W = Tw(this, std::max(width(), minimumWidth()));
    const double H = Tw(this, std::max(height(), minimumHeight()) - menuBar()->sizeHint().height()) + kNonClientHeight;
    auto L = [this](QWidget* w) { return Tw(this, w->x()); };
    auto T = [this](QWidget* w) { return Tw(this, w->y()); };
    auto Wd = [this](QWidget* w) { return Tw(this, w->width()); };
    auto Ht = [this](QWidget* w) { return Tw(this, w->height()); };
    const double statusBarHeight = kStatusBarHeight;

    SetHeight(Frame3, std::abs(H - statusBarHeight - 4620 - 800));
    SetHeight(Frame2, Ht(Frame3) + 3855);
    SetHeight(Frame1, Ht(Frame3) + 3855);
    SetLeft(Frame3, std::abs(W - 2895 - 175));
    SetLeft(Frame4, L(Frame3));
    SetWidth(Frame2, std::abs(L(Frame3) / 2 - 80 + 1200));
    SetWidth(Frame1, std::abs(Wd(Frame2) - 2400));
    SetLeft(Frame2, std::abs(L(Frame3) - Wd(Frame2) - 50));
    SetWidth(List1, std::abs(Wd(Frame1) - 2 * 120));
    SetWidth(List2, Wd(List1));
    SetWidth(List3, std::abs(Wd(Frame2) - 2 * 180));
    for (QWidget* w : {static_cast<QWidget*>(cmdViewDatabase), static_cast<QWidget*>(Command2),
                       static_cast<QWidget*>(Command3)})
        SetWidth(w, Wd(List1));
    SetWidth(cmdWebsite, std::abs(W - 7260 - 200));
    SetHeight(List1, std::abs(Ht(Frame1) - T(List1) - 1000 - 100 - 195));
    SetTop(SkinLabel6, std::abs(Ht(List1) + T(List1) + 100));
    SetTop(List2, std::abs(195 + T(SkinLabel6)));
    SetHeight(List2, 1000);
    // Its bottom lies on the frame's bottom: rounding to pixels must not push its
    // lower edge out of the frame.
    List2->resize(List2->width(), std::min(List2->height(), Frame1->height() - List2->y()));
    SetHeight(List3, std::abs(Ht(Frame1) - 720 - 400 - 1335));
    SetTop(lstErr, std::abs(720 + Ht(List3) + 275));
    SetWidth(lstErr, std::abs(Wd(List3)));
    SetTop(lblErr, std::abs(T(lstErr) - 255 + 50));
    SetWidth(txtDomain, Wd(List1));
    SetWidth(Text1, std::abs(Wd(txtDomain) - (1620 - 120)));
    SetWidth(Text2, std::abs(Wd(Text1) - (1620 - 1620)));
    for (QWidget* w : {Text3, Text4, Text5})
        SetWidth(w, std::abs(Wd(Text2)));
    SetWidth(TabStrip1, std::abs(Wd(List3) + 100));
    // The tab strip's height covers the tab area; only its row of tabs is a widget here.
    SetWidth(WebBrowser1, std::abs(Wd(List3)));
    const double tabHeight = std::abs(1335 + Ht(List3) + 725);
    SetHeight(WebBrowser1, std::abs(tabHeight - 1900));
    SetLeft(Frame5, L(WebBrowser1));
    SetTop(Frame5, T(WebBrowser1) - 900);
    SetWidth(Frame5, Wd(WebBrowser1));
    SetHeight(Frame5, Ht(WebBrowser1) + 1100);
    SetWidth(txtHTML1, std::abs(Wd(Frame5) - 200));
    SetWidth(txtHTML2, Wd(txtHTML1));
    SetWidth(txtHTML3, Wd(txtHTML1));
    SetHeight(txtHTML2, std::abs(Ht(Frame5) - 1155 - 1155 - 2160 - 1000));
    SetTop(Label14, std::abs(3600 + Ht(txtHTML2) + 100));
    SetTop(txtHTML3, std::abs(T(Label14) + 255));
    SetWidth(txtURL, std::abs(Wd(WebBrowser1) - 180 - 300 - 795));
    SetLeft(cmdGo, L(txtURL) + Wd(txtURL) + 100);

    if (!bSized) {
        bSized = true;
        const double W1 = Wd(List1), W3 = Wd(List3), WE = Wd(lstErr);
        list1.setColumnWidth(1, int(std::abs(W1 / 4 + W1 / 4 - 50)));
        list1.setColumnWidth(2, int(std::abs(W1 / 16)));
        list1.setColumnWidth(3, int(std::abs(W1 / 8 + W1 / 8 - 300)));
        list1.setColumnWidth(4, int(std::abs(W1 / 8 + W1 / 8 - 300)));
        list3.setColumnWidth(1, int(std::abs(W3 / 3 - 50)));
        list3.setColumnWidth(2, int(std::abs(W3 / 4 - 50)));
        list3.setColumnWidth(3, int(std::abs(W3 / 12 - 50)));
        list3.setColumnWidth(4, int(std::abs((W3 / 6) * 5 + W3 / 3 - 50)));
        listErr.setColumnWidth(1, int(std::abs(WE / 4 - 50)));
        listErr.setColumnWidth(2, int(std::abs((WE / 4) * 3 - 50)));
    }

    // Status-bar panels: half the width, then three sixths; the progress bar over
    // panel 4, 25 twips in and 50 narrower, in the middle of the bar's height.
    if (statusPanel[3]) {
        const int panelHeight = Px(this, kStatusBarHeight);
        int x = 0;
        for (int i = 0; i < 4; ++i) {
            const int width = Px(this, std::abs(i == 0 ? W / 2 : W / 6));
            statusPanel[i]->setGeometry(x, 0, width, panelHeight);
            x += width;
        }
        if (pb1->parentWidget() != statusPanel[3]) {
            pb1->setParent(statusPanel[3]);
            pb1->show();
        }
        const int barHeight = std::min(Px(this, 300), panelHeight - 4);
        pb1->setGeometry(Px(this, 25), (panelHeight - barHeight) / 2,
                         std::max(0, statusPanel[3]->width() - Px(this, 50)), barHeight);
    }
    SetWidth(WebBrowser2, Wd(WebBrowser1));
    SetHeight(WebBrowser2, Ht(WebBrowser1));
}

void Form1::SetSimpleView(bool bSimple)
{
    for (QWidget* w : std::initializer_list<QWidget*>{Label3, Label15, Label16, Label17, Text2, Text3, Text4, Text5})
        w->setVisible(!bSimple);
    const double addTop = bSimple ? 1080 + 255 + 60 : 2340 + 285 + 60;
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAdd, cmbDel, cmdEdit, Command4})
        SetTop(w, addTop);
    SetTop(List1, addTop + 675 + 60);
    SaveUserSetting(QStringLiteral("SimpleView"), bSimple ? QStringLiteral("True") : QStringLiteral("False"));
    bSimpleView = bSimple;
    if (bResizedOnce)
        ResizeControls();
}

void Form1::mnuViewItem_Click(int index)
{
    if (index == 0)
        SetSimpleView(false);
    else if (index == 1)
        SetSimpleView(true);
}

void Form1::TabStrip1_Click()
{
    const int index = TabStrip1->currentIndex() + 1;
    QWidget* const order[] = {WebBrowser2, Command8, List3, lstErr, lblErr, WebBrowser1, cmdBack,
                              cmdForward, cmdWebStop, cmdRefresh, cmdGo, txtURL, Frame5};
    // Visibility per tab, in the order above.
    static const bool shown[3][13] = {
        {false, false, true, true, true, false, false, false, false, false, false, false, false},
        {false, false, false, false, false, true, true, true, true, true, true, true, false},
        {false, false, false, false, false, false, false, false, false, false, false, false, true},
    };
    if (index >= 1 && index <= 3) {
        for (int i = 0; i < 13; ++i)
            order[i]->setVisible(shown[index - 1][i]);
    } else if (index == 4) {
        for (QWidget* w : order)
            w->hide();
        WebBrowser2->show();
        Command8->show();
        WebBrowser2->raise();
        Command8->raise();
    }
}

void Form1::cmdGo_Click() { WebBrowser1->Navigate(txtURL->text()); }

// ---------------------------------------------------------------------------
// Site list

void Form1::cmdAdd_Click()
{
    SiteFields fields{Text1->text(), Text2->text(), Text3->text(), Text4->text(), Text5->text()};
    const AddOutcome outcome = AddSite(list1, fields);
    Text1->setText(fields.website);
    if (outcome == AddOutcome::NoWebsite) {
        MsgBox(this, tr("Please enter the Website URL first."));
    } else {
        bSaved = false;
        UpdateNextButton();
        for (QLineEdit* field : {Text1, Text2, Text3, Text4, Text5})
            field->clear();
    }
    Text1->setFocus();
}

void Form1::cmbDel_Click()
{
    switch (DeleteSite(list1, engine.scanning(), engine.currentSite())) {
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

void Form1::UpdateNextButton()
{
    cmdNextSearch->setEnabled(list1.count() > 1 && engine.scanning());
}

void Form1::cmdEdit_Click()
{
    iEditIndex = list1.selectedIndex();
    if (iEditIndex <= 0)
        return;
    // A dialog that was closed is on its way out; only an open one is reused.
    if (form2 && form2->isVisible()) {
        form2->Reload(iEditIndex);
    } else {
        form2 = new Form2(list1, iEditIndex, this);
        form2->setAttribute(Qt::WA_DeleteOnClose);
        connect(form2, &Form2::Edited, this, [this] { bSaved = false; });
    }
    form2->show();
    form2->raise();
    form2->activateWindow();
}

void Form1::List1_ColumnClick(int column)
{
    if (engine.scanning()) {
        MsgBox(this, tr("You cannot sort this column while a search is running."));
        return;
    }
    EnhListView_SortColumns(list1, column);
}

void Form1::List1_MouseDown(int button, int, int x, int y)
{
    if (button == 2)
        Popup1->popup(List1->viewport()->mapToGlobal(QPoint(x, y)));
}

void Form1::Text2_Change()
{
    const NumberCheck check = CheckLinksExpected(Text2->text());
    if (check.ok)
        return;
    MsgBox(this, tr("You may only enter numbers in this field."));
    Text2->setText(check.text);
}

void Form1::txtDomain_Change()
{
    // A change made by opening a project leaves the project saved.
    if (bLoadingProject)
        bLoadingProject = false;
    else
        bSaved = false;
}

void Form1::cmbAdvance_Click()
{
    const int index = cmbAdvance->currentIndex();
    SaveUserSetting(QStringLiteral("cmbAdvance"), QString::number(index));
    if (index >= 0 && index < int(std::size(kPageLimits)))
        lMaxPagesValue = kPageLimits[index];
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && field != txtURL && event->type() == QEvent::FocusIn) {
        SetStatusText(1, field->toolTip());
    } else if (watched == txtURL && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            cmdGo_Click(); // the key itself still reaches the box
    } else if ((watched == Text1 || watched == Text2) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cmdAdd_Click();
            Text1->clear();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event)
{
    if (!bSaved) {
        const int answer = MsgBox(this, QString::fromUtf8(kSaveQuestionText).replace(QLatin1String("\n"),
                                                                                    QLatin1String("\r\n")),
                                  MsgYesNo, QString::fromUtf8(kSaveQuestionTitle));
        const SaveAnswer said = answer == MsgResultYes ? SaveAnswer::Yes : SaveAnswer::No;
        const bool written = said == SaveAnswer::Yes && cmdSave_Click();
        // "Yes" and then no written file keeps the work open rather than losing it.
        if (!MayCloseAfterSaveQuestion(false, said, written)) {
            event->ignore();
            return;
        }
    }
    bClosing = true;
    engine.Halt();
    ShowScanDisplay();
    SavePageBuilderTexts();
    FlushUserSettings();
    UnloadHelpWindow();
    if (form2)
        form2->close();
    if (form4)
        form4->close();
    if (exportDialog)
        exportDialog->close();
    if (form3)
        form3->close();
    if (frmSplash* splash = frmSplash::Current())
        splash->Unload();
    event->accept();
    // With the browser window open the program goes on until that window closes.
    if (frmWebsite::Current()) {
        bExitPending = true;
        return;
    }
    if (bUseSkin && objSkinHelper)
        objSkinHelper->Stop();
    QCoreApplication::quit();
}


void Form1::Command7_Click()
{
    Form4::Open(form4, list1, list3, [this] { bSaved = false; }, this);
}

// ---------------------------------------------------------------------------
// E-mail database controls (hidden: nothing in the window shows them)

void Form1::WireMailControls()
{
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(cmdViewDatabase, &QPushButton::clicked, this, &Form1::cmdViewDatabase_Click);
    connect(cmdResume, &QPushButton::clicked, this, &Form1::cmdResume_Click);
    // Setting a position from code counts as a choice too, so the start-up writes it back.
    connect(Combo1, &QComboBox::currentIndexChanged, this, &Form1::Combo1_Click);
    connect(Combo2, &QComboBox::currentIndexChanged, this, &Form1::Combo2_Click);
}

void Form1::Command2_Click()
{
    if (!exportDialog) {
        exportDialog = new frmExport(list3, this, &stats);
        exportDialog->Form_Load();
    }
    exportDialog->show();
    exportDialog->raise();
    exportDialog->activateWindow();
}

void Form1::Command3_Click()
{
    if (MsgBox(this, tr("Are you sure you want to delete all emails from the database?"), MsgOkCancel,
               tr("Confirm")) != MsgResultOk)
        return;
    DeleteAllEmails(&stats);
    list3.clear();
}

void Form1::cmdViewDatabase_Click() { QDesktopServices::openUrl(QUrl::fromLocalFile(AppPath())); }

void Form1::cmdResume_Click()
{
    cmdResume->setEnabled(false);
    engine.cmdDoSearch_Click();
}

void Form1::Combo1_Click() { SaveUserSetting(QStringLiteral("Combo1"), QString::number(Combo1->currentIndex())); }
void Form1::Combo2_Click() { SaveUserSetting(QStringLiteral("Combo2"), QString::number(Combo2->currentIndex())); }

// ---------------------------------------------------------------------------
// Projects

void Form1::cmdNew_Click()
{
    NewProject(list1, list2, list3);
    txtDomain->clear();
    Text1->clear();
    Text2->clear();
    txtHTML1->setPlainText(QString::fromUtf8(kNewHTML1));
    txtHTML2->setPlainText(QString::fromUtf8(kNewHTML2));
    txtHTML3->setPlainText(QString::fromUtf8(kNewHTML3));
}

bool Form1::cmdSave_Click()
{
    EnsureProjectFolder();
    QString proposed = SaveDialogName(txtDomain->text());
    for (;;) {
        FileDialogRequest request;
        request.save = true;
        request.folder = ProjectFolder();
        request.fileName = proposed;
        request.filter = QString::fromUtf8(kProjectFilter);
        const QString path = ShowFileDialog(this, request);
        cd1FileName = path;
        if (IsBlankField(path))
            return false;
        QString error;
        const ProjectData data =
            TakeProject(txtDomain->text(), list1, TextFromBox(txtHTML1->toPlainText()),
                        TextFromBox(txtHTML2->toPlainText()), TextFromBox(txtHTML3->toPlainText()), list3);
        if (SaveProjectFile(path, data, &error)) {
            bSaved = true;
            return true;
        }
        MsgBox(this, SaveProjectFailedMessage(path, error));
        proposed = QString::fromUtf8(kRetryProjectName);
    }
}

namespace {

// The document a box shows for `text` (CR LF line breaks), built beside the box a piece
// at a time with the yield between pieces, since one setPlainText of many megabytes holds
// up the window for seconds; with it the box's toPlainText(), which takes as long again.
// Null once the yield says stop.
struct BoxDocument {
    std::unique_ptr<QTextDocument> doc;
    QString plainText;
};
BoxDocument BuildBoxDocument(const QPlainTextEdit* box, const QString& text, const AutomationYield& yield)
{
    constexpr qsizetype kPiece = qsizetype(1) << 17;
    const QTextDocument* shown = box->document();
    BoxDocument built;
    built.doc = std::make_unique<QTextDocument>();
    QTextDocument* doc = built.doc.get();
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(shown->defaultFont());
    doc->setDefaultTextOption(shown->defaultTextOption());
    doc->setDocumentMargin(shown->documentMargin());
    doc->setUndoRedoEnabled(false);
    built.plainText.reserve(text.size());
    QTextCursor cursor(doc);
    SlicedYield slices(yield);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(kPiece, text.size() - at);
        // No piece ends in a CR: a CR and the LF after it make one line break, also
        // where the LF is one TextForBox made of a CR LF.
        while (at + n < text.size() && text[at + n - 1] == QLatin1Char('\r'))
            ++n;
        const QString piece = TextForBox(text.sliced(at, n));
        cursor.insertText(piece);
        // As toPlainText() gives it back: every line break as LF, a no-break space as a blank.
        for (qsizetype k = 0; k < piece.size(); ++k) {
            switch (const QChar c = piece[k]; c.unicode()) {
            case '\r':
                if (k + 1 == piece.size() || piece[k + 1] != QLatin1Char('\n'))
                    built.plainText += QLatin1Char('\n');
                break;
            case QChar::ParagraphSeparator: case QChar::LineSeparator: case 0xFDD0: case 0xFDD1:
                built.plainText += QLatin1Char('\n');
                break;
            case QChar::Nbsp:
                built.plainText += QLatin1Char(' ');
                break;
            default:
                built.plainText += c;
                break;
            }
        }
        at += n;
        if (!slices.goOn())
            return {};
    }
    // Every line's layout is made here rather than all at once when the box takes the
    // document.
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next())
        if (block.layout() && !slices.goOn())
            return {};
    doc->setUndoRedoEnabled(shown->isUndoRedoEnabled());
    return built;
}

} // namespace

void Form1::cmdOpen_Click()
{
    // The reading yields; a second Open meanwhile would have two files fill the lists.
    if (bOpeningProject)
        return;
    EnsureProjectFolder();
    FileDialogRequest request;
    request.folder = ProjectFolder();
    request.filter = QString::fromUtf8(kProjectFilter);
    const QString path = ShowFileDialog(this, request);
    cd1FileName = path;
    if (IsBlankField(path))
        return;
    // The whole file is read before anything changes: a bad file leaves the work as it is.
    const QPointer<Form1> self(this);
    const AutomationYield yield = [self] {
        QCoreApplication::processEvents();
        return self && !self->bClosing;
    };
    // Start waits while Open reads: a scan begun now would have its rows replaced.
    bOpeningProject = true;
    Command1->setEnabled(false);
    const ProjectReadResult read = ReadProjectFile(path, yield);
    std::optional<ProjectRows> rows;
    if (read.ok)
        rows = MakeProjectRows(read.data, yield);
    // With rows the window was there at the last yield; without, it may be gone.
    const std::optional<QString>* const texts[] = {&read.data.html1, &read.data.html2, &read.data.html3};
    BoxDocument documents[3];
    for (int i = 0; i < 3 && rows && !bClosing; ++i) {
        QPlainTextEdit* const box = i == 0 ? txtHTML1 : i == 1 ? txtHTML2 : txtHTML3;
        // A long text is built beside its box with turns between pieces (BuildBoxDocument).
        if (texts[i]->has_value() && (*texts[i])->size() > kLongTextChars
            && !(documents[i] = BuildBoxDocument(box, **texts[i], yield)).doc)
            rows.reset();
    }
    if (!self)
        return;
    bOpeningProject = false;
    Command1->setEnabled(!engine.scanning());
    if (bClosing || read.stopped || (read.ok && !rows))
        return;
    if (!read.ok) {
        MsgBox(this, read.error);
        return;
    }
    FillProjectLists(std::move(*rows), list1, list3);
    bLoadingProject = true;
    txtDomain->setText(read.data.domain);
    bLoadingProject = false;
    QPlainTextEdit* const boxes[] = {txtHTML1, txtHTML2, txtHTML3};
    for (int i = 0; i < 3; ++i) {
        if (QTextDocument* doc = documents[i].doc.release()) {
            // Owned as the box's own document is, so a later one replaces it.
            doc->setParent(boxes[i]->document()->parent());
            boxes[i]->setDocument(doc);
            openedTexts.insert(boxes[i], {doc, doc->revision(), std::move(documents[i].plainText)});
        } else if (texts[i]->has_value()) {
            boxes[i]->setPlainText(TextForBox(**texts[i]));
        }
    }
    bSaved = true;
    // A running scan goes on into the project just opened: what it adds is not saved.
    bScanRowsUnsaved = engine.scanning();
}

void Form1::mnuFileItem_Click(int index)
{
    switch (index) {
    case 0: cmdNew_Click(); break;
    case 1: cmdOpen_Click(); break;
    case 2: cmdSave_Click(); break;
    case 3: close(); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Page Builder

void Form1::Command5_Click()
{
    const std::optional<QString> links =
        GenerateLinks(list3, list1, chkNewWin->isChecked(), chkBullet->isChecked());
    if (!links) {
        MsgBox(this, QString::fromUtf8(kNoLinksMessage));
        return;
    }
    txtHTML2->setPlainText(TextForBox(*links));
}

void Form1::Command6_Click()
{
    FileDialogRequest request;
    request.save = true;
    request.folder = AppPath();
    request.filter = QString::fromUtf8(kWebFilesFilter);
    const QString path = ShowFileDialog(this, request);
    cd1FileName = path;
    if (IsBlankField(path))
        return;
    QString error;
    if (!SaveWebpage(path, TextFromBox(txtHTML1->toPlainText()), TextFromBox(txtHTML2->toPlainText()),
                     TextFromBox(txtHTML3->toPlainText()), &error))
        MsgBox(this, SaveWebpageFailedMessage(path, error));
}

// ---------------------------------------------------------------------------
// Result and error lists

void Form1::List3_ColumnClick(int column) { EnhListView_SortColumns(list3, column); }
void Form1::lstErr_ColumnClick(int column) { EnhListView_SortColumns(listErr, column); }

void Form1::BrowseInWebTab(const QString& address)
{
    if (address.isEmpty())
        return;
    TabStrip1->setCurrentIndex(1);
    WebBrowser1->show();
    List3->hide();
    lstErr->hide();
    lblErr->hide();
    WebBrowser1->Navigate(address);
}

void Form1::List3_DblClick() { BrowseInWebTab(ResultBrowseAddress(list3)); }

void Form1::List3_MouseDown(int button, int, int x, int y)
{
    if (button == 2)
        Popup2->popup(List3->viewport()->mapToGlobal(QPoint(x, y)));
}

void Form1::mnuPopup2Item_Click(int index)
{
    switch (index) {
    case 0:
        List3_DblClick();
        break;
    case 1:
    case 2: {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        const QString text = CopyFieldText(list3, index == 1 ? CopyField::Site : CopyField::Url);
        if (!text.isEmpty())
            clipboard->setText(text);
        break;
    }
    case 3:
    case 4:
        if (MarkSelectedResult(list3, index == 3 ? ResultMark::Found : ResultMark::NoneFound))
            bSaved = false;
        break;
    default:
        break;
    }
}

void Form1::lstErr_BeforeLabelEdit() { BrowseInWebTab(ErrorBrowseAddress(listErr)); }

void Form1::lstErr_DblClick()
{
    // Only web addresses go to the system's handler, never a file or a program.
    const QString address = ErrorExternalAddress(listErr);
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

// ---------------------------------------------------------------------------
// Statistics

void Form1::StatsD()
{
    const qint32 values[5] = {stats.lStatPagesScanned, stats.lStatPagesFound, stats.lStatLinksFound,
                              stats.lHistPagesScanned, stats.lHistLinksFound};
    for (int i = 0; i < 5; ++i)
        lblStats[i]->setText(QString::number(values[i]));
}

// ---------------------------------------------------------------------------
// What the scan reads and writes

void Form1::SetStatusText(int panel, const QString& text)
{
    if (panel < 1 || panel > 4)
        return;
    if (DeferDisplay())
        statusWaiting[panel - 1] = text;
    else
        ShowStatusText(panel - 1, text);
}

void Form1::ShowStatusText(int index, const QString& text)
{
    // A panel shows a few words: an address of megabytes would be laid out whole at
    // every repaint.
    if (statusPanel[index])
        statusPanel[index]->setText(ShownText(text));
    if (index == 3)
        ShowTextOnBar(text);
}

void Form1::ShowTextOnBar(const QString& text)
{
    // The bar covers panel 4: while the panel holds a text (the idle countdown),
    // the bar shows it.
    pb1->setFormat(QString(text).replace(QLatin1Char('%'), QLatin1String("%%")));
    pb1->setTextVisible(!text.isEmpty());
}

void Form1::SetProgressValue(int value)
{
    if (DeferDisplay())
        progressWaiting = value;
    else
        pb1->setValue(value);
}

bool Form1::DeferDisplay()
{
    if (DisplayDeferred())
        return true;
    if (!engine.scanning())
        return false;
    // Every change of a scan used to repaint the window (composed whole, as it holds
    // browsers) and lay the lists out again: a scan now shows them at a steady pace.
    for (ListView* view : {List2, List3, lstErr})
        view->setDeferred(true);
    displayTimer->start();
    return true;
}

void Form1::ShowScanDisplay()
{
    for (int i = 0; i < 4; ++i) {
        if (const std::optional<QString> text = std::exchange(statusWaiting[i], std::nullopt))
            ShowStatusText(i, *text);
    }
    if (progressWaiting >= 0)
        pb1->setValue(std::exchange(progressWaiting, -1));
    if (std::exchange(statsWaiting, false))
        StatsD();
    for (ListView* view : {List2, List3, lstErr})
        view->flushDeferred();
    if (!engine.scanning())
        EndDeferredDisplay();
}

void Form1::EndDeferredDisplay()
{
    if (!DisplayDeferred())
        return;
    displayTimer->stop();
    for (ListView* view : {List2, List3, lstErr})
        view->setDeferred(false);
}

void Form1::ScanCheckpoint()
{
    ShowScanDisplay();
    SavePageBuilderTexts();
    // The file holds the Page Builder texts, megabytes at times: a running scan has it
    // rewritten at a pace, the Stop at once, both off the window's thread.
    if (engine.scanning())
        WriteUserSettingsSoon();
    else
        WriteUserSettingsNow();
    emit ScanCheckpointShown();
}

void Form1::SavePageBuilderTexts()
{
    pageBuilderTimer->stop();
    for (QPlainTextEdit* box : std::exchange(pageBuilderChanged, {})) {
        const OpenedText opened = openedTexts.take(box);
        const bool unedited = opened.doc == box->document() && opened.revision == box->document()->revision();
        SaveUserSetting(box->objectName(), unedited ? opened.plainText : box->toPlainText());
    }
}

class Form1ScanHost : public ScanHost {
public:
    explicit Form1ScanHost(Form1& form) : f(form) {}
    int chkAuto() const override { return f.chkAuto->isChecked() ? 1 : 0; }
    int chkAuto2() const override { return f.chkAuto2->isChecked() ? 1 : 0; }
    int chkRedirect() const override { return f.chkRedirect->isChecked() ? 1 : 0; }
    int chkAudioEmail() const override { return f.chkAudioEmail->isChecked() ? 1 : 0; }
    int chkAudioNext() const override { return f.chkAudioNext->isChecked() ? 1 : 0; }
    int chkAudioFinished() const override { return f.chkAudioFinished->isChecked() ? 1 : 0; }
    qint32 lMaxPages() const override { return f.lMaxPagesValue; }
    QString txtTimeoutText() const override { return f.txtTimeout->text(); }
    QString txtDomainText() const override { return f.txtDomain->text(); }
    void SetTxtDomainText(const QString& text) override { f.txtDomain->setText(text); }
    void SetStatusText(int panel, const QString& text) override { f.SetStatusText(panel, text); }
    void SetProgress(int value) override { f.SetProgressValue(value); }
    void SetProgressFull() override { f.SetProgressValue(f.pb1->maximum()); }
    void SetButtonEnabled(ScanButton button, bool enabled) override
    {
        if (button == ScanButton::Command1 && enabled && f.bOpeningProject)
            return; // Open's end enables it
        if (QPushButton* b = Button(button))
            b->setEnabled(enabled);
    }
    void ShowMessage(const QString& text) override { MsgBox(&f, text); }
    void FocusField(ScanField field) override { (field == ScanField::txtDomain ? f.txtDomain : f.Text1)->setFocus(); }
    void PlaySoundFile(const QString& path) override { PlaySound(path); }
    void CreateReport() override { f.CreateReport(); }
    void ClearSaved() override
    {
        f.bSaved = false;
        f.bScanRowsUnsaved = false; // a new scan: Start itself marked the project
    }
    void ResultRowAdded() override
    {
        if (f.bScanRowsUnsaved)
            f.bSaved = false;
    }
    void Checkpoint() override { f.ScanCheckpoint(); }

private:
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

static ScanHost* MakeScanHost(Form1& f) { return new Form1ScanHost(f); }
