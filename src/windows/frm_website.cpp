#include "windows/frm_website.h"
#include "app/test_hooks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <cmath>
#include <functional>

#include "base/branding.h"
#include "controls/skin.h"
#include "controls/web_browser.h"
#include "controls/window_services.h"
#include "controls/control_table.h"
#include "controls/twips.h"

namespace {

using namespace ControlTable;

#include "frm_website_controls.inc"

std::function<void()>& EndProgramHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

bool bExitPending = false;
QString strBrowseTarget;

QPointer<frmWebsite> frmWebsite::s_current;

frmWebsite::frmWebsite(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmWebsite"));
    // Closing unloads the window; opening it again starts from the design.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(DesignFont(8.25, false));
    BuildControls();
    Wire();
}

frmWebsite::~frmWebsite()
{
    if (s_current == this)
        s_current = nullptr;
}

frmWebsite* frmWebsite::Open()
{
    strBrowseTarget = QStringLiteral("Website");
    if (!Current()) {
        // No parent: the window must survive the main window.
        s_current = new frmWebsite;
        s_current->Form_Load();
    }
    frmWebsite* w = s_current;
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

frmWebsite* frmWebsite::Current()
{
    return s_current && !s_current->m_unloaded ? s_current.data() : nullptr;
}

// A test seam, declared in app/test_hooks.h.
void SetEndProgramHookForTests(std::function<void()> hook) { EndProgramHook() = std::move(hook); }

frmWebsite::Twips frmWebsite::DesignTwips(const char* name)
{
    const ControlSpec& row = TableRow(kControls, name);
    return {float(row.left), float(row.top), float(row.width), float(row.height)};
}

void frmWebsite::Apply(QWidget* w, const Twips& t) const { PlaceTwips(w, t.left, t.top, t.width, t.height); }

void frmWebsite::BuildControls()
{
    // Design client area: 10545 x 8580 twips.
    resize(Px(this, 10545), Px(this, 8580));

    const QHash<QString, QWidget*> controls = MakeControls(kControls, this);
    TableControl(controls, "frmBrowser", frmBrowser);
    TableControl(controls, "Label5", Label5);
    TableControl(controls, "Text1", Text1);
    TableControl(controls, "Command3", Command3);
    TableControl(controls, "Command4", Command4);
    TableControl(controls, "Command5", Command5);
    TableControl(controls, "Command6", Command6);
    TableControl(controls, "Command7", Command7);
    TableControl(controls, "WebBrowser1", WebBrowser1);
    TableControl(controls, "SkinLabel1_0", SkinLabel1);
    TableControl(controls, "StatusBar1", StatusBar1);

    // What the layout changes, as designed.
    m_frmBrowser = DesignTwips("frmBrowser");
    m_Text1 = DesignTwips("Text1");
    m_Command3 = DesignTwips("Command3");
    m_WebBrowser1 = DesignTwips("WebBrowser1");
    m_statusBarHeight = DesignTwips("StatusBar1").height;

    AddPanel(); // the design's one panel
    PlaceStatusBar();
}

void frmWebsite::AddPanel()
{
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(m_panels.size() + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Long status texts must not widen the panel.
    panel->setMinimumWidth(0);
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(panel);
    m_panels << panel;
    m_panelWidths << 0.0f;
}

void frmWebsite::PlaceStatusBar()
{
    // Aligned to the bottom of the window, across its whole width.
    const int h = Px(this, m_statusBarHeight);
    StatusBar1->setGeometry(0, height() - h, width(), h);
}

void frmWebsite::Wire()
{
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    Text1->installEventFilter(this);
    connect(WebBrowser1, &WebBrowser::StatusTextChange, this,
            [this](const QString& text) { WebBrowser1_StatusTextChange(text); });
    connect(WebBrowser1, &WebBrowser::DownloadComplete, this, [this] { WebBrowser1_DownloadComplete(); });
    connect(WebBrowser1, &WebBrowser::DownloadBegin, this, [this] { WebBrowser1_DownloadBegin(); });
    connect(WebBrowser1, &WebBrowser::ProgressChange, this,
            [this](int progress, int progressMax) { WebBrowser1_ProgressChange(progress, progressMax); });
}

void frmWebsite::Form_Load()
{
    LoadBranding();
    AddPanel();
    setWindowTitle(strWebsite);
    SetTopMost(this, true);
    if (bUseSkin) {
        skinLabels = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"), SkinLabel1);
        CopyLabelsToSkin(this, {skinLabels.get()}, SkinLabelTarget::SameContainer);
        ApplySkinToForm(this);
    }
    // "Website" is the one target there is: the product web site.
    WebBrowser1->Navigate(strWebsite);
    strBrowseTarget = QStringLiteral("Website");
    setWindowState(windowState() | Qt::WindowMaximized);
    // In front of the other windows, without staying above them.
    SetTopMost(this, false);
    // Opening counts as loaded from here on, also for a window built directly.
    m_unloaded = false;
    s_current = this;
}

// Layout follows size changes and showing; a paint only draws, so it never moves
// the controls it is drawing.
void frmWebsite::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PlaceStatusBar();
    ResizeBrowser();
}

void frmWebsite::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceStatusBar();
    Form_Resize();
}

void frmWebsite::Form_Resize() { ResizeBrowser(); }

void frmWebsite::ResizeBrowser()
{
    // Worked in single precision on the twips values last set, each step on the
    // results of the ones before it.
    const float W = float(Tw(this, frameGeometry().width()));

    for (int i = 0; i < 2 && i < m_panels.size(); ++i) {
        m_panelWidths[i] = std::fabs(W / 2);
        m_panels[i]->setFixedWidth(Px(this, m_panelWidths[i]));
    }
    // The frame fills the window above the status bar and the page fills the frame
    // below the buttons, as far from the frame's lower line as from its right one.
    // Margins taken from the outer size would leave an empty strip at the right and
    // a band under the page, however wide the window's edges are.
    m_frmBrowser.height = std::fabs(float(Tw(this, height())) - m_statusBarHeight);
    m_frmBrowser.width = float(Tw(this, width()));
    m_Text1.width = std::fabs(m_frmBrowser.width - m_Text1.left - 300 - m_Command3.width);
    m_Command3.left = m_Text1.width + m_Text1.left + 100;
    m_WebBrowser1.width = std::fabs(m_frmBrowser.width - m_WebBrowser1.left - 100);
    m_WebBrowser1.height = std::fabs(m_frmBrowser.height - m_WebBrowser1.top - 100);

    Apply(frmBrowser, m_frmBrowser);
    Apply(Text1, m_Text1);
    Apply(Command3, m_Command3);
    Apply(WebBrowser1, m_WebBrowser1);
}

void frmWebsite::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
    QWidget::closeEvent(event);
}

