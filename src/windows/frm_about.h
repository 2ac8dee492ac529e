#pragma once
// The about box: product name, version, company name and web site. A double
// click on its picture plays a hidden animation in the browser window, but only
// in the build that carries the maker's own company name (MakerCompanyName).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class PictureBox;
class SkinLabel;
class SkinLabelArray;
class WebBrowser;

class frmAbout : public QWidget {
    Q_OBJECT
public:
    // Top-level; closing it unloads (deletes) it. Normally made by ShowAboutBox.
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // The load: caption, the four branding labels, the skin. Runs once.
    void Form_Load();
    // The hidden animation (see the header comment). Does nothing in other builds.
    void Picture1_DblClick();

    // The company name of the maker's in-house build, the only one with the animation.
    static QString MakerCompanyName();
    // The program's major and minor version numbers joined by ".".
    static QString VersionText();
    // The waiting page of the current or last animation run, in a temporary folder
    // of its own; empty before the first run.
    QString TempPagePath() const { return m_tempPage; }
    // The local page the animation ends on, "animation.html" in the program folder.
    static QString AnimationPagePath();

    // Where the animation ends; tests point it elsewhere.
    QString AnimationAddress;
    // How long each wait for the browser may take before the animation gives up.
    int WaitLimitMs = 15000;

    PictureBox* Picture1;
    SkinLabel* Label1;      // product name
    QLabel* Label2;         // "Version:"
    SkinLabel* lblVersion;
    QLabel* Label3;         // "Owned By:"
    SkinLabel* lblCompany;
    QLabel* Label4;         // "Website:"
    SkinLabel* lblWebsite;
    QLabel* Label5;         // the notice on the rights to the program
    std::unique_ptr<SkinLabelArray> SkinLabel1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RunAnimation();

    QString m_tempPage;

    bool m_loaded = false;
    bool m_animating = false;
};

// Opens the browser window (its load navigates to the product web site), shows
// it and returns its browser control; null when it cannot be opened. The main
// window sets it once the browser window exists; without it the animation has
// nowhere to play and does nothing.
using BrowserWindowOpener = std::function<WebBrowser*()>;
void SetBrowserWindowOpener(BrowserWindowOpener opener);

// ---- What the main window calls ----------------------------------------------

// The about box while one is open, else null.
frmAbout* AboutBox();
// The About menu's "About this software": loads the about box unless it is
// open, shows it modeless and brings it forward. Returns the box.
frmAbout* ShowAboutBox();
