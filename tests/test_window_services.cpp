// Window services (redraw lock, update lock, always on top) and the message box layer.

#include "app/test_hooks.h"
#include "controls/file_dialog.h"
#include "controls/msg_box.h"
#include "controls/window_services.h"
#include "support/patience.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <memory>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

// Counts paint events, so a test can tell that drawing really stopped or happened, which the
// updatesEnabled() flag alone does not show.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    // Qt may merge several update() calls into one paint, so compare the count with an earlier
    // reading rather than with an exact number.
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The buttons a box offers, as standard buttons.
QMessageBox::StandardButtons OfferedButtons(QMessageBox* box)
{
    // Starts as the empty set. A button that is not a standard one maps to NoButton, which is 0,
    // so it leaves no trace in the result.
    QMessageBox::StandardButtons offered;
    for (QAbstractButton* b : box->buttons())
        offered |= box->standardButton(b);
    return offered;
}

// What AnswerNextBox copied from a box while it was still open; by the time MsgBox returns, the
// box may be gone. Check `found` first: while it is false the other fields hold only their
// defaults. `parent` is there to be compared, not owned.
struct SeenBox {
    bool found = false;
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    Qt::WindowFlags flags;
};

// Answers the next modal message box: clicks `button`, or presses Escape when
// it is NoButton. Polls for at most kPatienceMs; if no box ever turns up it
// closes whatever modal window there is, so the test fails instead of hanging.
void AnswerNextBox(QMessageBox::StandardButton button, SeenBox* seen)
{
    // On the heap and without a parent, because this function returns before the box opens. The
    // handler below disposes of the timer on both of its final paths. `seen` is written from that
    // handler, so it must outlive the MsgBox call that follows.
    auto* timer = new QTimer;
    // The count has to survive from tick to tick, and a lambda that is not mutable cannot change
    // an int it captured by value. The shared pointer gives it one that it can.
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // One try per 10 ms tick. Were kPatienceMs 2000, ticks 1 to 199 would return here and
            // the 200th would give up.
            if (++*tries < kPatienceMs / 10)
                return;
            // Some other modal window may be blocking the code under test. Closing it ends its
            // event loop and lets the test go on to its checks, with `found` still false.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            // Not a plain delete: this code runs inside the timer's own signal.
            timer->deleteLater();
            return;
        }
        seen->found = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        seen->icon = box->icon();
        seen->buttons = OfferedButtons(box);
        seen->defaultButton = box->standardButton(box->defaultButton());
        seen->parent = box->parentWidget();
        seen->flags = box->windowFlags();
        // Stopped before the box is answered. The deletion waits for the event loop, and a tick
        // before then could answer a later box or overwrite what was seen.
        timer->stop();
        timer->deleteLater();
        // Which result Escape gives is up to the box: the msgBoxShown rows expect OK from a box
        // with only OK, and Cancel where there is a Cancel button.
        if (button == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->done(0); // asked for a button the box does not have; the checks report it
    });
    // The first tick needs a running event loop, which the modal box itself provides. So call this
    // before MsgBox, which does not return until the box is closed.
    timer->start();
}

} // namespace

// Both enums are used as columns in the test tables, and Qt Test passes those values through Qt's
// meta type system.
Q_DECLARE_METATYPE(MsgBoxButtons)
Q_DECLARE_METATYPE(MsgBoxIcon)

class TestWindowServices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void setRedrawStopsAndRestartsDrawing();
    void lockUpdateLocksAndReleases();
    void lockUpdateOneWindowAtATime();
    void lockUpdateFreedWhenWindowGoes();
    void lockUpdateWhileMinimisedDoesNothing();
    void lockUpdateReleaseSkippedWhileMinimised();

    // Qt Test pairs the two by name: it calls the slot ending in _data to fill the table, then
    // runs the test once per row. Rename one and the other must follow.
    void setTopMost_data();
    void setTopMost();
    void setTopMostThenShow();

    void waitWhileEndsWhenIdle();
    void waitWhileGivesUpAtItsLimit();
    void waitWhileEndsWhenWatchedGoes();

    void msgBoxHook_data();
    void msgBoxHook();
    void msgBoxEmptyTitleIsApplicationName();
    void msgBoxShown_data();
    void msgBoxShown();
    void msgBoxIcon_data();
    void msgBoxIcon();
    void msgBoxOverOwnWindows_data();
    void msgBoxOverOwnWindows();
    void fileDialogLabelsAndPlace_data();
    void fileDialogLabelsAndPlace();
};

