#pragma once
// The start-up window: the program starts with it. Its load reads the
// branding and prepares the skin every window uses; a short count later it
// opens the main window and hides itself, staying loaded until the main
// window's unload unloads it.

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class Skin;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    // Makes the main window with its load run completely, not yet shown; the
    // start-up window shows it. Called once.
    using MainWindowFactory = std::function<QWidget*()>;

    // Make it with new: Unload deletes it.
    explicit frmSplash(MainWindowFactory makeMainWindow, QWidget* parent = nullptr);
    ~frmSplash() override;

    // The start-up window while one exists (for the main window's unload).
    static frmSplash* Current();

    // The load: clears bExitPending, reads the branding, prepares the skin,
    // starts Timer2. Runs once; later calls do nothing.
    void Form_Load();
    // Form_Load, then shows the window.
    void Start();
    // Stops the count and deletes the window once control is back in the event loop.
    void Unload();

    // The main window the factory made; null before the 75th tick.
    QWidget* MainWindow() const { return m_mainWindow; }

    qint16 intTemp = 0;  // the timer's counter, 2 per tick
    QTimer* Timer2;      // 2 ms, off until the load
    Skin* skn;           // the skin every window is skinned with
    QLabel* Image1;      // the picture the window shows

public slots:
    void Timer2_Timer();

private:
    void PaintPicture();

    MainWindowFactory m_makeMainWindow;
    QPointer<QWidget> m_mainWindow;
    bool m_loaded = false;
};
