#include "windows/form8.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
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

Form8* HelpWindow() { return LoadedHelpWindow().data(); }

Form8* ShowHelpWindow()
{
    Form8* window = LoadedHelpWindow().data();
    if (!window) {
        window = new Form8;
        LoadedHelpWindow() = window;
        window->Form_Load();
    }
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

Form8* ShowHelpWindowAtStartup() { return ShowHelpAtStartup() ? ShowHelpWindow() : nullptr; }

void UnloadHelpWindow()
{
    Form8* window = LoadedHelpWindow().data();
    if (!window)
        return;
    LoadedHelpWindow() = nullptr;
    window->hide();
    delete window;
}