void TestWindowServices::initTestCase()
{
    // The message box tests compare against this exact string where they pass no title.
    QCoreApplication::setApplicationName(QStringLiteral("LinkTally Test"));
}

// Qt Test runs this after every test function and every data row, also after a failed check, which
// leaves the test function early.
void TestWindowServices::cleanup()
{
    // The handlers capture locals of their test by reference. One left installed would refer to
    // variables that no longer exist, and would keep the real box from opening in the next test.
    SetMsgBoxHandlerForTests({});
    // Whatever a failed test left locked goes with its window; this releases the rest.
    QWidget probe;
    // A release frees whichever window holds the lock, so a widget that never held it will do. The
    // probe is not minimised, so the release is not skipped.
    LockUpdate(&probe, false);
}

void TestWindowServices::setRedrawStopsAndRestartsDrawing()
{
    PaintCounter control;
    auto* child = new QLabel("child", &control);
    control.resize(200, 100);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));

    // Mind the sense of the first argument: true holds drawing back, false lets it go on again.
    SetRedraw(true, &control);
    QVERIFY(!control.updatesEnabled());
    QVERIFY(!child->updatesEnabled());
    // Read after drawing was stopped, so the paints from showing the widget are already in the
    // number.
    const int before = control.paints;
    control.update();
    // Gives a pending paint its chance to arrive; without this the count would stay the same even
    // if drawing were still on.
    QCoreApplication::processEvents();
    QCOMPARE(control.paints, before);

    SetRedraw(false, &control);
    QVERIFY(control.updatesEnabled());
    QVERIFY(child->updatesEnabled());
    QVERIFY(control.paints > before); // repainted at once, no event loop needed

    SetRedraw(true, nullptr); // ignored
    SetRedraw(false, nullptr);
}

void TestWindowServices::lockUpdateLocksAndReleases()
{
    QWidget window;
    window.show();
    LockUpdate(&window, true);
    QVERIFY(!window.updatesEnabled());
    LockUpdate(&window, false);
    QVERIFY(window.updatesEnabled());
}

void TestWindowServices::lockUpdateOneWindowAtATime()
{
    QWidget first, second;
    first.show();
    second.show();

    // There is one lock for the whole program, not one per window. Here `first` takes it, `second`
    // is turned away, and the release made through `second` frees `first`.
    LockUpdate(&first, true);
    LockUpdate(&second, true); // refused: the lock is taken
    QVERIFY(!first.updatesEnabled());
    QVERIFY(second.updatesEnabled());

    // The release frees whichever window holds the lock.
    LockUpdate(&second, false);
    QVERIFY(first.updatesEnabled());

    // The same window that was refused above now gets the lock, which shows that the release left
    // it free.
    LockUpdate(&second, true);
    QVERIFY(!second.updatesEnabled());
    LockUpdate(&second, false);
    QVERIFY(second.updatesEnabled());
}

void TestWindowServices::lockUpdateFreedWhenWindowGoes()
{
    // On the heap, so that it can be destroyed while it holds the lock. The lock must forget a
    // window that goes; otherwise `next` would be refused like the second window in the test
    // above.
    auto* gone = new QWidget;
    gone->show();
    LockUpdate(gone, true);
    delete gone;

    QWidget next;
    next.show();
    LockUpdate(&next, true);
    QVERIFY(!next.updatesEnabled());
    LockUpdate(&next, false);
    QVERIFY(next.updatesEnabled());
}

