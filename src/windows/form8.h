#pragma once
// The help window "Readme/Help": shows the help file "Help.rtf" from the
// program folder and holds "Show at Startup", the machine-wide setting
// "showHelp" that decides whether the window opens when the program starts.
// One help window at a time; without its help file it stays hidden.

#include <QWidget>

class QCheckBox;
class QTextEdit;

class Form8 : public QWidget {
    Q_OBJECT
public:
    // Top-level; closing it unloads (deletes) it. Normally made by ShowHelpWindow.
    explicit Form8(QWidget* parent = nullptr);
    ~Form8() override;

    // The load: skins the window; with the help file there, shows it, keeps
    // the window on top and sets Check1 from "showHelp"; without it, the
    // window hides itself for as long as it is loaded. Runs once.
    void Form_Load();
    // Writes Check1's state to "showHelp" ("1" checked, "0" not).
    void Check1_Click();

    // The help file's full path in the program folder.
    static QString HelpFilePath();
    // True when the load found no help file (the window then never shows).
    bool HelpFileMissing() const { return m_missing; }

    QTextEdit* rtf1;
    QCheckBox* Check1;

    void setVisible(bool visible) override;

    // Moves the window, frame included, wholly onto the available area of the main
    // window's screen (the window's own without one): `fresh`, or coming from another
    // screen, into its middle; otherwise as little as it takes.
    void PlaceOnScreenOf(QWidget* mainWindow, bool fresh);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:

    bool m_loaded = false;
    bool m_missing = false;
    QRect m_area;               // where the last placing put the window
    bool m_framePending = false; // placed before the window manager framed it
};

// ---- What the main window calls ----------------------------------------------

// The help window while one is loaded (shown or hidden), else null.
Form8* HelpWindow();

// The Help menu's "View Help File": loads the help window unless it is loaded,
// puts it wholly on the main window's screen, then shows it modeless and brings it
// forward. Returns the window.
Form8* ShowHelpWindow(QWidget* mainWindow = nullptr);

// Start-up: "showHelp" read from the machine-wide store (a failed read counts
// as "1"); "1" opens the help window as ShowHelpWindow does. Returns the
// window it opened, or null.
Form8* ShowHelpWindowAtStartup(QWidget* mainWindow = nullptr);

// The main window's unload: closes the help window when one is loaded.
void UnloadHelpWindow();

// Whether the start-up opens the help window: "showHelp" is "1" or cannot be read.
bool ShowHelpAtStartup();
