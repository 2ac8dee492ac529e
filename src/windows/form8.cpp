#include "windows/form8.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

#include "base/branding.h"
#include "controls/rtf_reader.h"
#include "base/services.h"
#include "base/settings_store.h"
#include "controls/skin.h"
#include "controls/window_services.h"
#include "controls/twips.h"

namespace {

// Design, in twips.
constexpr int kClientWidth = 10275;
constexpr int kClientHeight = 7995;
constexpr int kRtfHeight = 7515;
constexpr int kCheckLeft = 60;
constexpr int kCheckTop = 7620;
constexpr int kCheckWidth = 1995;
constexpr int kCheckHeight = 255;

const char kShowHelpKey[] = "showHelp";

QPointer<Form8>& LoadedHelpWindow()
{
    static QPointer<Form8> window;
    return window;
}

// What the window manager adds around a window; nothing before it has framed it.
QMargins FrameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Moves a window so that it lies wholly within `area`, frame included: into its middle
// when `centre`, otherwise as little as it takes. One larger than the area keeps its
// top left corner in it.
void MoveWithin(QWidget* window, const QRect& area, const QMargins& frame, bool centre)
{
    QRect outer = window->geometry().marginsAdded(frame);
    if (centre)
        outer.moveCenter(area.center());
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    window->move(outer.topLeft()); // a window's position is its frame's
}

} // namespace

Form8::Form8(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Readme/Help"));

    rtf1 = new QTextEdit(this);
    rtf1->setObjectName(QStringLiteral("rtf1"));
    rtf1->setReadOnly(true);
    rtf1->setAcceptRichText(true);

    Check1 = new QCheckBox(QStringLiteral("Show at Startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setChecked(true);

    resize(Px(this, kClientWidth), Px(this, kClientHeight));
    rtf1->setGeometry(0, 0, Px(this, kClientWidth), Px(this, kRtfHeight));
    PlaceTwips(Check1, kCheckLeft, kCheckTop, kCheckWidth, kCheckHeight);

    // Every change of the box writes the setting, the load's own included.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
}

Form8::~Form8()
{
    if (LoadedHelpWindow() == this)
        LoadedHelpWindow() = nullptr;
}

QString Form8::HelpFilePath()
{
    const QString path = AppPath() + QStringLiteral("/Help.rtf");
    if (QFileInfo::exists(path))
        return path;
    // The name compares ignoring case, as FileExists does: find the file's own spelling.
    const QStringList names = QDir(AppPath()).entryList(QDir::Files);
    for (const QString& name : names)
        if (name.compare(QLatin1String("Help.rtf"), Qt::CaseInsensitive) == 0)
            return AppPath() + QLatin1Char('/') + name;
    return path;
}

void Form8::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;

    // The help window has no plain labels, so skinning is the skin alone.
    if (bUseSkin)
        ApplySkinToForm(this);

    const QString path = HelpFilePath();
    if (!FileExists(path)) {
        m_missing = true;
        hide();
        return;
    }

    // A help file that is no rich text is shown as it is.
    if (!ReadRtfFile(path, rtf1->document())) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            rtf1->setPlainText(QString::fromLatin1(f.readAll()));
    }
    rtf1->moveCursor(QTextCursor::Start);
    SetTopMost(this, true);

    RegError error;
    const QString value = GetRegSetting(strProductName, QLatin1String(SettingsSection),
                                        QLatin1String(kShowHelpKey), QStringLiteral("1"), &error);
    if (error.number != 0)
        return;
    bool isNumber = false;
    const double number = value.trimmed().toDouble(&isNumber);
    if (!isNumber)
        return;
    // The box knows only checked (1) and unchecked (0); any other number leaves it.
    const qint64 state = qRound64(number);
    if (state == 0 || state == 1)
        Check1->setChecked(state == 1);
}

void Form8::Check1_Click()
{
    SaveRegSetting(strProductName, QLatin1String(SettingsSection), QLatin1String(kShowHelpKey),
                   Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Form8::setVisible(bool visible)
{
    // Without its help file the window stays hidden however it is asked to show.
    if (visible && m_missing)
        return;
    QWidget::setVisible(visible);
}

void Form8::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (LoadedHelpWindow() == this)
        LoadedHelpWindow() = nullptr;
    deleteLater();
}

void Form8::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The text takes whatever room the check box leaves below it.
    const int below = Px(this, kClientHeight - kRtfHeight);
    rtf1->setGeometry(0, 0, width(), std::max(0, height() - below));
    Check1->move(Px(this, kCheckLeft), rtf1->height() + Px(this, kCheckTop - kRtfHeight));
}

void Form8::PlaceOnScreenOf(QWidget* mainWindow, bool fresh)
{
    const QScreen* screen = WidgetScreen(mainWindow ? mainWindow : this);
    if (!screen)
        return;
    m_area = screen->availableGeometry();
    // Until the window manager has framed this window, the main window's frame stands
    // in for its own: both get the same.
    QMargins frame = FrameMargins(this);
    if (frame.isNull() && mainWindow)
        frame = FrameMargins(mainWindow->window());
    const bool elsewhere = !m_area.intersects(geometry().marginsAdded(frame));
    MoveWithin(this, m_area, frame, fresh || elsewhere);
    m_framePending = FrameMargins(this).isNull();
}

void Form8::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Framed at last: where the frame turned out larger than assumed, it still fits.
    if (m_framePending && !FrameMargins(this).isNull()) {
        m_framePending = false;
        MoveWithin(this, m_area, FrameMargins(this), false);
    }
}

Form8* HelpWindow() { return LoadedHelpWindow().data(); }

Form8* ShowHelpWindow(QWidget* mainWindow)
{
    Form8* window = LoadedHelpWindow().data();
    const bool fresh = !window;
    if (fresh) {
        window = new Form8;
        LoadedHelpWindow() = window;
        window->Form_Load();
    }
    // Wholly on the main window's screen, whether new or shown again.
    window->PlaceOnScreenOf(mainWindow, fresh);
    window->show();
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
    return window;
}

bool ShowHelpAtStartup()
{
    RegError error;
    const QString value = GetRegSetting(strProductName, QLatin1String(SettingsSection),
                                        QLatin1String(kShowHelpKey), QStringLiteral("1"), &error);
    return error.number != 0 || value == QLatin1String("1");
}

Form8* ShowHelpWindowAtStartup(QWidget* mainWindow)
{
    return ShowHelpAtStartup() ? ShowHelpWindow(mainWindow) : nullptr;
}

void UnloadHelpWindow()
{
    Form8* window = LoadedHelpWindow().data();
    if (!window)
        return;
    LoadedHelpWindow() = nullptr;
    window->hide();
    delete window;
}