void TestWindowServices::lockUpdateWhileMinimisedDoesNothing()
{
    QWidget window;
    window.showMinimized();
    QVERIFY(window.isMinimized());

    LockUpdate(&window, true);
    QVERIFY(window.updatesEnabled());
    LockUpdate(&window, false);
    QVERIFY(window.updatesEnabled());

    // A child of the minimised window counts as minimised too.
    auto* child = new QWidget(&window);
    LockUpdate(child, true);
    QVERIFY(child->updatesEnabled());

    // Nothing was taken, so another window can lock now.
    QWidget other;
    other.show();
    LockUpdate(&other, true);
    QVERIFY(!other.updatesEnabled());
    LockUpdate(&other, false);
    QVERIFY(other.updatesEnabled());
}

void TestWindowServices::lockUpdateReleaseSkippedWhileMinimised()
{
    // The release looks at the window's state at that moment, not at its state when the lock was
    // taken. A window minimised in between stays locked until a release is made after it is
    // restored.
    QWidget window;
    window.show();
    LockUpdate(&window, true);
    QVERIFY(!window.updatesEnabled());

    window.showMinimized();
    QVERIFY(window.isMinimized());
    LockUpdate(&window, false); // skipped while minimised
    QVERIFY(!window.updatesEnabled());

    window.showNormal();
    QVERIFY(!window.isMinimized());
    LockUpdate(&window, false);
    QVERIFY(window.updatesEnabled());
}

void TestWindowServices::waitWhileEndsWhenIdle()
{
    // Only another timer's third tick ends the busy time: the wait ends only if it ran
    // the event loop, and other timers kept firing in it.
    bool busy = true;
    // Three ticks of 5 ms make the wait about 15 ms long, far below its limit of 30000 ms.
    int ticks = 0;
    QTimer other;
    connect(&other, &QTimer::timeout, this, [&] {
        if (++ticks == 3)
            busy = false;
    });
    other.start(5);
    // WaitWhile returns true when the condition has ended, and false when it gives up at its limit
    // or the watched object goes. The last two arguments are the limit and the poll interval, in
    // milliseconds.
    QVERIFY(WaitWhile([&] { return busy; }, nullptr, 30000, 10));
    QVERIFY(!busy);
    // Already idle: no wait at all.
    QVERIFY(WaitWhile([] { return false; }, nullptr, 30000));
}

void TestWindowServices::waitWhileGivesUpAtItsLimit()
{
    int asked = 0;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!WaitWhile([&] { ++asked; return true; }, nullptr, 300, 10));
    // Ten milliseconds of slack below the 300 ms limit, as timers may fire slightly early.
    QVERIFY(clock.elapsed() >= 290);
    // Asked on its polls, not in a spin.
    QVERIFY(asked > 1);
    // Polling every 10 ms for 300 ms asks about 30 times. The bounds are wide so that a slow
    // machine still passes, while a busy loop would go far beyond 1000.
    QVERIFY(asked < 1000);
}

void TestWindowServices::waitWhileEndsWhenWatchedGoes()
{
    auto* watched = new QObject;
    // The condition never ends by itself, so the deletion at 100 ms is what should end the wait.
    // It falls within the first poll interval of 1000 ms.
    QTimer::singleShot(100, watched, [watched] { delete watched; });
    QVERIFY(!WaitWhile([] { return true; }, watched, 30000, 1000));
}

void TestWindowServices::setTopMost_data()
{
    QTest::addColumn<QString>("shown"); // "never", "visible" or "hidden again"
    QTest::addColumn<bool>("onTop");

    // Three states times two directions give six rows. "hidden again" differs from "never" in that
    // the window has already been created on the platform, though neither is visible.
    for (const char* shown : {"never", "visible", "hidden again"}) {
        QTest::addRow("%s, on top", shown) << shown << true;
        QTest::addRow("%s, back to normal", shown) << shown << false;
    }
}

