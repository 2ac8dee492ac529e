// The start-up window, the branding values and the skin layer.

#include "app/test_hooks.h"
#include "base/branding.h"
#include "windows/frm_splash.h"
#include "windows/frm_website.h"
#include "controls/skin.h"
#include "support/files.h"
#include "support/twips.h"
#include "support/patience.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

// Colours no default comes near, so a test sees where a colour came from.
const QColor kC1(0xC0, 0x30, 0x20);
// These colours must stay equal to Color1 to Color4 in TestSkinText(); a change on one side alone
// breaks the comparisons in the skin tests.
const QColor kC2(0x20, 0xC0, 0x40);
const QColor kC3(0x20, 0x40, 0xC0);
const QColor kC4(0x10, 0x10, 0x10);

// A complete skin text with all four colours under [Colors]. It ends in a newline so that rows
// such as "line not understood" can append a further line or bytes and spoil an otherwise good
// file.
QByteArray TestSkinText()
{
    return "; test skin\n[Skin]\nName=Test\n[Colors]\nColor1=#C03020\nColor2=#20C040\nColor3=#2040C0\n"
           "Color4=#101010\n";
}

// Renders the widget with its children and reads one pixel, so the result is what is drawn and not
// what the palette claims. The point is used as an image pixel, which equals a widget coordinate
// when the device pixel ratio is 1.
QColor PixelAt(QWidget* w, QPoint at)
{
    const QImage img = w->grab().toImage();
    return QColor(img.pixel(at));
}

// A window with frames and labels for the label copy:
//   FrameA: a1, a2 (hidden), a3, a design skin label, a picture box, a button
//   FrameB: b1 and FrameC (c1) inside it
//   the window itself: w1
// Arrays: SkinLabel1 (FrameA), SkinLabel2 (FrameB), SkinLabel3 (FrameC),
// SkinLabel4 (FrameA again, behind SkinLabel1), SkinLabelW (the window).
struct CopyWindow {
    // Declared first and therefore destroyed last: the arrays below go before the window that
    // holds their containers.
    QWidget window;
    QGroupBox* frameA;
    QGroupBox* frameB;
    QGroupBox* frameC;
    std::unique_ptr<SkinLabelArray> arr1, arr2, arr3, arr4, arrW;

    // Builds the window without showing it. The order in which the labels are made matters,
    // because copyLabels_data() expects copy indexes in that order: a1, a2, a3 become 1, 2, 3.
    CopyWindow()
    {
        window.resize(600, 400);
        frameA = new QGroupBox(QStringLiteral("A"), &window);
        frameA->setGeometry(10, 10, 280, 180);
        Label(frameA, "a1", "First A", {10, 20, 120, 18});
        // hide() marks the label itself as hidden. The others are merely not visible yet, since
        // the window is not shown, and report isHidden() as false.
        Label(frameA, "a2", "Hidden A", {10, 40, 120, 18})->hide();
        Label(frameA, "a3", "Third A", {10, 60, 120, 30})->setWordWrap(true);
        (new SkinLabel(QStringLiteral("design"), frameA))->setObjectName(QStringLiteral("aSkin"));
        (new PictureBox(frameA))->setObjectName(QStringLiteral("aPic"));
        new QPushButton(QStringLiteral("Go"), frameA);
        frameB = new QGroupBox(QStringLiteral("B"), &window);
        frameB->setGeometry(300, 10, 280, 300);
        Label(frameB, "b1", "First B", {10, 20, 120, 18});
        frameC = new QGroupBox(QStringLiteral("C"), frameB);
        frameC->setGeometry(10, 60, 250, 200);
        // A font and a size unlike the other labels', so that copyLabels() notices a copy that
        // keeps a default font instead of taking its label's.
        Label(frameC, "c1", "First C", {15, 25, 100, 22})->setFont(QFont(QStringLiteral("Verdana"), 14, QFont::Bold));
        Label(&window, "w1", "On the window", {10, 250, 150, 18});

        arr1 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel1"), frameA);
        arr2 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel2"), frameB);
        arr3 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel3"), frameC);
        arr4 = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabel4"), frameA);
        arrW = std::make_unique<SkinLabelArray>(QStringLiteral("SkinLabelW"), &window);
    }

    // Makes a label with a tool tip derived from its name, for example "tip of b1", which
    // skinLabelKeepsToolTip() compares against. The parent owns the label; it is returned so that
    // callers can chain one more setting.
    static QLabel* Label(QWidget* parent, const char* name, const char* text, QRect geometry)
    {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        l->setToolTip(QStringLiteral("tip of ") + QString::fromLatin1(name));
        return l;
    }

    // Searches at any depth, so a label in frame C, which lies inside frame B, is found from the
    // window as well.
    QLabel* Find(const QString& name) const { return window.findChild<QLabel*>(name); }

    // Looks through all five arrays, including those that Arrays() leaves out for the mode under
    // test. Gives nullptr for an unknown name.
    SkinLabelArray* Array(const QString& name) const
    {
        for (SkinLabelArray* a : {arr1.get(), arr2.get(), arr3.get(), arr4.get(), arrW.get()})
            if (a->Name() == name)
                return a;
        return nullptr;
    }

    // The arrays in the order a window of that kind tries them.
    std::vector<SkinLabelArray*> Arrays(SkinLabelTarget target) const
    {
        // The window's array comes first and SkinLabel1 second, so a label landing in SkinLabel1
        // would show that more than the first array was used.
        if (target == SkinLabelTarget::FirstArray)
            return {arrW.get(), arr1.get()};
        // SkinLabelW is left out on purpose: without it no array sits directly on the window, and
        // w1 has to stay uncopied. SkinLabel4 follows SkinLabel1 in the same frame and must get
        // nothing.
        return {arr1.get(), arr2.get(), arr3.get(), arr4.get()};
    }

    // Every skin label that copies the label, wherever it lies.
    QList<SkinLabel*> CopiesOf(const QLabel* label) const
    {
        // Goes by Source() over the whole window and not by the arrays, so a second copy or one
        // put in the wrong frame is found too.
        QList<SkinLabel*> out;
        for (SkinLabel* s : window.findChildren<SkinLabel*>())
            if (s->Source() == label)
                out.append(s);
        return out;
    }
};

} // namespace

