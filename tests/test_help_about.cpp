// The help window (its help file, "Show at Startup" and the machine-wide
// "showHelp") and the about box (texts, version, the maker-only animation).

#include "app/test_hooks.h"
#include "base/branding.h"
#include "windows/form8.h"
#include "windows/frm_about.h"
#include "controls/msg_box.h"
#include "base/settings_store.h"
#include "controls/skin.h"
#include "controls/web_browser.h"
#include "support/files.h"
#include "support/browser_test_main.h"
#include "support/twips.h"
#include "support/patience.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The smallest RTF that still has a font table, bold on and off and two paragraph ends. Read
// rightly it gives "Welcome\nHow to scan.\n": the blank after a control word belongs to the
// markup, and the font name must not reach the text.
const QByteArray kHelpRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b Welcome\\b0\\par How to scan.\\par}";

QString ShowHelp()
{
    RegError e;
    return GetRegSetting(strProductName, QString::fromLatin1(SettingsSection), QStringLiteral("showHelp"),
                         QStringLiteral("<none>"), &e);
}

} // namespace

// Qt Test runs init() and cleanup() around each test. The help window and the about box are
// reached through program-wide functions, so a window left open would leak into the next test;
// cleanup() removes both. Settings and program folder point into a fresh temporary folder.
class TestHelpAbout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartOpensHelpChecked();
    void clearingTheBoxStopsTheStartupHelp();
    void storedValue_data();
    void storedValue();
    void unreadableValueKeepsTheBox();
    void missingHelpFileKeepsWindowHidden();
    void oneHelpWindowLoadsOnce();
    void helpWindowWhollyOnScreen();
    void nonRtfHelpFileShownAsText();
    void shippedHelpFileReads();

    void aboutTexts();
    void oneAboutBox();
    void doubleClickOutsideMakerBuildDoesNothing();
    void makerBuildPlaysAnimation();
    void animationStopsWhenBrowserCloses();

private:
    // Holds the "user", "machine" and "app" folders of the running test. It is reset last in
    // cleanup(), after the program's paths have been pointed away from it.
    std::unique_ptr<QTemporaryDir> dir;
    // Counted by both handlers from initTestCase() and compared with 0 in cleanup(), so an
    // unexpected message fails whichever test raised it.
    int msgBoxes = 0;
};

void TestHelpAbout::initTestCase()
{
    // Set once for the whole run; the count starts again in init(). The handler answers OK itself,
    // so nobody has to click.
    SetMsgBoxHandlerForTests([this](const QString&, int, const QString&) {
        ++msgBoxes;
        return int(MsgResultOk);
    });
    SetPermissionDeniedHandler([this](const QString&) {
        ++msgBoxes;
        return int(PermissionAbort);
    });
}

void TestHelpAbout::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QDir(dir->path()).mkpath("user");
    QDir(dir->path()).mkpath("machine");
    QDir(dir->path()).mkpath("app");
    SetSettingsFoldersForTests(dir->filePath("user"), dir->filePath("machine"));
    SetAppPathForTests(dir->filePath("app"));
    // Two tests below overwrite strCompanyName and do not put it back, so the branding is loaded
    // again before each test.
    LoadBranding();
    msgBoxes = 0;
}

void TestHelpAbout::cleanup()
{
    UnloadHelpWindow();
    // AboutBox() is null when no box is open, and deleting null does nothing, so tests that never
    // open the box need no special case.
    delete AboutBox();
    // The openers set by the tests capture local variables by reference. Those are gone once the
    // test has returned, so the opener has to go too.
    SetBrowserWindowOpener({});
    QCOMPARE(msgBoxes, 0);
    SetAppPathForTests({});
    SetSettingsFoldersForTests({}, {});
    dir.reset();
}

