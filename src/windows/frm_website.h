#pragma once
// The browser window: a small stand-alone web browser (address box, "Go",
// "Back", "Forward", "Stop", "Refresh", the browser control and a status bar).
//
// It is a top-level window of its own, never a child of the main window, so it
// outlives the main window: when the main window is closed while this window is
// open, the main window sets bExitPending and the program ends only when this
// window is closed.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class SkinLabel;
class SkinLabelArray;
class WebBrowser;

// The main window was closed while the browser window was open, so closing the
// browser window ends the program.
extern bool bExitPending;
// The page the browser window opens when it loads; "Website" is the product web site.
extern QString strBrowseTarget;

class frmWebsite : public QWidget {
    Q_OBJECT
public:
    // Builds the window as designed; nothing is loaded or shown yet (Open does that).
    explicit frmWebsite(QWidget* parent = nullptr);
    ~frmWebsite() override;

    // The main window's "Visit ..." button: sets strBrowseTarget to "Website", loads
    // the window unless it is open already (the load navigates to the product web
    // site), then shows it and brings it to the front. An open window is only
    // brought up again; it does not navigate anew.
    static frmWebsite* Open();
    // The open window; null when none is loaded (also once it has been closed).
    static frmWebsite* Current();

    // Handlers
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void Command3_Click(); // "Go"
    void Command4_Click(); // "Back"
    void Command5_Click(); // "Forward"
    void Command6_Click(); // "Stop"
    void Command7_Click(); // "Refresh"
    void Text1_KeyPress(int KeyAscii);
    void WebBrowser1_StatusTextChange(const QString& Text);
    void WebBrowser1_DownloadComplete();
    void WebBrowser1_DownloadBegin();
    void WebBrowser1_ProgressChange(int Progress, int ProgressMax);

    // Position and size in twips (left, top, width, height) as last set, for the
    // controls the layout moves: frmBrowser, Text1, Command3, WebBrowser1 and
    // StatusBar1. An empty rectangle for any other control.
    QRectF TwipsGeometry(const QWidget* control) const;
    // Width in twips of status panel 1 or 2 as last set; 0 for a panel not there.
    float PanelWidth(int panel) const;
    // The status bar's panels, in order (one in the design, two after the load).
    int PanelCount() const;
    QLabel* Panel(int panel) const; // 1-based; null when there is none

    QGroupBox* frmBrowser;
    QLabel* Label5;
    QLineEdit* Text1;
    QPushButton *Command3, *Command4, *Command5, *Command6, *Command7;
    WebBrowser* WebBrowser1;
    QStatusBar* StatusBar1;
    SkinLabel* SkinLabel1;                       // template of the skin-label copies, hidden
    std::unique_ptr<SkinLabelArray> skinLabels;  // SkinLabel1 and its copies, from the load on

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Twips {
        float left = 0, top = 0, width = 0, height = 0;
    };

    void BuildControls();
    void Wire();
    void ResizeBrowser();
    void AddPanel();
    void PlaceStatusBar();
    static Twips DesignTwips(const char* name);
    void Apply(QWidget* w, const Twips& t) const;

    Twips m_frmBrowser, m_Text1, m_Command3, m_WebBrowser1;
    float m_statusBarHeight = 0;
    QList<QLabel*> m_panels;
    QList<float> m_panelWidths;
    bool m_unloaded = false;

    static QPointer<frmWebsite> s_current;
};
