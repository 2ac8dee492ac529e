/*
 * Runs three jobs from one window: pulling candidate links from a fetched page, importing sites
 * from a text file, and sending a request for rows of the result list. These handlers process
 * pending events while they work, so the user can click, close or even destroy the window halfway.
 * A Step object counts the running handlers, holds the flag that stops a second start, and puts
 * off deletion until the last one ends. After a pause, a handler therefore asks the yield or
 * Step::alive before it touches the window again. Entry fields are stored as they change and read
 * back when the window is built.
 */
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
#include "controls/control_table.h"
#include "controls/twips.h"

namespace {

// Used for each of the three address boxes when the settings hold no value for it.
const QString kHttpDefault = QStringLiteral("http://");

// The design's boxes hold their captions in Verdana 6.75 point: "Delimiter:" is
// just that wide, the Advanced option's three lines just that high. Its stand-in
// at that size keeps every caption whole in one font.
constexpr double kFontPoints = 6.75;

// An option button whose caption wraps onto further lines, indicator at the top.
class WrappingRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // Works in two passes: the style paints the indicator from an option whose text was emptied,
    // then the caption is drawn separately with word wrap.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        // A one-line rectangle keeps the indicator beside the first caption line; with the full
        // height the style would centre it. A font 12 pixels high gives 14, unless the button
        // itself is lower.
        option.rect.setHeight(std::min(height(), fontMetrics().height() + 2));
        painter.drawControl(QStyle::CE_RadioButton, option);
        painter.drawItemText(TextArea(), kTextFlags, palette(), isEnabled(), text(), QPalette::WindowText);
    }
    // Accepts a click anywhere in the widget, so that the wrapped lines of the caption react like
    // the first one.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    QRect TextArea() const
    {
        // The caption starts to the right of the indicator: a width of 13 and a spacing of 6 give
        // an indent of 13 + 6 + 2 = 21 pixels.
        const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) +
                           style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this) + 2;
        return rect().adjusted(indent, 0, 0, 0);
    }
};

// A button with its picture above its caption, as the design's picture buttons
// draw them: beside the picture the longer captions would not fit.
class PictureButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The style draws only the bevel here. Picture and caption are then placed as one block,
    // centred vertically in the contents area.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const QSize picture = iconSize();
        // Measured with the flags used for drawing, so a caption that wraps onto two lines counts
        // with both.
        const int textHeight = fontMetrics().boundingRect(inside, kTextFlags, text()).height();
        // With 60 pixels inside, a picture of 24, the gap of 2 and a text of 22, 12 remain and the
        // block starts 6 down. If the block is too high the result would be negative; max then
        // keeps the picture at the top and lets the overflow fall below.
        const int top = inside.top() + std::max(0, (inside.height() - picture.height() - kGap - textHeight) / 2);
        const QRect pictureArea(inside.left() + (inside.width() - picture.width()) / 2, top, picture.width(),
                                picture.height());
        icon().paint(&painter, pictureArea, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // QRect::bottom is the last row inside the rectangle, so 1 is added to leave kGap whole
        // pixels between picture and caption.
        painter.drawItemText(QRect(inside.left(), pictureArea.bottom() + 1 + kGap, inside.width(), textHeight),
                             kTextFlags, palette(), isEnabled(), text(), QPalette::ButtonText);
    }

private:
    static constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    static constexpr int kGap = 2;
};

using namespace ControlTable;

#include "form4_controls.inc"

// The pictures on the buttons.
const struct {
    // Compared with the control's name in the adjust hook of BuildControls; a button without an
    // entry here gets no picture.
    const char* button;
    QStyle::StandardPixmap picture;
} kButtonPictures[] = {
    {"Command4", QStyle::SP_DialogOpenButton},       {"Command1", QStyle::SP_ArrowDown},
    {"cmdAdd", QStyle::SP_FileDialogNewFolder},      {"Command3", QStyle::SP_MessageBoxInformation},
    {"Command5", QStyle::SP_FileDialogContentsView}, {"Command2", QStyle::SP_ArrowUp},
};

} // namespace