void frmWebsite::Form_Unload()
{
    m_unloaded = true;
    if (s_current == this)
        s_current = nullptr;
    if (!bExitPending)
        return;
    // The main window is gone already: this window was the last reason to run.
    if (bUseSkin && objSkinHelper)
        objSkinHelper->Stop();
    if (EndProgramHook())
        EndProgramHook()();
    else
        QCoreApplication::quit();
}

bool frmWebsite::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Text1_KeyPress(13);
        // The key goes on to the address box either way.
    }
    return QWidget::eventFilter(watched, event);
}

void frmWebsite::Command3_Click()
{
    // Exactly as typed: the browser control decides what the text means, and a
    // text it refuses changes nothing.
    WebBrowser1->Navigate(Text1->text());
}

// Nothing to go back to, nothing loading: these do nothing and say nothing.
void frmWebsite::Command4_Click() { WebBrowser1->GoBack(); }
void frmWebsite::Command5_Click() { WebBrowser1->GoForward(); }
void frmWebsite::Command6_Click() { WebBrowser1->Stop(); }
void frmWebsite::Command7_Click() { WebBrowser1->Refresh(); }

void frmWebsite::Text1_KeyPress(int KeyAscii)
{
    if (KeyAscii == 13)
        Command3_Click();
}

void frmWebsite::WebBrowser1_StatusTextChange(const QString& Text)
{
    if (!m_panels.isEmpty())
        m_panels[0]->setText(Text);
}

void frmWebsite::WebBrowser1_DownloadComplete()
{
    Text1->setText(WebBrowser1->LocationURL());
    setWindowTitle(WebBrowser1->LocationName());
}

void frmWebsite::WebBrowser1_DownloadBegin() {}

void frmWebsite::WebBrowser1_ProgressChange(int, int) {}

QRectF frmWebsite::TwipsGeometry(const QWidget* control) const
{
    const Twips* t = nullptr;
    if (control == frmBrowser)
        t = &m_frmBrowser;
    else if (control == Text1)
        t = &m_Text1;
    else if (control == Command3)
        t = &m_Command3;
    else if (control == WebBrowser1)
        t = &m_WebBrowser1;
    else if (control == StatusBar1)
        return QRectF(0, Tw(this, StatusBar1->y()), Tw(this, width()), m_statusBarHeight);
    return t ? QRectF(t->left, t->top, t->width, t->height) : QRectF();
}

float frmWebsite::PanelWidth(int panel) const
{
    return panel >= 1 && panel <= m_panelWidths.size() ? m_panelWidths[panel - 1] : 0.0f;
}

int frmWebsite::PanelCount() const { return m_panels.size(); }

QLabel* frmWebsite::Panel(int panel) const
{
    return panel >= 1 && panel <= m_panels.size() ? m_panels[panel - 1] : nullptr;
}