void TestHelpAbout::firstStartOpensHelpChecked()
{
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    // Nothing is stored yet in the fresh folders, so this checks the default: a first start shows
    // the help.
    QVERIFY(ShowHelpAtStartup());
    Form8* w = ShowHelpWindowAtStartup();
    QVERIFY(w);
    QCOMPARE(HelpWindow(), w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Readme/Help"));
    QCOMPARE(w->Check1->text(), QStringLiteral("Show at Startup"));
    QVERIFY(w->Check1->isChecked());
    QVERIFY(w->rtf1->isReadOnly());
    QCOMPARE(w->rtf1->toPlainText(), QStringLiteral("Welcome\nHow to scan.\n"));
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // Design places, in twips.
    QCOMPARE(w->rtf1->geometry(), QRect(0, 0, Px(10275), Px(7515)));
    // The box sits below the text: 7515 twips of text height and a gap of 105 give its top at
    // 7620.
    QCOMPARE(w->Check1->geometry(), QRect(Px(60), Px(7620), Px(1995), Px(255)));
    // The box already matched the default: nothing was written.
    QCOMPARE(ShowHelp(), QStringLiteral("<none>"));
}

void TestHelpAbout::clearingTheBoxStopsTheStartupHelp()
{
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    Form8* w = ShowHelpWindowAtStartup();
    QVERIFY(w);
    // The box loads checked, so one click clears it and must store "0"; the click further down
    // checks it again and must store "1".
    w->Check1->click();
    QCOMPARE(ShowHelp(), QStringLiteral("0"));
    UnloadHelpWindow();
    QVERIFY(!HelpWindow());

    // Next start: no help window; the Help menu shows it with the box clear.
    QVERIFY(!ShowHelpAtStartup());
    QVERIFY(!ShowHelpWindowAtStartup());
    QVERIFY(!HelpWindow());
    // Unlike the startup call, this one shows the window whatever the stored value is; the value
    // only sets the box.
    w = ShowHelpWindow();
    QVERIFY(w->isVisible());
    QVERIFY(!w->Check1->isChecked());
    QCOMPARE(ShowHelp(), QStringLiteral("0"));

    w->Check1->click();
    QCOMPARE(ShowHelp(), QStringLiteral("1"));
    QVERIFY(ShowHelpAtStartup());
}

// Box and startup judge the stored text differently. The box is cleared only by a zero and
// otherwise keeps its checked state, while the startup help needs "1". So "7" leaves the box
// checked and yet gives no help at startup.
void TestHelpAbout::storedValue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("afterLoad");
    QTest::addColumn<bool>("atStartup");
    QTest::newRow("one") << "1" << true << "1" << true;
    QTest::newRow("zero") << "0" << false << "0" << false;
    // The blanks are ignored when the box is set: it changes from checked to clear, and that
    // change writes back a plain "0" over " 0 ".
    QTest::newRow("zero with blanks") << " 0 " << false << "0" << false;
    QTest::newRow("not a number") << "yes" << true << "yes" << false;
    QTest::newRow("other number") << "7" << true << "7" << false;
    // An empty value is not a missing one: it gives no startup help, whereas with nothing stored
    // the help opens.
    QTest::newRow("empty") << "" << true << "" << false;
}

void TestHelpAbout::storedValue()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    QFETCH(QString, afterLoad);
    QFETCH(bool, atStartup);
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    SaveRegSetting(strProductName, QString::fromLatin1(SettingsSection), QStringLiteral("showHelp"), stored);
    QCOMPARE(ShowHelp(), stored);
    // Asked before the window is loaded, since the load can rewrite the stored text.
    QCOMPARE(ShowHelpAtStartup(), atStartup);
    Form8* w = ShowHelpWindow();
    QCOMPARE(w->Check1->isChecked(), checked);
    // A change of the box writes its state back; a kept box writes nothing.
    QCOMPARE(ShowHelp(), afterLoad);
}

void TestHelpAbout::unreadableValueKeepsTheBox()
{
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    // A list is no plain text: the read fails.
    const QString file = MachineSettingsFile(strProductName);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The comma makes the value a list. Both parts are 0, so if either were taken as the value the
    // box would be clear and the checks below would fail.
    QVERIFY(WriteFile(file, "[Settings]\nshowHelp=0, 0\n"));
    RegError e;
    GetRegSetting(strProductName, "Settings", "showHelp", "1", &e);
    // Makes sure that the read really fails; without this the rest could pass on an ordinary
    // default.
    QVERIFY(e.number != 0);

    QVERIFY(ShowHelpAtStartup()); // a failed read counts as "1"
    Form8* w = ShowHelpWindowAtStartup();
    QVERIFY(w && w->isVisible());
    QVERIFY(w->Check1->isChecked());
}