// Each slot is a test of its own. QtTest calls init() before and cleanup() after every one of
// them, and for a test with a _data slot around each row, so no test may rely on what another left
// in the globals or in the program folder.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadBranding();

    void splashWindow();
    void splashLoadState();
    void splashShowsMainWindowAfter75Ticks();
    void splashSkinFile_data();
    void splashSkinFile();
    void splashWithoutMainWindow();
    void splashUnload();

    void skinFile_data();
    void skinFile();
    void brokenSkinKeepsColours();
    void shippedSkinMatchesDefaults();

    void applySkinToForm();
    void applySkinWithoutSkin();

    void copyLabels_data();
    void copyLabels();
    void copyLabelsCounts();
    void copyAgainAfterUnload();

    void skinLabelFollowsLabel();
    void skinLabelKeepsToolTip();
    void skinLabelGoesWithLabel();

    void helperSkinsMessageBoxes();

private:
    void ResetGlobals();
    // The program folder of the running test; init() makes it afresh and cleanup() removes it from
    // disk by destroying the object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Puts the program's globals back to an empty start. It runs on both sides of a test, so it has to
// cope with a helper or skin that is already gone.
void TestStartup::ResetGlobals()
{
    strProductName.clear();
    strCompanyName.clear();
    strWebsite.clear();
    strBrowseTarget.clear();
    bUseSkin = false;
    bExitPending = false;
    // Only let go, not deleted: the skin belongs to the start-up window or is a local variable of
    // a test, as in applySkinToForm().
    objSkin = nullptr;
    if (objSkinHelper) {
        // A test may end with the helper still running, as splashLoadState() can, so it is stopped
        // before it is deleted.
        objSkinHelper->Stop();
        delete objSkinHelper.data();
    }
}

// Starts a test with cleared globals and an empty program folder. As that folder holds no
// skin/default.skin, a start-up window falls back to the built-in colours unless the test writes
// the file first.
void TestStartup::init()
{
    ResetGlobals();
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes QtTest skip the test itself, so nothing runs against a folder that does
    // not exist.
    QVERIFY(m_dir->isValid());
    SetAppPathForTests(m_dir->path());
}

// Runs after a failed test as well, because a failing QVERIFY only leaves the test function. The
// program path is taken back before the folder behind it is removed.
void TestStartup::cleanup()
{
    ResetGlobals();
    SetAppPathForTests(QString());
    m_dir.reset();
}

// ---------------------------------------------------------------------------
// Branding

void TestStartup::loadBranding()
{
    // A leftover value that LoadBranding() has to overwrite; the two that follow have to survive
    // the call.
    strProductName = QStringLiteral("stale");
    bExitPending = true;
    strBrowseTarget = QStringLiteral("Website");

    LoadBranding();
    QCOMPARE(strProductName, QStringLiteral("LinkTally"));
    QCOMPARE(strCompanyName, QStringLiteral("Quentara"));
    QCOMPARE(strWebsite, QStringLiteral("linktally.example"));
    QVERIFY(bUseSkin);
    // Not LoadBranding's business.
    QVERIFY(bExitPending);
    QCOMPARE(strBrowseTarget, QStringLiteral("Website"));

    // A second call (the browser window's load) sets the same values again.
    strWebsite = QStringLiteral("changed.example");
    // Set to the opposite of the expected value, so the second call is seen to write it and not
    // merely to leave it alone.
    bUseSkin = false;
    LoadBranding();
    QCOMPARE(strWebsite, QStringLiteral("linktally.example"));
    QCOMPARE(strProductName, QStringLiteral("LinkTally"));
    QVERIFY(bUseSkin);
    // The site is stored as a bare host name, with no scheme in front.
    QVERIFY(!strWebsite.contains(QLatin1String("://")));
}

// ---------------------------------------------------------------------------
// Start-up window

void TestStartup::splashWindow()
{
    // The function handed in is what the window calls to make the main window. This one makes
    // none, as only the start-up window itself is looked at.
    auto* splash = new frmSplash([] { return nullptr; });
    QPointer<frmSplash> guard(splash);
    // Constructing the window starts nothing: the timer is set to 2 ms but idle, and the count
    // stands at 0 until the load.
    QVERIFY(!splash->Timer2->isActive());
    QCOMPARE(splash->Timer2->interval(), 2);
    QCOMPARE(splash->intTemp, qint16(0));

    // Called directly and not through Start(), so the window is laid out without being shown. The
    // load also starts the timer, which is why it is stopped at once, before an event loop can
    // deliver a tick.
    splash->Form_Load();
    splash->Timer2->stop(); // no main window is wanted here
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    // The design size is in twips, 1440 to the inch. At 96 dpi that is 15 to a pixel, so 7170 by
    // 4770 comes to 478 by 318.
    QCOMPARE(splash->size(), QSize(Px(7170), Px(4770)));
    const QRect area = splash->screen()->availableGeometry();
    // The centre of a rectangle is rounded to whole pixels, so each axis may be off by one; the
    // two together give the allowed distance of 2.
    QVERIFY2((splash->geometry().center() - area.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("not centred: %1,%2 vs %3,%4")
                            .arg(splash->geometry().center().x())
                            .arg(splash->geometry().center().y())
                            .arg(area.center().x())
                            .arg(area.center().y())));
    QCOMPARE(splash->Image1->geometry(), splash->rect());
    QVERIFY(!splash->Image1->pixmap().isNull());
    // The size is compared in device independent units, since on a dense screen the pixmap may
    // hold more pixels than the window has units.
    QCOMPARE(splash->Image1->pixmap().deviceIndependentSize().toSize(), splash->size());
    delete splash;
    QVERIFY(guard.isNull());
}

void TestStartup::splashLoadState()
{
    // The temporary folder starts without a skin subfolder, so WriteFile() has to create it along
    // with the file.
    QVERIFY(WriteFile(m_dir->path() + QStringLiteral("/skin/default.skin"), TestSkinText()));
    // Unlike LoadBranding(), which leaves this flag alone, the load of the start-up window has to
    // clear it.
    bExitPending = true;
    strProductName = QStringLiteral("stale");

    auto* splash = new frmSplash([] { return nullptr; });
    // The constructor already registers the window as the current one; Form_Load() is not needed
    // for that.
    QCOMPARE(frmSplash::Current(), splash);
    splash->Form_Load();

    QVERIFY(!bExitPending);
    QCOMPARE(strProductName, QStringLiteral("LinkTally"));
    QVERIFY(bUseSkin);
    QVERIFY(splash->Timer2->isActive());
    // Still 0 although the timer runs: ticks arrive through the event loop, and none has run since
    // the load.
    QCOMPARE(splash->intTemp, qint16(0));

    // The skin every window uses is the start-up window's, read from the program folder.
    QCOMPARE(objSkin.data(), splash->skn);
    QCOMPARE(splash->skn->Color(1), kC1);
    QCOMPARE(splash->skn->Name(), QStringLiteral("Test"));
    // The start-up window is skinned itself.
    QCOMPARE(splash->palette().color(QPalette::Window), kC2);
    // The helper runs with that skin.
    QVERIFY(objSkinHelper);
    QVERIFY(objSkinHelper->IsRunning());
    QCOMPARE(objSkinHelper->GetSkin(), splash->skn);

    // A second load changes nothing and creates no second helper.
    SkinHelper* helper = objSkinHelper.data();
    // Loading twice must reuse the running helper; comparing the addresses shows that it was not
    // replaced.
    splash->Form_Load();
    QCOMPARE(objSkinHelper.data(), helper);

    // The skin goes with the window, and objSkin turns null by itself instead of pointing at a
    // deleted object.
    delete splash;
    QVERIFY(objSkin.isNull());
    QCOMPARE(frmSplash::Current(), nullptr);
}

