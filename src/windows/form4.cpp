#include "windows/form4.h"
#include "base/branding.h"
#include "controls/skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>

#include "automation/link_candidates.h"
#include "automation/result_posting.h"
#include "automation/script_request.h"
#include "automation/site_import.h"
#include "scan/link_resolution.h"
#include "scan/web_fetch.h"
#include "controls/file_dialog.h"
#include "controls/list_view.h"
#include "controls/msg_box.h"
#include "base/settings_store.h"
#include "base/text_utils.h"
#include "controls/window_services.h"
#include "controls/twips.h"

namespace {

// Neutral sample addresses for the help texts.
const char* const kExampleDomains = "www.example.com,www.example.net,www.example.org,www.example.info";
const char* const kExampleImportLine = "www.example.com/links.htm|14";

const QString kHttpDefault = QStringLiteral("http://");

// The design's boxes were measured for Verdana; with a wider stand-in font a text
// may not fit. Makes the control's font smaller, a quarter point at a time, until
// `fits` says it does (or the font reaches 6.5 points).
template <typename Fits>
void ShrinkToFit(QWidget* control, Fits fits)
{
    QFont font = control->font();
    while (!fits(QFontMetrics(font)) && font.pointSizeF() > 6.5) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        control->setFont(font);
    }
}

// One line of text in `room` pixels.
void FitOneLine(QWidget* control, const QString& text, int room)
{
    ShrinkToFit(control, [&](const QFontMetrics& m) { return m.horizontalAdvance(text) <= room; });
}

// An option button whose caption wraps onto further lines, indicator at the top.
class WrappingRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

    // Makes the caption fit the button's height, wrapped.
    void FitCaption()
    {
        const QRect area = TextArea();
        const QString caption = text();
        ShrinkToFit(this, [&](const QFontMetrics& m) {
            return m.boundingRect(area, kTextFlags, caption).height() <= area.height();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        option.rect.setHeight(std::min(height(), fontMetrics().height() + 2));
        painter.drawControl(QStyle::CE_RadioButton, option);
        painter.drawItemText(TextArea(), kTextFlags, palette(), isEnabled(), text(), QPalette::WindowText);
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    QRect TextArea() const
    {
        const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
                           style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this) + 2;
        return rect().adjusted(indent, 1, 0, 0);
    }
};

} // namespace