void TestHelpAbout::missingHelpFileKeepsWindowHidden()
{
    QVERIFY(ShowHelpAtStartup());
    // The setting still asks for help, so the window is created and loaded, but it stays hidden
    // because it has nothing to show.
    Form8* w = ShowHelpWindowAtStartup();
    QVERIFY(w);
    QVERIFY(w->HelpFileMissing());
    QVERIFY(!w->isVisible());
    QCOMPARE(ShowHelpWindow(), w);
    QVERIFY(!w->isVisible());
    // Even a direct show() must not bring up the empty window, so the refusal lies in the window
    // and not only in the functions that open it.
    w->show();
    QVERIFY(!w->isVisible());
    QCOMPARE(ShowHelp(), QStringLiteral("<none>"));
    // A help file that appears later does not change the loaded window.
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    QVERIFY(!ShowHelpWindow()->isVisible());
    UnloadHelpWindow();
    // After the unload a new window is loaded, and that load finds the file.
    QVERIFY(ShowHelpWindow()->isVisible());
}

void TestHelpAbout::oneHelpWindowLoadsOnce()
{
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    Form8* w = ShowHelpWindow();
    QVERIFY(w->Check1->isChecked());
    // Changes the stored value behind the loaded window. The box shows whether a load has run
    // since: still checked means no, clear means yes.
    SaveRegSetting(strProductName, "Settings", "showHelp", "0");
    w->hide();
    QCOMPARE(ShowHelpWindow(), w);
    QVERIFY(w->isVisible());
    QVERIFY(w->Check1->isChecked()); // the load did not run again

    // Closing it unloads it; the next opening loads afresh.
    QPointer<Form8> old = w;
    w->close();
    QVERIFY(!HelpWindow());
    // HelpWindow() is null as soon as the window closes, but the object itself may be deleted only
    // when the event loop turns, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kPatienceMs);
    w = ShowHelpWindow();
    QVERIFY(w != nullptr);
    QVERIFY(!w->Check1->isChecked());
}

// Wherever the main window stands and wherever the help window was left, the Help
// menu puts it, frame included, on the screen's free area.
void TestHelpAbout::helpWindowWhollyOnScreen()
{
    QVERIFY(WriteFile(dir->filePath("app/Help.rtf"), kHelpRtf));
    QWidget main;
    main.resize(400, 300);
    main.show();
    const QRect area = main.screen()->availableGeometry();
    // Uses the frame and not just the client area, so a title bar or border beyond the edge counts
    // as outside.
    const auto inside = [&](const Form8* w) {
        return w->isVisible() && area.contains(w->frameGeometry());
    };

    Form8* w = ShowHelpWindowAtStartup(&main);
    QVERIFY(inside(w));
    QPointer<Form8> old = w;
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kPatienceMs);
    w = ShowHelpWindow(&main); // the second time
    QVERIFY(inside(w));

    // Left partly below the screen, then asked for again: moved up as far as it takes.
    w->move(w->x() + 5, area.bottom() - 100);
    QVERIFY(!inside(w));
    const int left = w->x();
    QCOMPARE(ShowHelpWindow(&main), w);
    QVERIFY(inside(w));
    QCOMPARE(w->x(), left);
    QCOMPARE(w->frameGeometry().bottom(), area.bottom());

    // The main window near the bottom of the screen.
    UnloadHelpWindow();
    main.move(area.left() + 40, area.bottom() - 60);
    w = ShowHelpWindow(&main);
    QVERIFY(inside(w));
    // Covers the other path: a hidden window that is already loaded is shown again, instead of a
    // new one being created.
    w->hide();
    QCOMPARE(ShowHelpWindow(&main), w);
    QVERIFY(inside(w));
}