void TestStartup::splashShowsMainWindowAfter75Ticks()
{
    // Declared before it is assigned because the function passed to the constructor refers to it.
    // That function runs only from the last tick, long after the assignment.
    frmSplash* splash = nullptr;
    // The starting values are the opposite of what is expected, such as -1 ticks and an active
    // timer, so a main window that was never made cannot pass the checks.
    int made = 0, ticks = 0, ticksAtMake = -1;
    qint16 countAtMake = -1;
    bool splashVisibleAtMake = false, timerActiveAtMake = true;
    bool splashVisibleAtShow = false;
    QPointer<QWidget> main;

    // Reports the moment it is shown through a callback. A class local to a function cannot carry
    // Q_OBJECT, so a signal is not available here.
    struct MainWindow : QWidget {
        std::function<void()> onShow;
        void showEvent(QShowEvent*) override
        {
            if (onShow)
                onShow();
        }
    };

    // Stands in for making the main window and records the state at that moment. The wait inside
    // it lasts 30 ms, room for 15 ticks of 2 ms, so a timer left running would show up in the
    // counts.
    splash = new frmSplash([&]() -> QWidget* {
        ++made;
        ticksAtMake = ticks;
        countAtMake = splash->intTemp;
        splashVisibleAtMake = splash->isVisible();
        timerActiveAtMake = splash->Timer2->isActive();
        // The main window's load yields to the event loop; no tick may come in.
        QTest::qWait(30);
        auto* w = new MainWindow;
        w->resize(300, 200);
        // Called from within show(), which catches the start-up window's state at the very moment
        // the main window appears.
        w->onShow = [&] { splashVisibleAtShow = splash->isVisible(); };
        main = w;
        return w;
    });
    QPointer<frmSplash> guard(splash);
    // Counted after the start-up window's own handler, so the 75th tick is
    // counted only once the main window is made.
    connect(splash->Timer2, &QTimer::timeout, this, [&] { ++ticks; });

    splash->Start();
    QVERIFY(splash->isVisible());
    QVERIFY(splash->Timer2->isActive());
    QCOMPARE(made, 0);

    QTRY_VERIFY_WITH_TIMEOUT(main && main->isVisible(), kPatienceMs);
    QCOMPARE(made, 1);
    // The count rises by 2 per tick, the timer's interval in milliseconds, so 75 ticks end at 150.
    QCOMPARE(countAtMake, qint16(150));
    // The window's handler for tick 75 makes the main window before the test's own handler has
    // counted that tick. So 74 are counted at that point and 75 afterwards.
    QCOMPARE(ticksAtMake, 74);
    QCOMPARE(ticks, 75);
    QVERIFY(!timerActiveAtMake);
    QVERIFY(splashVisibleAtMake);
    QVERIFY(splashVisibleAtShow); // hidden only after the main window is shown
    QCOMPARE(splash->MainWindow(), main.data());

    // Hidden but still loaded; the count stays where it stopped.
    QVERIFY(guard);
    QVERIFY(!splash->isVisible());
    QCOMPARE(frmSplash::Current(), splash);
    // Long enough for 25 more ticks if the timer had been started again.
    QTest::qWait(50);
    QCOMPARE(made, 1);
    QCOMPARE(ticks, 75);
    QCOMPARE(splash->intTemp, qint16(150));
    QVERIFY(!splash->Timer2->isActive());

    // The main window is deleted by the test here, before the start-up window that still returns
    // it from MainWindow() is unloaded.
    delete main.data();
    // Unload() does not delete the window on the spot, so the check that follows runs the event
    // loop until the guard is null.
    splash->Unload();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kPatienceMs);
}

void TestStartup::splashSkinFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no skin file at all
    QTest::addColumn<bool>("fromFile");

    QTest::newRow("good skin") << TestSkinText() << true;
    QTest::newRow("no skin file") << QByteArray() << false;
    // Color1 is good and only Color2 is not, yet the built-in colours are expected for both: a
    // file counts as a whole or not at all.
    QTest::newRow("broken skin") << QByteArray("[Colors]\nColor1=#C03020\nColor2=not a colour\n") << false;
    // The length is given because the bytes contain zeros, at the first of which a string without
    // a length would end.
    QTest::newRow("binary junk") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
}

// Whatever the skin file, the program goes on: the main window comes up,
// skinned from the file or with the built-in colours.
void TestStartup::splashSkinFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fromFile);
    // An empty array means that no file is written, so a present but empty file is not covered
    // here; skinFile() has a row for it.
    if (!content.isEmpty())
        QVERIFY(WriteFile(m_dir->path() + QStringLiteral("/skin/default.skin"), content));

    QPointer<QWidget> main;
    QPointer<QPushButton> button;
    auto* splash = new frmSplash([&]() -> QWidget* {
        // A main window skins itself in its load, as every window does.
        auto* w = new QWidget;
        button = new QPushButton(QStringLiteral("Start"), w);
        // Takes its colours from the global objSkin, which the start-up window's load has set by
        // the time this function is called.
        ApplySkinToForm(w);
        main = w;
        return w;
    });
    QPointer<frmSplash> guard(splash);
    splash->Start();
    QTRY_VERIFY_WITH_TIMEOUT(main && main->isVisible(), kPatienceMs);
    QVERIFY(!splash->isVisible());

    const QColor want1 = fromFile ? kC1 : Skin::DefaultColor(1);
    const QColor want2 = fromFile ? kC2 : Skin::DefaultColor(2);
    QCOMPARE(objSkin.data(), splash->skn);
    QCOMPARE(splash->skn->Color(1), want1);
    QCOMPARE(splash->skn->Color(2), want2);
    // The error text is empty exactly when the file was used. A missing file leaves a message as
    // well, although the program goes on without stopping.
    QCOMPARE(splash->skn->ErrorString().isEmpty(), fromFile);
    // Read from the button and not from the skin, which proves that the colours got as far as the
    // main window's controls.
    QCOMPARE(button->palette().color(QPalette::Button), want1);
    QCOMPARE(main->palette().color(QPalette::Window), want2);

    delete main.data();
    splash->Unload();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kPatienceMs);
}