// Marks a handler that yields as running. It survives the window: when the window is
// destroyed meanwhile it does nothing, and when the window was closed meanwhile the
// last running step lets it go.
class Form4::Step {
public:
    explicit Step(Form4* window, bool Form4::*flag = nullptr) : m_window(window), m_flag(flag)
    {
        ++window->m_steps;
        if (flag)
            window->*flag = true;
    }
    ~Step()
    {
        if (!m_window)
            return;
        if (m_flag)
            m_window->*m_flag = false;
        if (--m_window->m_steps == 0 && m_window->m_closing)
            m_window->deleteLater();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    // The window is still there and not closing.
    bool alive() const { return m_window && !m_window->m_closing; }

private:
    QPointer<Form4> m_window;
    bool Form4::*m_flag;
};

Form4::Form4(ListItems& List1, ListItems& List3, std::function<void()> clearSaved, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_list1(&List1), m_list3(&List3), m_clearSaved(std::move(clearSaved))
{
    setObjectName(QStringLiteral("Form4"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Advanced Link Automation"));
    setFont(VerdanaFont());
    BuildControls();
    Wire();
    Form_Load();
}

Form4::~Form4() = default;

Form4* Form4::Open(QPointer<Form4>& slot, ListItems& List1, ListItems& List3, std::function<void()> clearSaved,
                   QWidget* parent)
{
    if (!slot || slot->Unloading())
        slot = new Form4(List1, List3, std::move(clearSaved), parent);
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

QString Form4::backDir(const QString& address) { return ::backDir(address); }

void Form4::BuildControls()
{
    // Client area 9105 x 7785 twips, fixed, centred on the screen.
    setFixedSize(Px(this, 9105), Px(this, 7785));
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    auto label = [this](QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h) {
        auto* lbl = new QLabel(text, parent);
        lbl->setObjectName(QLatin1String(name));
        lbl->setWordWrap(h > 300);
        lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        PlaceTwips(lbl, l, t, w, h);
        return lbl;
    };
    auto button = [this](QWidget* parent, const char* name, const char* text, const char* tip,
                         QStyle::StandardPixmap picture, int l, int t, int w, int h) {
        auto* b = new QPushButton(style()->standardIcon(picture), QLatin1String(text), parent);
        b->setObjectName(QLatin1String(name));
        b->setIconSize(QSize(24, 24));
        b->setAutoDefault(false);
        if (tip)
            b->setToolTip(QLatin1String(tip));
        PlaceTwips(b, l, t, w, h);
        return b;
    };
    auto frame = [this](const char* name, const char* caption, int l, int t, int w, int h) {
        auto* g = new QGroupBox(QLatin1String(caption), this);
        g->setObjectName(QLatin1String(name));
        PlaceTwips(g, l, t, w, h);
        return g;
    };
    auto lineEdit = [this](QWidget* parent, const char* name, int l, int t, int w, int h) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        PlaceTwips(e, l, t, w, h);
        return e;
    };
    auto skinTemplate = [this](QWidget* parent, const char* name) {
        auto* lbl = new SkinLabel(parent);
        lbl->setObjectName(QLatin1String(name));
        PlaceTwips(lbl, 120, 0, 255, 195);
        lbl->hide();
        return lbl;
    };

    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->addTab(QStringLiteral("Get Links"));
    TabStrip1->addTab(QStringLiteral("Post Links"));
    TabStrip1->setExpanding(false);
    TabStrip1->setDrawBase(true);
    // The tab strip's own geometry is its row of tabs; the frames stand below it.
    PlaceTwips(TabStrip1, 0, 0, 9075, 375);

    // Get links from a file
    Frame3 = frame("Frame3", "Get links from a file", 60, 420, 8895, 1515);
    Label12 = label(Frame3, "Label12",
                    QStringLiteral("You can import sites from a text (.txt) file by entering one URL per line.  Each "
                                   "site you enter will default to 1 link expected.  If you expect more links than "
                                   "one, put a | character at the end of the URL, immediately followed by the number "
                                   "of links you expect.  For example: ") +
                        QLatin1String(kExampleImportLine),
                    120, 240, 8655, 1155);
    Command4 = button(Frame3, "Command4", "Import", "Import websites from a file", QStyle::SP_DialogOpenButton, 5820,
                      720, 2835, 675);
    SkinLabel3 = skinTemplate(Frame3, "SkinLabel3_0");
    // The help text leaves the button room only on its last line.
    Label12->setGeometry(Label12->x(), Label12->y(), Command4->x() - Label12->x() - Px(this, 60), Label12->height());

    // Get links from my website
    Frame1 = frame("Frame1", "Get links from my website", 60, 1980, 8895, 5355);
    Option1[0] = new WrappingRadioButton(
        QStringLiteral("Simple - Rezozu my link page at the following URL and add my links to be scanned:"), Frame1);
    Option1[0]->setObjectName(QStringLiteral("Option1_0"));
    PlaceTwips(Option1[0], 180, 300, 8475, 255);
    Label1 = label(Frame1, "Label1", QStringLiteral("URL:"), 660, 600, 435, 195);
    Text1 = lineEdit(Frame1, "Text1", 1380, 540, 7335, 285);
    Option1[1] = new WrappingRadioButton(
        QStringLiteral("Advanced - Get links to scan directly from my database.  I have created a script at the "
                       "following URL that outputs all domains separated by a delimiter.  For example: ") +
            QLatin1String(kExampleDomains) + QStringLiteral(" (no HTML)"),
        Frame1);
    Option1[1]->setObjectName(QStringLiteral("Option1_1"));
    PlaceTwips(Option1[1], 180, 900, 8475, 495);
    Label2 = label(Frame1, "Label2", QStringLiteral("URL:"), 660, 1440, 435, 195);
    Text2 = lineEdit(Frame1, "Text2", 1380, 1380, 7275, 285);
    Label3 = label(Frame1, "Label3", QStringLiteral("Delimiter:"), 660, 1800, 675, 195);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // A typed delimiter is used as typed: no completion, nothing added to the list.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setCompleter(nullptr);
    for (const char* choice : kDelimiterChoices)
        Combo1->addItem(QLatin1String(choice));
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QLatin1String(kDelimiterPrompt));
    PlaceTwips(Combo1, 1380, 1740, 2235, 315);
    Command1 = button(Frame1, "Command1", "Get Links", nullptr, QStyle::SP_ArrowDown, 4140, 1740, 1635, 795);
    cmdAdd = button(Frame1, "cmdAdd", "Add Selected Links to My Link List", "Add the site you have entered above",
                    QStyle::SP_FileDialogNewFolder, 5820, 1740, 2835, 795);
    Label9 = label(Frame1, "Label9",
                   QStringLiteral("Results (Control + Click or Shift + Click to Select Multiple, Right Click to "
                                  "Select All):"),
                   180, 2580, 8295, 255);
    ListView1 = new ListView(Frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setItems(&LinkCandidates);
    ListView1->setMultiSelect(true);
    PlaceTwips(ListView1, 180, 2820, 8475, 2415);
    SkinLabel1 = skinTemplate(Frame1, "SkinLabel1_0");

    // Post links to my website
    Frame2 = frame("Frame2", "Post links to my website:", 60, 420, 8895, 6915);
    Label4 = label(Frame2, "Label4",
                   QStringLiteral("I have created a script on my website that can accept values from a querystring. "
                                  " Hit this page once for each site in my results list, replacing variables in the "
                                  "following URL with the actual results from my results list."),
                   120, 240, 8655, 675);
    Label10 = label(Frame2, "Label10", QStringLiteral("My Script Page:"), 120, 960, 1515, 255);
    Text3 = lineEdit(Frame2, "Text3", 1680, 900, 7095, 285);
    Command3 = button(Frame2, "Command3", "View URL Variables", nullptr, QStyle::SP_MessageBoxInformation, 120, 1260,
                      2775, 795);
    Command5 = button(Frame2, "Command5", "View Example URL/Test Above URL", nullptr,
                      QStyle::SP_FileDialogContentsView, 2940, 1260, 2895, 795);
    Command2 = button(Frame2, "Command2", "Post Links to My Site", nullptr, QStyle::SP_ArrowUp, 5880, 1260, 2895,
                      795);
    Label11 = label(Frame2, "Label11", QStringLiteral("Results:"), 120, 2100, 1395, 195);
    Text4 = new QPlainTextEdit(Frame2);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PlaceTwips(Text4, 120, 2400, 8655, 4395);
    SkinLabel2 = skinTemplate(Frame2, "SkinLabel2_0");
    Frame2->hide();

    // Texts that outgrow their boxes with the stand-in font.
    for (QRadioButton* option : Option1)
        static_cast<WrappingRadioButton*>(option)->FitCaption();
    for (QLabel* lbl : {Label1, Label2, Label3, Label9, Label10, Label11})
        FitOneLine(lbl, lbl->text(), lbl->width());
    for (QPushButton* b : {Command1, cmdAdd, Command2, Command3, Command4, Command5})
        FitOneLine(b, b->text(), b->width() - b->iconSize().width() - 24);
    FitOneLine(Combo1, QLatin1String(kDelimiterPrompt),
               Combo1->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 12);
    Combo1->lineEdit()->setCursorPosition(0);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    StatusBar1->addWidget(m_statusPanel);
    PlaceTwips(StatusBar1, 0, 7470, 9105, 315);
}

void Form4::Wire()
{
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(ListView1, &ListView::MouseUp, this, &Form4::ListView1_MouseUp);
    for (int i = 0; i < 2; ++i) {
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    connect(Text1, &QLineEdit::textChanged, this, &Form4::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form4::Text2_Change);
    connect(Text3, &QLineEdit::textChanged, this, &Form4::Text3_Change);
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Combo1_Click();
    });
    connect(Combo1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typing makes the text the delimiter: no list entry stays chosen.
        if (Combo1->currentIndex() != -1) {
            const QSignalBlocker quiet(Combo1);
            const int cursor = Combo1->lineEdit()->cursorPosition();
            Combo1->setCurrentIndex(-1);
            Combo1->setEditText(text);
            Combo1->lineEdit()->setCursorPosition(cursor);
        }
        Combo1_Change();
    });
    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &Form4::cmdAdd_Click);
    connect(Command4, &QPushButton::clicked, this, &Form4::Command4_Click);
    connect(Command2, &QPushButton::clicked, this, &Form4::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form4::Command3_Click);
    connect(Command5, &QPushButton::clicked, this, &Form4::Command5_Click);
}

void Form4::Form_Load()
{
    LinkCandidates.addColumn(QStringLiteral("Link URL"));
    LinkCandidates.setColumnWidth(1, 8475 - 300);

    // Only "0" and "1" are ever stored; anything else opens in Simple mode.
    const std::optional<int> option = ToInt16(GetUserSetting(QStringLiteral("getUrlOption"), QStringLiteral("0")));
    Option1[option && *option == 1 ? 1 : 0]->setChecked(true);

    Text1->setText(GetUserSetting(QStringLiteral("getURL1"), kHttpDefault));
    Text2->setText(GetUserSetting(QStringLiteral("getURL2"), kHttpDefault));
    Text3->setText(GetUserSetting(QStringLiteral("getURL3"), kHttpDefault));

    const std::optional<int> choice = ToInt16(GetUserSetting(QStringLiteral("getURLCombo"), QStringLiteral("-1")));
    if (choice && *choice >= 0 && *choice < Combo1->count())
        Combo1->setCurrentIndex(*choice);

    m_statusPanel->setFixedWidth(width());

    if (bUseSkin) {
        // Plain labels of the three frames get skin-label copies; a skin failure changes nothing.
        skinArrays.emplace_back(std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"),
                                                                 static_cast<::SkinLabel*>(SkinLabel1)));
        skinArrays.emplace_back(std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel2"),
                                                                 static_cast<::SkinLabel*>(SkinLabel2)));
        skinArrays.emplace_back(std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel3"),
                                                                 static_cast<::SkinLabel*>(SkinLabel3)));
        CopyLabelsToSkin(this, {skinArrays[0].get(), skinArrays[1].get(), skinArrays[2].get()},
                         SkinLabelTarget::SameContainer);
        ApplySkinToForm(this);
    }
}