void TestWindowServices::setTopMost()
{
    QFETCH(QString, shown);
    QFETCH(bool, onTop);

    QWidget window;
    window.setWindowTitle("topmost");
    window.setGeometry(140, 110, 320, 210);
    // Start from the opposite state, so that the first SetTopMost call has something to change in
    // both directions.
    if (!onTop)
        window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (shown != "never") {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (shown == "hidden again")
            window.hide();
    }
    // Changing a widget's window flags in Qt hides a visible window and can move it. These values
    // are what SetTopMost has to preserve.
    const QPoint pos = window.pos();
    const QSize size = window.size();
    const bool visible = window.isVisible();

    SetTopMost(&window, onTop);
    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    // A widget that was never shown may have no window handle yet, so this is asked only of a
    // visible one.
    if (visible) // what is on screen carries the flag now, not only at the next show
        QCOMPARE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    QCOMPARE(window.pos(), pos);
    QCOMPARE(window.size(), size);
    QCOMPARE(window.isVisible(), visible);

    // Asking again for what is already so changes nothing either.
    SetTopMost(&window, onTop);
    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    QCOMPARE(window.pos(), pos);
    QCOMPARE(window.isVisible(), visible);

    // And back.
    SetTopMost(&window, !onTop);
    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), !onTop);
    QCOMPARE(window.pos(), pos);
    QCOMPARE(window.size(), size);
    QCOMPARE(window.isVisible(), visible);
}

void TestWindowServices::setTopMostThenShow()
{
    QWidget window;
    window.setGeometry(160, 130, 300, 200);
    // Set before the window exists on the platform: the flag has to be kept until show() creates
    // it.
    SetTopMost(&window, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window.size(), QSize(300, 200));

    // A child widget stands for its window.
    auto* child = new QWidget(&window);
    // The flag is cleared on the window that contains the child, and the child must stay embedded
    // in it.
    SetTopMost(child, false);
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!child->isWindow());
}

void TestWindowServices::msgBoxHook_data()
{
    QTest::addColumn<MsgBoxButtons>("buttons");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("answer");

    QTest::newRow("ok") << MsgOk << "Notice" << int(MsgResultOk);
    QTest::newRow("ok/cancel") << MsgOkCancel << "Confirm" << int(MsgResultCancel);
    QTest::newRow("yes/no") << MsgYesNo << "Question" << int(MsgResultNo);
    QTest::newRow("yes/no/cancel") << MsgYesNoCancel << "Save" << int(MsgResultYes);
    QTest::newRow("abort/retry/ignore") << MsgAbortRetryIgnore << "Error" << int(MsgResultRetry);
}

void TestWindowServices::msgBoxHook()
{
    QFETCH(MsgBoxButtons, buttons);
    QFETCH(QString, title);
    QFETCH(int, answer);

    struct Call {
        QString text;
        int buttons;
        QString title;
    };
    QList<Call> calls;
    SetMsgBoxHandlerForTests([&](const QString& t, int b, const QString& ti) {
        // Only records; the checks follow once MsgBox has returned. The handler gets text, buttons
        // and title, but neither the parent nor the icon.
        calls.append({t, b, ti});
        return answer;
    });

    // The line break, angle brackets and ampersand must reach the handler unchanged.
    const QString text = QStringLiteral("Line one\nLine <two> & three");
    QCOMPARE(MsgBox(nullptr, text, buttons, title, MsgQuestion), answer);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].text, text);
    QCOMPARE(calls[0].buttons, int(buttons));
    QCOMPARE(calls[0].title, title);
}

void TestWindowServices::msgBoxEmptyTitleIsApplicationName()
{
    QString seenTitle;
    int seenButtons = -1;
    SetMsgBoxHandlerForTests([&](const QString&, int b, const QString& t) {
        seenTitle = t;
        seenButtons = b;
        return int(MsgResultOk);
    });
    // With only a parent and a text given, the buttons default to OK.
    QCOMPARE(MsgBox(nullptr, "Done."), int(MsgResultOk));
    QCOMPARE(seenTitle, QStringLiteral("LinkTally Test"));
    QCOMPARE(seenButtons, int(MsgOk));
}