void TestStartup::splashWithoutMainWindow()
{
    int made = 0;
    auto* splash = new frmSplash([&]() -> QWidget* {
        ++made;
        return nullptr;
    });
    // Otherwise closing or hiding the last window could end the application and with it the tests
    // that follow.
    splash->setAttribute(Qt::WA_QuitOnClose, false); // the test application goes on
    QPointer<frmSplash> guard(splash);
    splash->Start();
    QTRY_VERIFY_WITH_TIMEOUT(made == 1, kPatienceMs);
    // With nullptr from the function there is nothing to show, but the start-up window is put away
    // all the same and the timer is not started for another try.
    QVERIFY(!splash->isVisible());
    QVERIFY(!splash->Timer2->isActive());
    QCOMPARE(splash->MainWindow(), nullptr);
    // Gives a timer that was wrongly restarted the time to ask for a main window again; the count
    // has to stay at 1.
    QTest::qWait(30);
    QCOMPARE(made, 1);
    delete splash;
}

void TestStartup::splashUnload()
{
    auto* splash = new frmSplash([] { return nullptr; });
    QPointer<frmSplash> guard(splash);
    splash->Start();
    QVERIFY(objSkin);
    // The timer stops and the window hides within the call, as the next two checks run without an
    // event loop. Only the deletion is put off until events are handled.
    splash->Unload();
    QVERIFY(!splash->Timer2->isActive());
    QVERIFY(!splash->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kPatienceMs);
    QCOMPARE(frmSplash::Current(), nullptr);
    // The skin went with it: later windows stay unskinned instead of crashing.
    QVERIFY(objSkin.isNull());
    QWidget w;
    auto* b = new QPushButton(&w);
    // Taken before the call, since the default button colour depends on the platform's style and
    // cannot be written down as a constant.
    const QColor before = b->palette().color(QPalette::Button);
    ApplySkinToForm(&w);
    QCOMPARE(b->palette().color(QPalette::Button), before);
}

// ---------------------------------------------------------------------------
// Skin files

void TestStartup::skinFile_data()
{
    // The columns are the file's bytes, whether the file is written at all, whether loading
    // succeeds, and the expected colours 1 and 3. Colours 2 and 4 are covered by the loop over all
    // four in skinFile() when loading fails.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QColor>("c1");
    QTest::addColumn<QColor>("c3");

    // What a refused file has to leave behind in a skin that has loaded nothing before.
    const QColor d1 = Skin::DefaultColor(1), d3 = Skin::DefaultColor(3);
    QTest::newRow("complete") << TestSkinText() << true << true << kC1 << kC3;
    QTest::newRow("any case, spaces, CRLF")
        << QByteArray("[COLORS]\r\n  color1 = #c03020  \r\nCOLOR2=#20c040\r\nColor3=#2040C0\r\nColor4=#101010\r\n")
        << true << true << kC1 << kC3;
    // The short form doubles each digit, so #0f0 is #00ff00; navy is 0, 0, 128.
    QTest::newRow("colour names and short hex")
        << QByteArray("[Colors]\nColor1=red\nColor2=#0f0\nColor3=navy\nColor4=black\n") << true << true
        << QColor(255, 0, 0) << QColor(0, 0, 128);
    // With eight digits the first two are the alpha value. #80C03020 has to come out as opaque
    // #C03020, and #002040C0 as opaque too, although its alpha is 0.
    QTest::newRow("alpha dropped")
        << QByteArray("[Colors]\nColor1=#80C03020\nColor2=#20C040\nColor3=#002040C0\nColor4=#101010\n") << true
        << true << kC1 << kC3;
    // Color5 and Glow do no harm within [Colors], and neither does a section of another name; only
    // the four known colours are required.
    QTest::newRow("unknown keys and sections ignored")
        << QByteArray("[Fonts]\nFace=Verdana\n[Colors]\nColor1=#C03020\nColor5=#000000\nColor2=#20C040\n"
                      "Color3=#2040C0\nColor4=#101010\nGlow=yes\n")
        << true << true << kC1 << kC3;
    // Color4 is left out. The three good colours do not save the file.
    QTest::newRow("a colour missing") << QByteArray("[Colors]\nColor1=#C03020\nColor2=#20C040\nColor3=#2040C0\n")
                                      << true << false << d1 << d3;
    // The G in #20C04G is no hexadecimal digit.
    QTest::newRow("not a colour")
        << QByteArray("[Colors]\nColor1=#C03020\nColor2=#20C04G\nColor3=#2040C0\nColor4=#101010\n") << true << false
        << d1 << d3;
    QTest::newRow("empty colour")
        << QByteArray("[Colors]\nColor1=\nColor2=#20C040\nColor3=#2040C0\nColor4=#101010\n") << true << false << d1
        << d3;
    // All four keys are there and well formed, but under [Skin], where they do not count.
    QTest::newRow("colours outside [Colors]")
        << QByteArray("[Skin]\nColor1=#C03020\nColor2=#20C040\nColor3=#2040C0\nColor4=#101010\n") << true << false
        << d1 << d3;
    QTest::newRow("line not understood")
        << (TestSkinText() + "this is not a skin line\n") << true << false << d1 << d3;
    QTest::newRow("unclosed section") << QByteArray("[Colors\nColor1=#C03020\n") << true << false << d1 << d3;
    // Same content as "missing file", told apart by the exists column: here a file of zero bytes
    // is written.
    QTest::newRow("empty file") << QByteArray() << true << false << d1 << d3;
    // The three bytes come after a complete, valid text, so their presence alone is the reason to
    // refuse the file. The length is given because the first byte is a zero.
    QTest::newRow("binary") << (TestSkinText() + QByteArray("\0\1\2", 3)) << true << false << d1 << d3;
    // Adds 71680 semicolons, which form one long comment line. Nothing in it is wrong as text, so
    // only the size can lead to the refusal.
    QTest::newRow("too large") << (TestSkinText() + QByteArray(70 * 1024, ';')) << true << false << d1 << d3;
    QTest::newRow("missing file") << QByteArray() << false << false << d1 << d3;
}