void Form4::closeEvent(QCloseEvent* event)
{
    // A fetch or a posting still runs: the window disappears now and goes away
    // when that step has ended (see Step).
    if (m_steps > 0) {
        m_closing = true;
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

AutomationYield Form4::MakeYield()
{
    return [self = QPointer<Form4>(this)] {
        QCoreApplication::processEvents();
        return self && !self->m_closing;
    };
}

void Form4::SetStatus(const QString& text) { m_statusPanel->setText(text); }

QString Form4::StatusText() const { return m_statusPanel->text(); }

void Form4::AppendLog(const QString& text)
{
    Text4->moveCursor(QTextCursor::End);
    Text4->insertPlainText(text);
    Text4->moveCursor(QTextCursor::End);
    Text4->ensureCursorVisible();
}

// ---- Settings and controls -------------------------------------------------------

void Form4::TabStrip1_Click()
{
    switch (TabStrip1->currentIndex() + 1) {
    case 1:
        Frame2->hide();
        Frame1->show();
        Frame3->show();
        break;
    case 2:
        Frame1->hide();
        Frame3->hide();
        Frame2->show();
        break;
    default:
        break;
    }
}

void Form4::ListView1_MouseUp(int button, int, int, int)
{
    if (button != ListView::RightButton)
        return;
    const int rows = LinkCandidates.count();
    for (int row = 1; row <= rows; ++row)
        LinkCandidates.setSelected(row, true);
}

void Form4::Option1_Click(int index) { SaveUserSetting(QStringLiteral("getUrlOption"), QString::number(index)); }
void Form4::Text1_Change() { SaveUserSetting(QStringLiteral("getURL1"), Text1->text()); }
void Form4::Text2_Change() { SaveUserSetting(QStringLiteral("getURL2"), Text2->text()); }
void Form4::Text3_Change() { SaveUserSetting(QStringLiteral("getURL3"), Text3->text()); }

void Form4::Combo1_Change()
{
    SaveUserSetting(QStringLiteral("getURLCombo"), QString::number(Combo1->currentIndex()));
}

void Form4::Combo1_Click()
{
    SaveUserSetting(QStringLiteral("getURLCombo"), QString::number(Combo1->currentIndex()));
}

// ---- Get Links -------------------------------------------------------------------

void Form4::Command1_Click()
{
    // A second run would empty the list under the first one and mix their rows.
    if (m_gettingLinks)
        return;
    Step step(this, &Form4::m_gettingLinks);
    const AutomationYield yield = MakeYield();
    const QPointer<Form4> self(this);
    const auto status = [self](const QString& text) {
        if (self)
            self->SetStatus(text);
    };

    LinkCandidates.clear();
    QString list;
    if (Option1[0]->isChecked()) {
        const QString address = Text1->text();
        SetStatus(QStringLiteral("Conecting to ") + address);
        if (!yield())
            return;
        QString request = address; // the box keeps the address as typed
        const QString page = GetUrlSource(request);
        if (!step.alive())
            return;
        list = ExtractExternalLinks(page, SiteBase(address), yield, status);
    } else {
        const int index = Combo1->currentIndex();
        if (index < 0 && Combo1->currentText() == QLatin1String(kDelimiterPrompt)) {
            MsgBox(this, QStringLiteral("You must select a delimiter first"));
            return;
        }
        const QString delimiter = DelimiterFor(index, Combo1->currentText());
        const QString address = Text2->text();
        SetStatus(QStringLiteral("Conecting to ") + address);
        if (!yield())
            return;
        QString request = address;
        const QString output = GetUrlSource(request);
        if (!step.alive())
            return;
        list = DomainListFromScript(output, delimiter, yield);
    }
    if (!step.alive())
        return;

    SetRedraw(true, ListView1);
    int added = 0;
    for (const QString& piece : SplitExtractedList(list)) {
        LinkCandidates.add(piece);
        ++added;
        SetStatus(QStringLiteral("Added %1 link(s)").arg(added));
        if (!yield())
            return;
    }
    SetRedraw(false, ListView1);
    SetStatus(QStringLiteral("Finished Downloading - %1 links found.").arg(added));
}

void Form4::cmdAdd_Click()
{
    if (!m_list1)
        return;
    if (AddSelectedCandidates(LinkCandidates, *m_list1) > 0 && m_clearSaved)
        m_clearSaved();
}

// ---- Site import -----------------------------------------------------------------

void Form4::Command4_Click()
{
    // The import yields now and then; a second one meanwhile would interleave rows.
    if (m_importing)
        return;
    Step step(this, &Form4::m_importing);
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.folder = SiteImportFolder();
    request.filter = QStringLiteral("Text Files (*.txt)");
    const QString path = ShowFileDialog(this, request);
    if (!step.alive() || path.isEmpty())
        return;

    const AutomationYield yield = MakeYield();
    const ImportFile file = ReadSiteImportFile(path, yield);
    if (!step.alive() || file.stopped)
        return;
    if (!file.opened) {
        MsgBox(this, QStringLiteral("The file \"%1\" could not be opened: %2").arg(path, file.error), MsgOk,
               QString(), MsgExclamation);
        return;
    }
    if (!m_list1)
        return;
    // Kept apart from this window, which may close while the import yields.
    const QPointer<ListItems> list1 = m_list1;
    const std::function<void()> clearSaved = m_clearSaved;
    SlicedYield slices(yield);
    qsizetype added = 0;
    for (const ImportedSite& site : file.sites) {
        if (!list1)
            return;
        AppendSiteEntry(*list1, site.website, site.number);
        ++added;
        if (!slices.goOn())
            break;
    }
    if (added > 0 && clearSaved && list1)
        clearSaved();
    if (!step.alive())
        return;
    SetStatus(QStringLiteral("Added %1 link(s)").arg(added));
    if (file.cut)
        MsgBox(this, ImportCutMessage(path, added), MsgOk, QString(), MsgExclamation);
}

// ---- Result posting --------------------------------------------------------------

void Form4::Command2_Click()
{
    // A second run would post every row twice.
    if (m_posting)
        return;
    Step step(this, &Form4::m_posting);
    const AutomationYield yield = MakeYield();

    const QString tmpl = Text3->text();
    if (!m_list3 || m_list3->count() == 0) {
        SetStatus(QStringLiteral("You must perform a scan for reciprocal links first"));
        yield();
        return;
    }
    // The rows present now, followed through removals and sorts; rows added later
    // are not posted, rows removed meanwhile are skipped.
    QList<QPersistentModelIndex> rows;
    for (int i = 0; i < m_list3->count(); ++i)
        rows << QPersistentModelIndex(m_list3->index(i, 0));

    for (const QPersistentModelIndex& at : rows) {
        if (!m_list3)
            return;
        if (!at.isValid())
            continue;
        const std::optional<PostingRequest> request = PostingRequestForRow(*m_list3, at.row() + 1, tmpl);
        if (!request)
            continue;
        SetStatus(QStringLiteral("Sending Site %1: %2").arg(request->row).arg(request->site));
        if (!yield())
            return;
        QString address = request->url;
        const ScriptAnswer answer = RequestScript(address, yield);
        if (!step.alive())
            return;
        AppendLog(PostingLogEntry(address, answer));
    }
}

void Form4::Command3_Click()
{
    MsgBox(this, UrlVariablesText(), MsgOk, QLatin1String(kUrlVariablesTitle));
}

void Form4::Command5_Click()
{
    MsgBox(this, UrlExampleText(Text3->text()), MsgOk, QLatin1String(kUrlExampleTitle));
}