void TestWindowServices::msgBoxShown_data()
{
    QTest::addColumn<MsgBoxButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButtons>("offered");
    QTest::addColumn<QMessageBox::StandardButton>("firstButton");
    QTest::addColumn<QMessageBox::StandardButton>("click"); // NoButton: press Escape
    QTest::addColumn<int>("expected");

    using B = QMessageBox;
    const auto okCancel = B::Ok | B::Cancel;
    const auto yesNoCancel = B::Yes | B::No | B::Cancel;
    const auto yesNo = B::Yes | B::No;
    const auto ari = B::Abort | B::Retry | B::Ignore;

    QTest::newRow("ok: OK") << MsgOk << B::StandardButtons(B::Ok) << B::Ok << B::Ok << int(MsgResultOk);
    QTest::newRow("ok: Escape") << MsgOk << B::StandardButtons(B::Ok) << B::Ok << B::NoButton << int(MsgResultOk);
    QTest::newRow("ok/cancel: OK") << MsgOkCancel << okCancel << B::Ok << B::Ok << int(MsgResultOk);
    QTest::newRow("ok/cancel: Cancel") << MsgOkCancel << okCancel << B::Ok << B::Cancel << int(MsgResultCancel);
    QTest::newRow("ok/cancel: Escape") << MsgOkCancel << okCancel << B::Ok << B::NoButton << int(MsgResultCancel);
    QTest::newRow("yes/no: Yes") << MsgYesNo << yesNo << B::Yes << B::Yes << int(MsgResultYes);
    QTest::newRow("yes/no: No") << MsgYesNo << yesNo << B::Yes << B::No << int(MsgResultNo);
    QTest::newRow("yes/no/cancel: Yes") << MsgYesNoCancel << yesNoCancel << B::Yes << B::Yes << int(MsgResultYes);
    QTest::newRow("yes/no/cancel: No") << MsgYesNoCancel << yesNoCancel << B::Yes << B::No << int(MsgResultNo);
    QTest::newRow("yes/no/cancel: Cancel") << MsgYesNoCancel << yesNoCancel << B::Yes << B::Cancel << int(MsgResultCancel);
    QTest::newRow("yes/no/cancel: Escape") << MsgYesNoCancel << yesNoCancel << B::Yes << B::NoButton << int(MsgResultCancel);
    QTest::newRow("abort/retry/ignore: Abort") << MsgAbortRetryIgnore << ari << B::Abort << B::Abort << int(MsgResultAbort);
    QTest::newRow("abort/retry/ignore: Retry") << MsgAbortRetryIgnore << ari << B::Abort << B::Retry << int(MsgResultRetry);
    QTest::newRow("abort/retry/ignore: Ignore") << MsgAbortRetryIgnore << ari << B::Abort << B::Ignore << int(MsgResultIgnore);
}