void TestStartup::skinFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(bool, ok);
    QFETCH(QColor, c1);
    QFETCH(QColor, c3);

    const QString path = m_dir->path() + QStringLiteral("/test.skin");
    if (exists)
        QVERIFY(WriteFile(path, content));

    // A new object for each row, so the defaults expected after a failure are not left over from
    // an earlier load.
    Skin skin;
    QCOMPARE(skin.LoadSkinFile(path), ok);
    QCOMPARE(skin.Color(1), c1);
    QCOMPARE(skin.Color(3), c3);
    QCOMPARE(skin.Color(1).alpha(), 255);
    QCOMPARE(skin.Color(3).alpha(), 255);
    QCOMPARE(skin.ErrorString().isEmpty(), ok);
    // The path is recorded only on success; a refused file does not count as the skin file.
    QCOMPARE(skin.SkinFile(), ok ? path : QString());
    if (!ok) {
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(skin.Color(n), Skin::DefaultColor(n));
    }
    // Colours are numbered 1 to 4. A number just outside gives an invalid colour and not a
    // neighbouring one.
    QVERIFY(!skin.Color(0).isValid());
    QVERIFY(!skin.Color(5).isValid());
}

void TestStartup::brokenSkinKeepsColours()
{
    const QString good = m_dir->path() + QStringLiteral("/good.skin");
    const QString bad = m_dir->path() + QStringLiteral("/bad.skin");
    QVERIFY(WriteFile(good, TestSkinText()));
    // The bad value comes last. A loader that stored colours while reading would have set the
    // first three to black before noticing it.
    QVERIFY(WriteFile(bad, "[Colors]\nColor1=#000000\nColor2=#000000\nColor3=#000000\nColor4=bogus\n"));
    Skin skin;
    QVERIFY(skin.LoadSkinFile(good));
    QVERIFY(!skin.LoadSkinFile(bad));
    // Nothing of the broken file got in, not even its good colours.
    QCOMPARE(skin.Color(1), kC1);
    QCOMPARE(skin.Color(2), kC2);
    QCOMPARE(skin.Color(3), kC3);
    QCOMPARE(skin.Color(4), kC4);
    // The path stays with the colours: both still come from the file that loaded last.
    QCOMPARE(skin.SkinFile(), good);
    // The message names the key at fault, so that whoever edits a skin can find the line.
    QVERIFY(skin.ErrorString().contains(QLatin1String("Color4")));
}

void TestStartup::shippedSkinMatchesDefaults()
{
    // Looks the file up relative to the test's source and gives an empty string when it is not
    // found, hence the check with a message of its own.
    const QString path = QFINDTESTDATA("../resources/skin/default.skin");
    QVERIFY2(!path.isEmpty(), "resources/skin/default.skin not found");
    Skin skin;
    QVERIFY2(skin.LoadSkinFile(path), qPrintable(skin.ErrorString()));
    // Without its file the program looks the same as with it.
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(skin.Color(n), Skin::DefaultColor(n));
    QVERIFY(!skin.Name().isEmpty());
}

// ---------------------------------------------------------------------------
// Skinning a window