// Marks a handler that yields as running. It survives the window: when the window is
// destroyed meanwhile it does nothing, and when the window was closed meanwhile the
// last running step lets it go.
class Form4::Step {
public:
    // Sets the flag at once, so a handler has to test its flag before it creates the Step. Without
    // a flag the Step only counts as running.
    explicit Step(Form4* window, bool Form4::*flag = nullptr) : m_window(window), m_flag(flag)
    {
        ++window->m_steps;
        if (flag)
            window->*flag = true;
    }
    // Runs on each way out of the handler, early returns included, so no return path has to reset
    // the flag itself.
    ~Step()
    {
        if (!m_window)
            return;
        if (m_flag)
            m_window->*m_flag = false;
        // With two handlers running in a closed window, the first to end lowers the count from 2
        // to 1 and leaves the window alone; the second reaches 0 and releases it. deleteLater
        // waits for the event loop, because the handler was called from a signal of one of the
        // window's own controls.
        if (--m_window->m_steps == 0 && m_window->m_closing)
            m_window->deleteLater();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    // The window is still there and not closing.
    bool alive() const { return m_window && !m_window->m_closing; }

private:
    // Turns null when the window is destroyed, which is what the destructor and alive rely on.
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
    setFont(DesignFont(kFontPoints, false));
    BuildControls();
    Wire();
    // Comes last because it fills controls that BuildControls made. The signals are already
    // connected, so loading a value can run its change handler, which stores the same value again.
    Form_Load();
}

Form4::~Form4() = default;

// Keeps one usable window per slot. An existing one is only brought forward, and the clearSaved
// passed in then goes unused. A window that is unloading is replaced in the slot by a new one,
// while the old one goes away on its own.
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

// The leading colons select the free function; without them the method would call itself without
// end.
QString Form4::backDir(const QString& address) { return ::backDir(address); }

void Form4::BuildControls()
{
    // Client area 9105 x 7785 twips, fixed, centred on the screen.
    setFixedSize(Px(this, 9105), Px(this, 7785));
    CentreOnScreen(this);

    ControlTableHooks hooks;
    // Makes the kinds that need a class or setup of their own and returns nullptr for the others.
    hooks.make = [](const ControlSpec& spec, QWidget* parent) -> QWidget* {
        if (spec.kind == Button) {
            auto* b = new PictureButton(QString::fromUtf8(spec.caption), parent);
            b->setAutoDefault(false);
            return b;
        }
        if (spec.kind == OptionButton)
            return new WrappingRadioButton(QString::fromUtf8(spec.caption), parent);
        if (spec.kind == ComboBox) {
            auto* c = new QComboBox(parent);
            c->setEditable(true);
            // A typed delimiter is used as typed: no completion, nothing added to the list.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
            for (const char* choice : kDelimiterChoices)
                c->addItem(QLatin1String(choice));
            // Index -1 together with the prompt text is how Command1_Click recognises that no
            // delimiter was chosen. The index is cleared first because changing it replaces the
            // edit text, which would wipe out the prompt.
            c->setCurrentIndex(-1);
            c->setEditText(QLatin1String(kDelimiterPrompt));
            return c;
        }
        return nullptr;
    };
    hooks.adjust = [this](const ControlSpec& spec, QWidget* w) {
        if (spec.kind != Button)
            return;
        // The cast holds because the make hook turns each Button into a PictureButton, which is a
        // QPushButton.
        auto* b = static_cast<QPushButton*>(w);
        for (const auto& p : kButtonPictures)
            if (qstrcmp(p.button, spec.name) == 0)
                b->setIcon(style()->standardIcon(p.picture));
        // PictureButton reads this size back when it works out the position of picture and
        // caption.
        b->setIconSize(QSize(24, 24));
    };
    const QHash<QString, QWidget*> controls = MakeControls(kControls, this, hooks);

    // From here on the members are set from the table by name. An element of a control array
    // carries its index in the name, as in Option1_1 for Option1[1].
    TableControl(controls, "TabStrip1", TabStrip1);
    TableControl(controls, "Frame1", Frame1);
    TableControl(controls, "Frame2", Frame2);
    TableControl(controls, "Frame3", Frame3);
    TableControl(controls, "Label1", Label1);
    TableControl(controls, "Label2", Label2);
    TableControl(controls, "Label3", Label3);
    TableControl(controls, "Label4", Label4);
    TableControl(controls, "Label9", Label9);
    TableControl(controls, "Label10", Label10);
    TableControl(controls, "Label11", Label11);
    TableControl(controls, "Label12", Label12);
    TableControl(controls, "SkinLabel1_0", SkinLabel1);
    TableControl(controls, "SkinLabel2_0", SkinLabel2);
    TableControl(controls, "SkinLabel3_0", SkinLabel3);
    TableControl(controls, "Option1_0", Option1[0]);
    TableControl(controls, "Option1_1", Option1[1]);
    TableControl(controls, "Text1", Text1);
    TableControl(controls, "Text2", Text2);
    TableControl(controls, "Text3", Text3);
    TableControl(controls, "Combo1", Combo1);
    TableControl(controls, "Command1", Command1);
    TableControl(controls, "cmdAdd", cmdAdd);
    TableControl(controls, "Command2", Command2);
    TableControl(controls, "Command3", Command3);
    TableControl(controls, "Command4", Command4);
    TableControl(controls, "Command5", Command5);
    TableControl(controls, "ListView1", ListView1);
    TableControl(controls, "Text4", Text4);
    TableControl(controls, "StatusBar1", StatusBar1);

    // The help text leaves the button room only on its last line.
    Label12->setGeometry(Label12->x(), Label12->y(), Command4->x() - Label12->x() - Px(this, 60), Label12->height());
    ListView1->setItems(&LinkCandidates);
    // Needed for the right click in ListView1_MouseUp, which selects all rows together.
    ListView1->setMultiSelect(true);

    // Setting a text leaves the cursor at its end; at 0, a prompt wider than the box shows its
    // beginning.
    Combo1->lineEdit()->setCursorPosition(0);

    // Created here because Form_Load sets its width, and SetStatus and StatusText use it without a
    // test.
    m_statusPanel = new QLabel(StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    StatusBar1->addWidget(m_statusPanel);
}

void Form4::Wire()
{
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(ListView1, &ListView::MouseUp, this, &Form4::ListView1_MouseUp);
    for (int i = 0; i < 2; ++i) {
        // Moving the choice makes both buttons emit toggled. Only the one that was switched on may
        // store its index, or the other could overwrite it.
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    connect(Text1, &QLineEdit::textChanged, this, &Form4::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form4::Text2_Change);
    connect(Text3, &QLineEdit::textChanged, this, &Form4::Text3_Change);
    // Handles choices from the list; -1 means no entry is chosen and is not passed on.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Combo1_Click();
    });
    // textEdited comes from the user's typing and not from texts set by code, so restoring the
    // text below does not call this handler again.
    connect(Combo1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typing makes the text the delimiter: no list entry stays chosen.
        if (Combo1->currentIndex() != -1) {
            const QSignalBlocker quiet(Combo1);
            // Read before the index changes, because clearing the index empties the edit field and
            // setting the text moves the cursor to the end. A character typed in the middle would
            // otherwise send the cursor away from the place of typing.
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

    // A box that has no stored value shows the default. A stored empty text counts as whatever
    // GetUserSetting returns for it.
    Text1->setText(GetUserSetting(QStringLiteral("getURL1"), kHttpDefault));
    Text2->setText(GetUserSetting(QStringLiteral("getURL2"), kHttpDefault));
    Text3->setText(GetUserSetting(QStringLiteral("getURL3"), kHttpDefault));

    // The default of -1 fails the range test and leaves the prompt in place. A stored 2 is taken
    // only if the box has at least three choices, so a value beyond the list is passed over.
    const std::optional<int> choice = ToInt16(GetUserSetting(QStringLiteral("getURLCombo"), QStringLiteral("-1")));
    if (choice && *choice >= 0 && *choice < Combo1->count())
        Combo1->setCurrentIndex(*choice);

    // A fixed width keeps the panel from growing and shrinking with the length of the status text.
    m_statusPanel->setFixedWidth(width());

    if (bUseSkin) {
        // Plain labels of the three frames get skin-label copies; a skin failure changes nothing.
        skinArrays.emplace_back(std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"),
                                                                 static_cast<::SkinLabel*>(SkinLabel1)));
        skinArrays.emplace_back(std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel2"),
                                                                 static_cast<::SkinLabel*>(SkinLabel2)));
        skinArrays.emplace_back(std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel3"),
                                                                 static_cast<::SkinLabel*>(SkinLabel3)));
        // The indexes 0 to 2 follow the order of the three additions above. The copies are made
        // before the skin is applied to the form.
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
        // Makes the yields and Step::alive answer false, so running handlers stop at their next
        // check. Because the event is ignored, WA_DeleteOnClose does not delete the window under
        // them.
        m_closing = true;
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// The returned function processes pending events and then tells whether the caller may go on. It
// holds a QPointer instead of a plain this, since those events can destroy the window, and tests
// it only afterwards.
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
    // insertPlainText writes at the cursor, which a click in the log may have moved; going to the
    // end first keeps the entries in order. No line break is added here.
    Text4->moveCursor(QTextCursor::End);
    Text4->insertPlainText(text);
    Text4->moveCursor(QTextCursor::End);
    Text4->ensureCursorVisible();
}

// ---- Settings and controls -------------------------------------------------------

void Form4::TabStrip1_Click()
{
    // Tab indexes start at 0, so the first tab is case 1. It shows Frame1 and Frame3 together, the
    // second shows Frame2 alone, and index -1, no tab, changes nothing.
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
    // A right click selects the whole list; rows count from 1, so the last one equals the count.
    const int rows = LinkCandidates.count();
    for (int row = 1; row <= rows; ++row)
        LinkCandidates.setSelected(row, true);
}

void Form4::Option1_Click(int index) { SaveUserSetting(QStringLiteral("getUrlOption"), QString::number(index)); }
// Stores the text on each change, key by key while typing, so closing the window has nothing left
// to save.
void Form4::Text1_Change() { SaveUserSetting(QStringLiteral("getURL1"), Text1->text()); }
void Form4::Text2_Change() { SaveUserSetting(QStringLiteral("getURL2"), Text2->text()); }
void Form4::Text3_Change() { SaveUserSetting(QStringLiteral("getURL3"), Text3->text()); }

void Form4::Combo1_Change()
{
    // After typing the index is -1, and that is what gets stored: the typed delimiter itself is
    // not kept, and the next window starts with the prompt.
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
    // Holds m_gettingLinks until the method returns by whichever path, and has to stand before the
    // first yield, where another click could arrive.
    Step step(this, &Form4::m_gettingLinks);
    const AutomationYield yield = MakeYield();
    const QPointer<Form4> self(this);
    // Handed to the extraction, which yields, so it checks for itself that the window still
    // exists.
    const auto status = [self](const QString& text) {
        if (self)
            self->SetStatus(text);
    };

    LinkCandidates.clear();
    QString list;
    if (Option1[0]->isChecked()) {
        const QString address = Text1->text();
        SetStatus(QStringLiteral("Conecting to ") + address);
        // Lets the status text reach the screen before the fetch begins.
        if (!yield())
            return;
        QString request = address; // the box keeps the address as typed
        // Unlike yield, this check processes no events itself; it only tells whether the result is
        // still wanted.
        const QString page = GetUrlSource(request, [&step] { return step.alive(); });
        if (!step.alive())
            return;
        list = ExtractExternalLinks(page, SiteBase(address), yield, status);
    } else {
        const int index = Combo1->currentIndex();
        // An index of -1 has two meanings: with the prompt still in the box nothing was chosen,
        // with other text the user typed a delimiter. DelimiterFor therefore gets both the index
        // and the text.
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
        const QString output = GetUrlSource(request, [&step] { return step.alive(); });
        if (!step.alive())
            return;
        list = DomainListFromScript(output, delimiter, yield);
    }
    // The extraction yields as well, and what follows uses members of the window.
    if (!step.alive())
        return;

    SetRedraw(true, ListView1);
    int added = 0;
    for (const QString& piece : SplitExtractedList(list)) {
        LinkCandidates.add(piece);
        ++added;
        SetStatus(QStringLiteral("Added %1 link(s)").arg(added));
        // Handling events after each row lets the count grow visibly, and a close ends the loop
        // before the next row is added.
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
    // The callback is held back when no row was added. It is also tested for being set, since
    // calling an empty std::function throws.
    if (AddSelectedCandidates(LinkCandidates, *m_list1) > 0 && m_clearSaved)
        m_clearSaved();
}

// ---- Site import -----------------------------------------------------------------

void Form4::Command4_Click()
{
    // The import yields now and then; a second one meanwhile would interleave rows.
    if (m_importing)
        return;
    // Stands before the file dialog, so the flag already holds while the user picks a file.
    Step step(this, &Form4::m_importing);
    FileDialogRequest request;
    request.title = QStringLiteral("Open");
    request.folder = SiteImportFolder();
    request.filter = QStringLiteral("Text Files (*.txt)");
    const QString path = ShowFileDialog(this, request);
    // An empty path means there is no file to read, and the method ends without a message.
    if (!step.alive() || path.isEmpty())
        return;

    const AutomationYield yield = MakeYield();
    const ImportFile file = ReadSiteImportFile(path, yield);
    if (!step.alive())
        return;
    if (!file.ok) {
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
        // If the list went away during a yield, the rows added to it went too, so there is nothing
        // left to report.
        if (!list1)
            return;
        AppendSiteEntry(*list1, site.website, site.number);
        ++added;
        // Leaves the loop instead of the method: if the window closes after 40 of 100 sites, those
        // 40 are in the list and clearSaved must still run for them.
        if (!slices.goOn())
            break;
    }
    if (added > 0 && clearSaved && list1)
        clearSaved();
    // The window's own parts are used again from here, so it has to be alive; the steps above
    // needed only the list and the callback.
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

    // Read once, so editing the box during the run does not change the requests for later rows.
    const QString tmpl = Text3->text();
    if (!m_list3 || m_list3->count() == 0) {
        SetStatus(QStringLiteral("You must perform a scan for reciprocal links first"));
        // Gives the message a chance to be painted. Its answer does not matter, since the method
        // returns either way.
        yield();
        return;
    }
    // The rows present now, followed through removals and sorts; rows added later
    // are not posted, rows removed meanwhile are skipped.
    QList<QPersistentModelIndex> rows;
    for (int i = 0; i < m_list3->count(); ++i)
        rows << QPersistentModelIndex(m_list3->index(i, 0));

    for (const QPersistentModelIndex& at : rows) {
        // Each round yields, so the list is tested again before the row's index is used.
        if (!m_list3)
            return;
        if (!at.isValid())
            continue;
        // Uses the row's present place: one that stood fifth passes 4 once a row above it is gone.
        // A row that yields no request is skipped without a status text.
        const std::optional<PostingRequest> request = PostingRequestForRow(*m_list3, at.row() + 1, tmpl);
        if (!request)
            continue;
        SetStatus(QStringLiteral("Sending Site %1: %2").arg(request->row).arg(request->site));
        if (!yield())
            return;
        QString address = request->url;
        const ScriptAnswer answer = RequestScript(address, yield);
        // The request can outlast the window, and AppendLog writes into one of its controls.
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
    // Works from the box as it stands now, so a template can be tried out before anything is
    // posted.
    MsgBox(this, UrlExampleText(Text3->text()), MsgOk, QLatin1String(kUrlExampleTitle));
}