// Without a handler the real box comes up; a timer answers it.
void TestWindowServices::msgBoxShown()
{
    QFETCH(MsgBoxButtons, buttons);
    QFETCH(QMessageBox::StandardButtons, offered);
    QFETCH(QMessageBox::StandardButton, firstButton);
    QFETCH(QMessageBox::StandardButton, click);
    QFETCH(int, expected);

    QWidget parent;
    parent.show();
    SeenBox seen;
    AnswerNextBox(click, &seen);
    // Text with tags like these would be shown as rich text under Qt's default format, which
    // guesses from the content.
    const QString text = QStringLiteral("Page <b>http://example.test/?a=1&b=2</b> failed");
    const int result = MsgBox(&parent, text, buttons);

    QVERIFY(seen.found);
    QCOMPARE(result, expected);
    QCOMPARE(seen.buttons, offered);
    QCOMPARE(seen.defaultButton, firstButton);
    QCOMPARE(seen.title, QStringLiteral("LinkTally Test"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.format, Qt::PlainText); // markup in a message stays text
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
}

void TestWindowServices::msgBoxIcon_data()
{
    QTest::addColumn<MsgBoxIcon>("icon");
    QTest::addColumn<QMessageBox::Icon>("expected");

    QTest::newRow("none") << MsgNoIcon << QMessageBox::NoIcon;
    QTest::newRow("critical") << MsgCritical << QMessageBox::Critical;
    // The one pair whose names differ: an exclamation is what Qt calls a warning.
    QTest::newRow("exclamation") << MsgExclamation << QMessageBox::Warning;
    QTest::newRow("question") << MsgQuestion << QMessageBox::Question;
    QTest::newRow("information") << MsgInformation << QMessageBox::Information;
}

void TestWindowServices::msgBoxIcon()
{
    QFETCH(MsgBoxIcon, icon);
    QFETCH(QMessageBox::Icon, expected);

    SeenBox seen;
    AnswerNextBox(QMessageBox::Ok, &seen);
    QCOMPARE(MsgBox(nullptr, "With an icon", MsgOk, "Own title", icon), int(MsgResultOk));
    QVERIFY(seen.found);
    QCOMPARE(seen.icon, expected);
    QCOMPARE(seen.title, QStringLiteral("Own title"));
}

void TestWindowServices::msgBoxOverOwnWindows_data()
{
    QTest::addColumn<bool>("helpOnTop");
    QTest::newRow("a window stays on top") << true;
    QTest::newRow("none stays on top") << false;
}

// A box opens over the window the user works in, on top while one of the
// program's windows stays on top (else it would open beneath it), and never
// with minimise or maximise buttons.
void TestWindowServices::msgBoxOverOwnWindows()
{
    QFETCH(bool, helpOnTop);
    QWidget main;
    main.show();
    QWidget help;
    help.setWindowTitle(QStringLiteral("help"));
    if (helpOnTop)
        SetTopMost(&help, true);
    help.show();
    main.activateWindow();
    // Activation is only a request to the window system, so wait until it has happened. Where the
    // box opens depends on which window is active.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, kPatienceMs);

    SeenBox seen;
    AnswerNextBox(QMessageBox::Ok, &seen);
    QCOMPARE(MsgBox(&main, QStringLiteral("text")), int(MsgResultOk));
    QVERIFY(seen.found);
    QCOMPARE(seen.parent, &main);
    QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(seen.flags & Qt::CustomizeWindowHint); // the buttons are as given, not the platform's default
    QVERIFY(seen.flags & Qt::WindowCloseButtonHint);
    // Checked both ways: without a window that stays on top, the box must not be on top either.
    QCOMPARE(bool(seen.flags & Qt::WindowStaysOnTopHint), helpOnTop);

    // Asked for by a window the user is not in (the store's prompt belongs to the
    // main window): the box goes over the window the user is working in.
    help.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &help, kPatienceMs);
    SeenBox second;
    AnswerNextBox(QMessageBox::Ok, &second);
    // `main` is passed, but `help` is active, so `help` becomes the box's parent.
    MsgBox(&main, QStringLiteral("text"));
    QCOMPARE(second.parent, &help);
}

void TestWindowServices::fileDialogLabelsAndPlace_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("patterns");
    // The label itself ends in a bracketed list, and the real patterns come in a second one. The
    // user should see "HTML Files (*.htm, *.html)", while the last brackets supply *.htm and
    // *.html for matching.
    QTest::newRow("label names its patterns")
        << "HTML Files (*.htm, *.html) (*.htm *.html)" << QStringList{"HTML Files (*.htm, *.html)"}
        << QStringList{"*.htm", "*.html"};
    QTest::newRow("plain entries")
        << "Text Files (*.txt);;All Files (*)" << QStringList{"Text Files (*.txt)", "All Files (*)"}
        << QStringList{"*.txt"};
}

void TestWindowServices::fileDialogLabelsAndPlace()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, patterns);
    QWidget main;
    main.show();
    main.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, kPatienceMs);
    QWidget help;
    SetTopMost(&help, true);
    help.show();
    // Showing `help` may have made it the active window, so `main` is activated a second time.
    main.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, kPatienceMs);

    FileDialogRequest request;
    request.save = true;
    request.filter = filter;
    // The caller owns the dialog. Being declared after `main`, it is destroyed first; the other
    // way round, `main` would delete it as its child and the pointer would delete it again.
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(&main, request));
    QCOMPARE(dialog->parentWidget(), &main);
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // What the user reads in the dialog's list of types, and what it lists.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QStringList labels;
    for (int i = 0; i < types->count(); ++i)
        labels << types->itemText(i);
    QCOMPARE(labels, shown);
    // The dialog lists the files that match the entry's final "(patterns)".
    QVERIFY(dialog->nameFilters().value(0).endsWith(QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')));
}

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestWindowServices)
#include "test_window_services.moc"