void TestStartup::applySkinToForm()
{
    const QString path = m_dir->path() + QStringLiteral("/test.skin");
    QVERIFY(WriteFile(path, TestSkinText()));
    Skin skin;
    QVERIFY(skin.LoadSkinFile(path));
    // The global points at a local variable. It is declared before the window, so it is destroyed
    // after it and is there for as long as the window is.
    objSkin = &skin;

    QWidget w;
    w.resize(400, 300);
    auto* button = new QPushButton(QStringLiteral("Go"), &w);
    button->setGeometry(10, 10, 120, 40);
    auto* frame = new QGroupBox(QStringLiteral("Frame"), &w);
    frame->setGeometry(150, 10, 200, 150);
    auto* inner = new QPushButton(QStringLiteral("Inner"), frame); // buttons in frames too
    inner->setGeometry(10, 30, 100, 30);
    auto* picture = new PictureBox(frame);
    picture->setGeometry(10, 70, 80, 60);
    auto* edit = new QLineEdit(&w);
    edit->setGeometry(10, 60, 120, 24);
    auto* check = new QCheckBox(QStringLiteral("Check"), &w);
    check->setGeometry(10, 90, 120, 24);
    // The check box gets a colour of its own beforehand. Magenta is no skin colour, so finding it
    // again shows that the skin did not write over it.
    QPalette own = check->palette();
    own.setColor(QPalette::WindowText, Qt::magenta);
    check->setPalette(own);
    auto* label = new QLabel(QStringLiteral("Label"), &w);
    label->setGeometry(10, 120, 120, 20);
    auto* skinLabel = new SkinLabel(QStringLiteral("Skin"), &w);
    skinLabel->setGeometry(10, 150, 120, 20);
    // Another window parented to this one is skinned on its own.
    auto* dialog = new QDialog(&w);
    auto* dialogButton = new QPushButton(QStringLiteral("OK"), dialog);

    // These are taken before the skin is applied; what has to stay unchanged is compared with them
    // at the end.
    const QColor editBase = edit->palette().color(QPalette::Base);
    const QColor editText = edit->palette().color(QPalette::Text);
    const QColor checkButton = check->palette().color(QPalette::Button);
    const QColor dialogButtonColor = dialogButton->palette().color(QPalette::Button);

    ApplySkinToForm(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Colour 1 on buttons, colour 3 on picture boxes: set and actually drawn.
    for (QPushButton* b : {button, inner}) {
        QCOMPARE(b->palette().color(QPalette::Button), kC1);
        // Five pixels from the left edge at half height: inside the border, and left of the
        // centred caption whose text would spoil the colour.
        QCOMPARE(PixelAt(b, QPoint(5, b->height() / 2)), kC1);
    }
    QCOMPARE(picture->palette().color(QPalette::Window), kC3);
    QCOMPARE(PixelAt(picture, picture->rect().center()), kC3);

    // The window takes colour 2 as background and colour 4 as text; skin labels go with it.
    QCOMPARE(w.palette().color(QPalette::Window), kC2);
    QCOMPARE(w.palette().color(QPalette::WindowText), kC4);
    // The bottom right corner is free of controls: the frame ends at 350 by 160 in a window of 400
    // by 300.
    QCOMPARE(PixelAt(&w, QPoint(w.width() - 3, w.height() - 3)), kC2);
    QCOMPARE(skinLabel->palette().color(QPalette::WindowText), kC4);

    // A copy of a label in a frame is no box of its own: what the frame shows
    // around it shows behind it. And it covers its label: a red label under
    // the copy leaves no red on the screen (the test colours have no pixel
    // redder than green).
    auto* framed = new QLabel(QStringLiteral("Framed WWW"), frame);
    framed->setGeometry(100, 70, 90, 20);
    QPalette red = framed->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    framed->setPalette(red);
    // A child added to a visible window stays hidden until it is shown. This has to come before
    // the copying, because a copy takes over its label's hidden state.
    framed->show(); // the window is on screen already
    SkinLabelArray arr(QStringLiteral("SkinLabel1"), frame);
    // Only the framed label counts. The other plain label lies directly on the window, where no
    // array is given, so the result is 1.
    QCOMPARE(CopyLabelsToSkin(&w, {&arr}, SkinLabelTarget::SameContainer), 1);
    // Applied a second time because the copy did not exist during the first call.
    ApplySkinToForm(&w);
    QVERIFY(arr[1]->isVisible());
    QTest::qWait(20);
    const QImage shot = w.grab().toImage();
    // The label's position is relative to the frame, while the picture is of the whole window, so
    // it is mapped first.
    const QRect framedOnWindow(framed->mapTo(&w, QPoint(0, 0)), framed->size());
    // Compares a pixel just inside the copy's right edge with one four pixels outside it, on the
    // same row. A copy that painted its own background would differ from the frame there.
    QCOMPARE(QColor(shot.pixel(framedOnWindow.topRight() + QPoint(-1, 1))),
             QColor(shot.pixel(framedOnWindow.topRight() + QPoint(4, 1))));
    int darkText = 0;
    for (int y = framedOnWindow.top(); y <= framedOnWindow.bottom(); ++y) {
        for (int x = framedOnWindow.left(); x <= framedOnWindow.right(); ++x) {
            const QColor c(shot.pixel(x, y));
            // Blends of colour 2 (32, 192, 64) and colour 4 (16, 16, 16) never have more red than
            // green. The margin of 8 allows for rounding, while pure red is far beyond it.
            QVERIFY2(c.red() <= c.green() + 8, qPrintable(QStringLiteral("red at %1,%2").arg(x).arg(y)));
            // Green is 192 in colour 2 and 16 in colour 4, so a value below 100 means a pixel at
            // least about half covered by text. Without this count an empty copy would pass the
            // check for red.
            if (c.green() < 100)
                ++darkText;
        }
    }
    QVERIFY(darkText > 0); // the copy's text is there

    // Everything else keeps its colours.
    QCOMPARE(edit->palette().color(QPalette::Base), editBase);
    QCOMPARE(edit->palette().color(QPalette::Text), editText);
    // An empty style sheet as well as equal colours: a skin set through a style sheet would not
    // necessarily show in the palette.
    QVERIFY(edit->styleSheet().isEmpty());
    QCOMPARE(check->palette().color(QPalette::WindowText), QColor(Qt::magenta));
    QCOMPARE(check->palette().color(QPalette::Button), checkButton);
    QVERIFY(check->styleSheet().isEmpty());
    QVERIFY(label->styleSheet().isEmpty());
    QCOMPARE(dialogButton->palette().color(QPalette::Button), dialogButtonColor);
    QVERIFY(dialogButton->styleSheet().isEmpty());
}

void TestStartup::applySkinWithoutSkin()
{
    QVERIFY(objSkin.isNull());
    QWidget w;
    auto* b = new QPushButton(QStringLiteral("Go"), &w);
    auto* p = new PictureBox(&w);
    const QPalette buttonBefore = b->palette();
    const QPalette windowBefore = w.palette();
    ApplySkinToForm(&w);
    // A null window is accepted and ignored; the checks below show that the real window is
    // untouched too.
    ApplySkinToForm(nullptr);
    QCOMPARE(b->palette().color(QPalette::Button), buttonBefore.color(QPalette::Button));
    QCOMPARE(w.palette().color(QPalette::Window), windowBefore.color(QPalette::Window));
    QVERIFY(b->styleSheet().isEmpty());
    QVERIFY(p->styleSheet().isEmpty());
}

// ---------------------------------------------------------------------------
// Label copy

void TestStartup::copyLabels_data()
{
    // The mode travels as an int and is cast back in copyLabels().
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("array"); // empty: not copied
    QTest::addColumn<int>("index");

    const int same = int(SkinLabelTarget::SameContainer);
    const int first = int(SkinLabelTarget::FirstArray);
    QTest::newRow("frame A, first") << same << "a1" << "SkinLabel1" << 1;
    // A hidden label is copied and takes up an index like the others, so a3 gets 3 and not 2.
    QTest::newRow("frame A, hidden") << same << "a2" << "SkinLabel1" << 2;
    QTest::newRow("frame A, third") << same << "a3" << "SkinLabel1" << 3;
    QTest::newRow("frame B") << same << "b1" << "SkinLabel2" << 1;
    // Frame C lies within frame B, yet its label goes to the array of its immediate parent and not
    // to SkinLabel2.
    QTest::newRow("frame C inside B: its own array") << same << "c1" << "SkinLabel3" << 1;
    QTest::newRow("window: no array") << same << "w1" << "" << 0;
    // Here one array takes all labels. The indexes fix the order of the walk: each frame's labels,
    // nested frames included, before the next child of the window, which puts w1 last at 6.
    QTest::newRow("all to first: a1") << first << "a1" << "SkinLabelW" << 1;
    QTest::newRow("all to first: a2") << first << "a2" << "SkinLabelW" << 2;
    QTest::newRow("all to first: a3") << first << "a3" << "SkinLabelW" << 3;
    QTest::newRow("all to first: b1") << first << "b1" << "SkinLabelW" << 4;
    QTest::newRow("all to first: c1") << first << "c1" << "SkinLabelW" << 5;
    QTest::newRow("all to first: w1") << first << "w1" << "SkinLabelW" << 6;
}

void TestStartup::copyLabels()
{
    QFETCH(int, target);
    QFETCH(QString, label);
    QFETCH(QString, array);
    QFETCH(int, index);

    CopyWindow cw;
    QLabel* plain = cw.Find(label);
    QVERIFY(plain);
    // The label's own state is noted before the copying, to show afterwards that it was neither
    // moved, hidden nor emptied.
    QWidget* const parentBefore = plain->parentWidget();
    const QRect geometryBefore = plain->geometry();
    const bool hiddenBefore = plain->isHidden();
    const QString textBefore = plain->text();

    const auto mode = SkinLabelTarget(target);
    CopyLabelsToSkin(&cw.window, cw.Arrays(mode), mode);

    const QList<SkinLabel*> copies = cw.CopiesOf(plain);
    if (array.isEmpty()) {
        QVERIFY(copies.isEmpty());
        return;
    }
    // Exactly one copy in the whole window, so a label never ends up in two arrays.
    QCOMPARE(copies.size(), 1);
    SkinLabelArray* into = cw.Array(array);
    QVERIFY(into);
    SkinLabel* copy = into->Item(index);
    QCOMPARE(copy, copies.first());
    // The name is made of array and index, for example SkinLabel1_3 for a3.
    QCOMPARE(copy->objectName(), array + QLatin1Char('_') + QString::number(index));
    QCOMPARE(copy->parentWidget(), into->Container());
    // The numbers are equal even where the parents differ; nothing is converted. With one array
    // for all, c1 keeps 15, 25 on the window, although the label in frame C lies at 325, 95 there.
    QCOMPARE(copy->geometry(), plain->geometry());
    QCOMPARE(copy->font(), plain->font());
    QCOMPARE(copy->text(), plain->text());
    QCOMPARE(copy->isHidden(), plain->isHidden());
    QCOMPARE(copy->wordWrap(), plain->wordWrap());
    QCOMPARE(copy->toolTip(), plain->toolTip());

    // The label itself stays as it was, beneath its copy.
    QCOMPARE(plain->parentWidget(), parentBefore);
    QCOMPARE(plain->geometry(), geometryBefore);
    QCOMPARE(plain->isHidden(), hiddenBefore);
    QCOMPARE(plain->text(), textBefore);
    // Stacking order is only defined among siblings. A later child is drawn over an earlier one,
    // so the copy has to come after its label to cover it.
    if (copy->parentWidget() == plain->parentWidget()) {
        const QObjectList siblings = plain->parentWidget()->children();
        QVERIFY(siblings.indexOf(copy) > siblings.indexOf(plain));
    }
}

void TestStartup::copyLabelsCounts()
{
    CopyWindow cw;
    // The 5 are a1, a2, a3, b1 and c1. The hidden a2 counts, and w1 does not, having no array in
    // its container.
    QCOMPARE(CopyLabelsToSkin(&cw.window, cw.Arrays(SkinLabelTarget::SameContainer), SkinLabelTarget::SameContainer),
             5);
    QCOMPARE(cw.arr1->UBound(), 3);
    QCOMPARE(cw.arr2->UBound(), 1);
    QCOMPARE(cw.arr3->UBound(), 1);
    QCOMPARE(cw.arr4->UBound(), 0); // same frame as SkinLabel1, which comes first
    QCOMPARE(cw.arrW->UBound(), 0);
    // Skin labels, picture boxes and buttons are no plain labels; templates stay hidden.
    QVERIFY(cw.CopiesOf(cw.window.findChild<QLabel*>(QStringLiteral("aSkin"))).isEmpty());
    // If the picture box were not found by this search, CopiesOf() would be asked for a null label
    // and return the templates, which have no source. The check would then fail and not pass by
    // accident.
    QVERIFY(cw.CopiesOf(cw.window.findChild<QLabel*>(QStringLiteral("aPic"))).isEmpty());
    for (SkinLabelArray* a : {cw.arr1.get(), cw.arr2.get(), cw.arr3.get(), cw.arr4.get(), cw.arrW.get()}) {
        QVERIFY(a->Template());
        QVERIFY(a->Template()->isHidden());
        QCOMPARE(a->Template()->Source(), nullptr);
    }

    // No arrays at all: nothing copied, nothing breaks.
    CopyWindow other;
    // An empty list of arrays is allowed in both modes and gives 0, as does the null window
    // further down.
    QCOMPARE(CopyLabelsToSkin(&other.window, {}, SkinLabelTarget::FirstArray), 0);
    QCOMPARE(CopyLabelsToSkin(&other.window, {}, SkinLabelTarget::SameContainer), 0);
    QCOMPARE(CopyLabelsToSkin(nullptr, other.Arrays(SkinLabelTarget::FirstArray), SkinLabelTarget::FirstArray), 0);
    QCOMPARE(other.window.findChildren<SkinLabel*>().size(), 6); // the design one and five templates
}

// A window shown again without being made anew must not pile up copies.
void TestStartup::copyAgainAfterUnload()
{
    CopyWindow cw;
    const auto arrays = cw.Arrays(SkinLabelTarget::SameContainer);
    CopyLabelsToSkin(&cw.window, arrays, SkinLabelTarget::SameContainer);
    // Guarded, to tell whether the old copy is really deleted and not just dropped from the array.
    QPointer<SkinLabel> oldCopy = cw.arr1->Item(1);
    for (SkinLabelArray* a : arrays)
        a->UnloadCopies();
    // Checked without running the event loop, so UnloadCopies() has to delete the copies at once.
    QVERIFY(oldCopy.isNull());
    QCOMPARE(cw.arr1->UBound(), 0);
    // The template survives and is the one element counted. After the second copying the 3 copies
    // and the template make 4.
    QCOMPARE(cw.arr1->Count(), 1);
    QVERIFY(cw.arr1->Template());

    CopyLabelsToSkin(&cw.window, arrays, SkinLabelTarget::SameContainer);
    QCOMPARE(cw.arr1->UBound(), 3);
    QCOMPARE(cw.arr1->Count(), 4);
    QCOMPARE(cw.CopiesOf(cw.Find(QStringLiteral("a1"))).size(), 1);
    QCOMPARE(cw.CopiesOf(cw.Find(QStringLiteral("c1"))).size(), 1);
}

// ---------------------------------------------------------------------------
// Skin labels following their labels

void TestStartup::skinLabelFollowsLabel()
{
    CopyWindow cw;
    QLabel* a1 = cw.Find(QStringLiteral("a1"));
    CopyLabelsToSkin(&cw.window, cw.Arrays(SkinLabelTarget::SameContainer), SkinLabelTarget::SameContainer);
    SkinLabel* copy = cw.arr1->Item(1);
    QCOMPARE(copy->Source(), a1);

    // Moved while the window is not shown yet: the copy catches up when it is.
    a1->setGeometry(20, 30, 140, 24);
    cw.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cw.window));
    // The label was moved before the window was ever shown, when no move event had reached it; the
    // copy has caught up by the time the window is exposed.
    QCOMPARE(copy->geometry(), QRect(20, 30, 140, 24));
    QVERIFY(copy->isVisible());

    a1->move(40, 50);
    // No wait in between: once the window is shown, moving and resizing the label reach the copy
    // within the same call.
    QCOMPARE(copy->geometry(), QRect(40, 50, 140, 24));
    a1->resize(90, 30);
    QCOMPARE(copy->geometry(), QRect(40, 50, 90, 30));

    a1->hide();
    // isHidden() is asked and not only isVisible(), since the copy itself has to be hidden, as its
    // label is.
    QVERIFY(copy->isHidden());
    a1->show();
    QVERIFY(!copy->isHidden());
    QVERIFY(copy->isVisible());

    // A hidden label's copy appears with it (the hidden a2).
    QLabel* a2 = cw.Find(QStringLiteral("a2"));
    SkinLabel* copy2 = cw.arr1->Item(2);
    QVERIFY(copy2->isHidden());
    a2->show();
    QVERIFY(copy2->isVisible());

    // Text: picked up on the next paint, which the label's change brings about.
    a1->setText(QStringLiteral("Changed text"));
    QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QStringLiteral("Changed text"), kPatienceMs);
    // Changed while hidden: there when shown again.
    a1->hide();
    a1->setText(QStringLiteral("Changed while hidden"));
    a1->show();
    // Compared without waiting, unlike the change above: showing the label brings the text over
    // directly, before any paint.
    QCOMPARE(copy->text(), QStringLiteral("Changed while hidden"));
    // And what is drawn is the copy: the window shows the copy's text over the label.
    QTRY_COMPARE_WITH_TIMEOUT(copy->text(), a1->text(), kPatienceMs);

    QFont bold = a1->font();
    bold.setBold(true);
    bold.setPointSize(15);
    a1->setFont(bold);
    // The font follows at once too, with no paint needed.
    QCOMPARE(copy->font(), a1->font());

    // Hiding the frame hides both without changing the copy's own state.
    cw.frameA->hide();
    // Not visible because the frame is not, but not hidden in its own right. If it were, showing
    // the frame again would not bring it back.
    QVERIFY(!copy->isVisible());
    QVERIFY(!copy->isHidden());
    cw.frameA->show();
    QVERIFY(copy->isVisible());
}