void TestHelpAbout::nonRtfHelpFileShownAsText()
{
    // The ending is in capitals and the name in small letters, so the file must be found whatever
    // its case, also where file names are case-sensitive.
    QVERIFY(WriteFile(dir->filePath("app/help.RTF"), "Plain help text"));
    Form8* w = ShowHelpWindow();
    QVERIFY(w->isVisible());
    QCOMPARE(w->rtf1->toPlainText(), QStringLiteral("Plain help text"));
}

void TestHelpAbout::shippedHelpFileReads()
{
    const QString shipped = QStringLiteral(LT_SOURCE_DIR "/resources/Help.rtf");
    QVERIFY(QFile::copy(shipped, dir->filePath("app/Help.rtf")));
    Form8* w = ShowHelpWindow();
    const QString text = w->rtf1->toPlainText();
    for (const char* expected : {"LinkTally", "Find links to this website:", "Start", "Link Results:",
                                 "Direct Link", "Options", "Generate Links", "Advanced Link Automation",
                                 "Show at Startup", "Save Report As", "On Link Found", "Timeout:",
                                 "Project Files", "tempreport.html", "\u00a9 Quentara"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // No markup leaked into the text.
    QVERIFY(!text.contains(QLatin1Char('\\')));
    // A brace or the font's name in the text would mean that groups or the font table were shown
    // instead of read.
    QVERIFY(!text.contains(QLatin1Char('{')));
    QVERIFY(!text.contains(QStringLiteral("Arial")));
}

void TestHelpAbout::aboutTexts()
{
    frmAbout* box = ShowAboutBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About LinkTally"));
    QCOMPARE(box->Label1->text(), strProductName);
    QCOMPARE(box->lblCompany->text(), QStringLiteral("Quentara"));
    QCOMPARE(box->lblWebsite->text(), strWebsite);
    // Exactly two numbers with one dot: "1.0" matches, "1.0.3" does not.
    QVERIFY(QRegularExpression("^\\d+\\.\\d+$").match(box->lblVersion->text()).hasMatch());
    QCOMPARE(box->lblVersion->text(), frmAbout::VersionText());
    QCOMPARE(box->Label2->text(), QStringLiteral("Version:"));
    QCOMPARE(box->Label3->text(), QStringLiteral("Owned By:"));
    QCOMPARE(box->Label4->text(), QStringLiteral("Website:"));
    QVERIFY(!box->Label5->text().isEmpty());
    // Captions start at 180 twips and values at 2580; the three rows are 420 twips apart, at 1680,
    // 2100 and 2520.
    QCOMPARE(box->Label2->pos(), QPoint(Px(180), Px(1680)));
    QCOMPARE(box->lblVersion->pos(), QPoint(Px(2580), Px(1680)));
    QCOMPARE(box->Label3->pos(), QPoint(Px(180), Px(2100)));
    QCOMPARE(box->lblCompany->pos(), QPoint(Px(2580), Px(2100)));
    QCOMPARE(box->Label4->pos(), QPoint(Px(180), Px(2520)));
    QCOMPARE(box->lblWebsite->pos(), QPoint(Px(2580), Px(2520)));
    QCOMPARE(box->size(), QSize(Px(7455), Px(2925)));
    QVERIFY(!box->Picture1->pixmap().isNull());
    // The four plain labels got skin copies; the skin labels did not.
    QVERIFY(bUseSkin);
    QCOMPARE(box->SkinLabel1->UBound(), 4);
    QCOMPARE(box->SkinLabel1->Item(1)->Source(), box->Label5);
    QCOMPARE(box->SkinLabel1->Item(1)->text(), box->Label5->text());
    // Centred on the screen (QRect::center rounds down on each side).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint off = box->frameGeometry().center() - area.center();
    QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2,
             qPrintable(QString("%1,%2 in %3,%4").arg(box->frameGeometry().center().x())
                            .arg(box->frameGeometry().center().y()).arg(area.center().x()).arg(area.center().y())));
}

void TestHelpAbout::oneAboutBox()
{
    frmAbout* box = ShowAboutBox();
    QCOMPARE(ShowAboutBox(), box);
    QCOMPARE(box->SkinLabel1->UBound(), 4); // loaded once, labels copied once
    box->close();
    QVERIFY(!AboutBox());
    QVERIFY(ShowAboutBox() != nullptr);
}

void TestHelpAbout::doubleClickOutsideMakerBuildDoesNothing()
{
    int opened = 0;
    SetBrowserWindowOpener([&]() -> WebBrowser* {
        ++opened;
        return nullptr;
    });
    QCOMPARE(strCompanyName, QStringLiteral("Quentara"));
    // The precondition of this test: were the two names equal, the double click would be meant to
    // play the animation.
    QVERIFY(strCompanyName != frmAbout::MakerCompanyName());
    frmAbout* box = ShowAboutBox();
    QTest::mouseDClick(box->Picture1, Qt::LeftButton);
    QCOMPARE(opened, 0);
    QVERIFY(box->TempPagePath().isEmpty());
    QVERIFY(!QFile::exists(dir->filePath("app/tempabout.html")));
}

void TestHelpAbout::makerBuildPlaysAnimation()
{
    strCompanyName = frmAbout::MakerCompanyName();
    QWidget holder;
    auto* browser = new WebBrowser(&holder);
    QStringList pages;
    // Keeps the finished pages in order, so that the end of the test can tell that the waiting
    // page came before the animation.
    connect(browser, &WebBrowser::DocumentComplete, this, [&](const QString& url) { pages << url; });
    int opened = 0;
    SetBrowserWindowOpener([&]() -> WebBrowser* {
        ++opened;
        holder.show();
        return browser;
    });
    // The animation ends on the page shipped in the program folder, nothing from outside.
    QVERIFY(QFile::copy(QStringLiteral(LT_SOURCE_DIR "/resources/animation.html"),
                        dir->filePath("app/animation.html")));
    frmAbout* box = ShowAboutBox();
    const QUrl target(box->AnimationAddress);
    QVERIFY(target.isLocalFile());
    QCOMPARE(target.toLocalFile(), dir->filePath("app/animation.html"));

    QTest::mouseDClick(box->Picture1, Qt::LeftButton);
    QCOMPARE(opened, 1);
    // The waiting page lived in a temporary folder of its own, now gone with it.
    const QString temp = box->TempPagePath();
    QVERIFY(temp.startsWith(QDir::tempPath() + '/'));
    QVERIFY(!temp.startsWith(dir->filePath("app")));
    QVERIFY(!QFile::exists(temp));
    QVERIFY(!QFileInfo::exists(QFileInfo(temp).path()));
    QVERIFY(!QFile::exists(dir->filePath("app/tempabout.html")));
    // The last page loads in its own time after the double click has returned, so the test waits
    // for the browser to be idle at that address.
    QTRY_VERIFY_WITH_TIMEOUT(!browser->Busy() && browser->LocationURL().endsWith("animation.html"), kPatienceMs);
    QVERIFY(!pages.isEmpty());
    QVERIFY2(pages.first().endsWith("tempabout.html"), qPrintable(pages.join(' ')));
}

void TestHelpAbout::animationStopsWhenBrowserCloses()
{
    strCompanyName = frmAbout::MakerCompanyName();
    // On the heap, because the timer below deletes it in the middle of the test; the browser is
    // its child and goes with it.
    auto* holder = new QWidget;
    auto* browser = new WebBrowser(holder);
    SetBrowserWindowOpener([&]() -> WebBrowser* {
        holder->show();
        // The browser window goes away while the animation waits.
        QTimer::singleShot(0, holder, [holder] { delete holder; });
        return browser;
    });
    frmAbout* box = ShowAboutBox();
    box->Picture1_DblClick();
    QVERIFY(!QFile::exists(box->TempPagePath()));
    QVERIFY(AboutBox() == box);
}

// The class is declared in a .cpp file, so its moc output has to be included below, after the
// declaration.
LT_BROWSER_TEST_MAIN(TestHelpAbout)

#include "test_help_about.moc"