void TestStartup::skinLabelKeepsToolTip()
{
    CopyWindow cw;
    QLabel* b1 = cw.Find(QStringLiteral("b1"));
    CopyLabelsToSkin(&cw.window, cw.Arrays(SkinLabelTarget::SameContainer), SkinLabelTarget::SameContainer);
    SkinLabel* copy = cw.arr2->Item(1);
    cw.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cw.window));

    QCOMPARE(copy->toolTip(), QStringLiteral("tip of b1"));
    b1->setToolTip(QStringLiteral("a newer tip"));
    QCOMPARE(copy->toolTip(), QStringLiteral("a newer tip"));

    // The copy covers the label, yet the mouse (and with it the tool tip) reaches the label.
    const QPoint atLabel = b1->mapTo(&cw.window, b1->rect().center());
    // childAt() passes over widgets that are transparent to the mouse, so it finds the label
    // although the copy lies on top.
    QWidget* under = cw.window.childAt(atLabel);
    QCOMPARE(under, b1);
    // Tool tips go to the widget under the mouse.
    QHelpEvent help(QEvent::ToolTip, under->mapFrom(&cw.window, atLabel), cw.window.mapToGlobal(atLabel));
    // The event is sent by hand, so the test depends neither on the real mouse position nor on the
    // delay before a tool tip.
    QApplication::sendEvent(under, &help);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kPatienceMs);
    QCOMPARE(QToolTip::text(), QStringLiteral("a newer tip"));
    // Tool tips are shared by the whole application, so this one is taken down before other tests
    // run.
    QToolTip::hideText();

    // A design skin label (no label beneath) keeps the mouse and its own tool tip.
    auto* own = cw.window.findChild<SkinLabel*>(QStringLiteral("aSkin"));
    QVERIFY(!own->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestStartup::skinLabelGoesWithLabel()
{
    CopyWindow cw;
    CopyLabelsToSkin(&cw.window, cw.Arrays(SkinLabelTarget::SameContainer), SkinLabelTarget::SameContainer);
    QPointer<SkinLabel> copy = cw.arr2->Item(1);
    QVERIFY(copy);
    delete cw.Find(QStringLiteral("b1"));
    // The copy need not be gone on the spot; the wait lets a deletion that was put off take place.
    QTRY_VERIFY_WITH_TIMEOUT(copy.isNull(), kPatienceMs);
    QCOMPARE(cw.arr2->UBound(), 0);
    // The array forgets the deleted copy and answers with nullptr, not with a pointer to a dead
    // object.
    QCOMPARE(cw.arr2->Item(1), nullptr);
    // The next element takes the freed index.
    SkinLabel* next = cw.arr2->Load();
    QCOMPARE(next, cw.arr2->Item(1));
    // A loaded element starts hidden and in the array's container; showing it is up to the caller.
    QVERIFY(next->isHidden());
    QCOMPARE(next->parentWidget(), cw.frameB);
}

// ---------------------------------------------------------------------------
// Helper

void TestStartup::helperSkinsMessageBoxes()
{
    const QString path = m_dir->path() + QStringLiteral("/test.skin");
    QVERIFY(WriteFile(path, TestSkinText()));
    Skin skin;
    QVERIFY(skin.LoadSkinFile(path));

    SkinHelper helper;
    // The helper is given its skin directly, and objSkin stays null in this test. The skin is
    // declared before the helper and so outlives it.
    helper.SetSkin(&skin);
    QVERIFY(!helper.IsRunning());
    helper.Start();
    QVERIFY(helper.IsRunning());

    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Title"), QStringLiteral("Text"), QMessageBox::Ok);
        // Shown without blocking, so the test can go on and look at the box while it is open.
        box.setWindowModality(Qt::NonModal);
        box.show();
        // Checked right after show() with no event loop in between: the colours have to be in
        // place while the box is being shown, before the user sees it.
        QCOMPARE(box.palette().color(QPalette::Window), kC2);
        QCOMPARE(box.button(QMessageBox::Ok)->palette().color(QPalette::Button), kC1);
        box.hide();
    }
    {
        // Other windows skin themselves; the helper leaves them alone.
        QWidget plain;
        const QColor before = plain.palette().color(QPalette::Window);
        plain.show();
        QCOMPARE(plain.palette().color(QPalette::Window), before);
    }

    helper.Stop();
    QVERIFY(!helper.IsRunning());
    {
        // A new box, because one that was skinned earlier could still carry the colours after the
        // helper has stopped.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Title"), QStringLiteral("Text"), QMessageBox::Ok);
        box.setWindowModality(Qt::NonModal);
        box.show();
        QVERIFY(box.palette().color(QPalette::Window) != kC2);
        QVERIFY(box.button(QMessageBox::Ok)->palette().color(QPalette::Button) != kC1);
        box.hide();
    }
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The moc output
// is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
