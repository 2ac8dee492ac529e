// Ending a fetch or a connection while its host name is still being looked up. The
// program runs in a network and mount namespace of its own, where /etc/resolv.conf
// names a name server on loopback that takes every query and never answers, so the
// real look-up (getaddrinfo) waits for it. Stop, Next, closing the main window and
// closing the automation window must take effect at once, with the windows answering
// all along. Needs root for the namespaces.

#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstring>
#include <functional>

#include "app/program.h"
#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "controls/skin.h"
#include "support/freeze_watch.h"
#include "support/lists.h"
#include "support/patience.h"
#include "support/settings_stores.h"
#include "support/silent_name_server.h"
#include "support/window_hooks.h"
#include "windows/form1.h"
#include "windows/form4.h"

namespace {

// Partners resolve through the hosts file, the slow hosts through the name server.
const QString kPartner = QStringLiteral("partner.example");
const QString kAfter = QStringLiteral("after.example");
const QByteArray kLinkBack = "<a href=\"http://mysite.example/\">me</a>";

// A click, and the window's every turn, must come within this; the look-up itself
// would take 30 s.
constexpr qint64 kBoundMs = 1000;
// How long after the query reached the name server the user acts.
constexpr qint64 kActAfterMs = 300;

QString g_skipReason; // why there is no namespace; empty when there is one
SilentNameServer g_nameServer;

enum class Action { Stop, Next, CloseMain };

// The user, who acts kActAfterMs after a query has reached the name server. It looks
// from a timer, so it acts inside the fetch's waits when the fetch is nested. Its clock
// leaves out the time the machine kept this thread from running.
class UserAfterQuery {
public:
    explicit UserAfterQuery(std::function<void()> act) : act(std::move(act))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { look(); });
    }
    void start()
    {
        clock.start();
        timer.start();
    }
    void stop() { timer.stop(); }
    qint64 elapsed() const { return clock.elapsed(); }

    qint64 queryAt = -1; // when the query arrived, on the clock; -1 until then
    qint64 actedAt = -1; // when the user acted; -1 until then

private:
    void look()
    {
        if (queryAt < 0 && g_nameServer.queryArrived())
            queryAt = clock.elapsed();
        if (queryAt < 0 || actedAt >= 0 || clock.elapsed() - queryAt < kActAfterMs)
            return;
        actedAt = clock.elapsed();
        act();
    }

    std::function<void()> act;
    ProgramClock clock;
    QTimer timer;
};

} // namespace

Q_DECLARE_METATYPE(Action)

class TestNameLookup : public QObject {
    Q_OBJECT
    HttpFixture fixture; // on port 80 of the namespace's loopback: the scan connects there
    QTemporaryDir programFolder;
    TempSettingsStores settingsStores;
    QStringList messages;
    int slowHosts = 0;

    // A host whose look-up never ends, a new one each time: Qt holds a second look-up
    // of a name back until the first has ended.
    QString slowHost() { return QStringLiteral("slow-dns%1.example").arg(++slowHosts); }

    void prepare(Form1& f)
    {
        f.Form_Load();
        f.show();
        for (QCheckBox* box : {f.chkAuto, f.chkAuto2, f.chkAudioEmail, f.chkAudioNext, f.chkAudioFinished})
            box->setChecked(false);
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        f.txtTimeout->setText(QStringLiteral("60"));
    }

    void addSite(Form1& f, const QString& site)
    {
        f.Text1->setText(site);
        f.cmdAdd_Click();
    }

private slots:
    void initTestCase()
    {
        if (!g_skipReason.isEmpty())
            QSKIP(qPrintable(g_skipReason));
        QVERIFY(programFolder.isValid());
        // The redirect fetch waits in the test's thread: the server answers from its own.
        QVERIFY(fixture.startInThread(80));
        CollectMessages(messages);
        SetAppPathForTests(programFolder.path());
        LoadBranding();
        // No endpoint override: it would spare the program the look-up under test.
        SetEndpointOverrideForTests({}, 0);
    }
    void init()
    {
        fixture.clear();
        messages.clear();
        settingsStores.renew();
        g_nameServer.queryArrived();
    }
    void cleanupTestCase()
    {
        ClearWindowHooks();
        SetAppPathForTests({});
    }

    // The scan's redirect fetch, or the scan's own connection, waits for the name of
    // its host; the user acts while it waits.
    void endedDuringLookup_data()
    {
        QTest::addColumn<bool>("redirect"); // the redirect fetch waits; else the connection
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("results");

        const QString afterRow = kAfter + QStringLiteral("|Direct Link|001|") + kAfter;
        const QString partnerNone = kPartner + QStringLiteral("|None Found|000|") + kPartner;
        const QString slowNone = QStringLiteral("SLOW|None Found|000|SLOW");
        QTest::newRow("redirect fetch, Stop") << true << Action::Stop << QStringList{};
        QTest::newRow("redirect fetch, Next") << true << Action::Next << QStringList{partnerNone, afterRow};
        QTest::newRow("redirect fetch, main window closes") << true << Action::CloseMain << QStringList{};
        QTest::newRow("connection, Stop") << false << Action::Stop << QStringList{};
        QTest::newRow("connection, Next") << false << Action::Next << QStringList{slowNone, afterRow};
        QTest::newRow("connection, main window closes") << false << Action::CloseMain << QStringList{};
    }
    void endedDuringLookup()
    {
        QFETCH(bool, redirect);
        QFETCH(Action, action);
        QFETCH(QStringList, results);

        const QString kSlowHost = slowHost();
        results.replaceInStrings(QStringLiteral("SLOW"), kSlowHost);
        // The partner's page is a redirect marker pointing at the host that never resolves.
        fixture.setPage(kPartner, QStringLiteral("/"),
                        "<html><head><title>Object moved</title></head>\r\n<body><h1>302 Found</h1>"
                        "<a href=\"http://" + kSlowHost.toLatin1() + "/next\">here</a></body></html>");
        fixture.setPage(kAfter, QStringLiteral("/"), kLinkBack);

        Form1 f;
        prepare(f);
        addSite(f, redirect ? kPartner : kSlowHost);
        addSite(f, kAfter);
        f.bSaved = true;

        UserAfterQuery user([&] {
            if (action == Action::Stop)
                QTest::mouseClick(f.cmdStop, Qt::LeftButton);
            else if (action == Action::Next)
                QTest::mouseClick(f.cmdNextSearch, Qt::LeftButton);
            else
                f.close();
        });
        qint64 returnedAt = -1;

        FreezeWatch watch;
        user.start();
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        bool stopped = false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kPatienceMs) {
            QTest::qWait(20);
            if (user.actedAt >= 0 && returnedAt < 0)
                returnedAt = user.elapsed();
            stopped = !f.engine.scanning();
            if (stopped && returnedAt >= 0)
                break;
        }
        const qint64 gap = watch.longestGapMs();
        user.stop();
        if (f.engine.scanning())
            f.engine.cmdStop_Click();

        QVERIFY2(user.queryAt >= 0, "no query reached the name server");
        QVERIFY(user.actedAt >= 0);
        QVERIFY2(stopped, qPrintable(QStringLiteral("the scan did not stop: %1").arg(Rows(f.list3).join(QLatin1Char(';')))));
        QVERIFY2(returnedAt - user.actedAt < kBoundMs,
                 qPrintable(QStringLiteral("the click took %1 ms").arg(returnedAt - user.actedAt)));
        QVERIFY2(gap < kBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(gap)));
        if (action == Action::Stop)
            QCOMPARE(f.statusPanel[0]->text(), QStringLiteral("Stopped"));
        QCOMPARE(Rows(f.list3), results);
        QCOMPARE(Rows(f.listErr), QStringList{});
        QCOMPARE(f.isVisible(), action != Action::CloseMain);
    }

    // Get Links on an address whose host never resolves; the automation window is
    // closed while the fetch waits for the name.
    void getLinksWindowClosedDuringLookup()
    {
        const QString kSlowHost = slowHost();
        Form1 f;
        prepare(f);
        f.bSaved = true;
        f.Command7_Click();
        QPointer<Form4> automation = f.form4;
        QVERIFY(automation);
        automation->Option1[0]->setChecked(true);
        automation->Text1->setText(QStringLiteral("http://") + kSlowHost + QStringLiteral("/links.htm"));

        UserAfterQuery user([&] {
            if (automation)
                automation->close();
        });
        bool buttonDone = false;

        FreezeWatch watch;
        user.start();
        // The button's step runs nested: it returns when the fetch has let go.
        QTimer::singleShot(0, this, [&] {
            QTest::mouseClick(automation->Command1, Qt::LeftButton);
            buttonDone = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kPatienceMs && !buttonDone)
            QTest::qWait(20);
        const qint64 returnedAt = user.elapsed();
        const qint64 gap = watch.longestGapMs();
        user.stop();

        QVERIFY2(user.queryAt >= 0, "no query reached the name server");
        QVERIFY(user.actedAt >= 0);
        QVERIFY2(buttonDone, "Get Links did not end");
        QVERIFY2(returnedAt - user.actedAt < kBoundMs,
                 qPrintable(QStringLiteral("the close took %1 ms").arg(returnedAt - user.actedAt)));
        QVERIFY2(gap < kBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(gap)));
        QVERIFY(!automation || !automation->isVisible());
        QCOMPARE(messages, QStringList{});
    }

    // The program itself, started and ended by the steps main() runs, in a process of
    // its own: the main window is closed while the scan waits for a name; the process
    // must not then go on waiting for the look-up the scan gave up.
    void programEndsWithoutWaitingForLookup()
    {
        QTemporaryDir folder; // the child's program and settings folders
        QVERIFY(folder.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end-child"), slowHost(), folder.path()});
        QVERIFY(child.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        qint64 closedAt = -1;
        bool queried = false;
        QByteArray said;
        while (child.state() != QProcess::NotRunning && clock.elapsed() < kPatienceMs) {
            child.waitForReadyRead(20);
            said += child.readAllStandardOutput();
            // The window closes once the look-up waits for the name server.
            if (!queried && g_nameServer.queryArrived()) {
                queried = true;
                child.write("close\n");
                child.waitForBytesWritten(kPatienceMs);
            }
            if (closedAt < 0 && said.contains("closing"))
                closedAt = clock.elapsed();
        }
        const qint64 endedAt = clock.elapsed();
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
        said += child.readAllStandardOutput();
        QVERIFY2(queried, "no query reached the name server before the close");
        QVERIFY2(closedAt >= 0, said.constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The window's end and the clean-up routines take their time, but nowhere near
        // the look-up's 30 s.
        QVERIFY2(endedAt - closedAt < 5000, qPrintable(QStringLiteral("ended %1 ms after the close").arg(endedAt - closedAt)));
    }
};

namespace {

// Starts a scan of `slow` in the main window once the window shows, and closes the
// window when a line comes on the process's input (the test sends it once the look-up
// waits), printing "closing" as it does.
class ChildUser : public QObject {
public:
    explicit ChildUser(QString slow) : slow(std::move(slow)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* f = qobject_cast<Form1*>(watched);
        if (!f || event->type() != QEvent::Show)
            return false;
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, f, [this, f] { scan(f); });
        return false;
    }

private:
    void scan(Form1* f)
    {
        for (QCheckBox* box : {f->chkAuto, f->chkAuto2, f->chkAudioEmail, f->chkAudioNext, f->chkAudioFinished})
            box->setChecked(false);
        f->txtDomain->setText(QStringLiteral("mysite.example"));
        f->Text1->setText(slow);
        f->cmdAdd_Click();
        f->bSaved = true;
        auto* told = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, f);
        QObject::connect(told, &QSocketNotifier::activated, f, [f, told] {
            told->setEnabled(false);
            std::printf("closing\n");
            std::fflush(stdout);
            f->close();
        });
        QTest::mouseClick(f->Command1, Qt::LeftButton);
    }

    QString slow;
};

ChildUser* g_childUser = nullptr;

// The child of programEndsWithoutWaitingForLookup: the program as main() runs it, with
// the test seams set and its folders in `folder`, in the namespaces it inherited.
int EndChild(char* program, const QString& slow, const QString& folder)
{
    SetAppPathForTests(folder);
    SetSettingsFoldersForTests(folder + QStringLiteral("/user"), folder + QStringLiteral("/machine"));
    SetMsgBoxHandlerForTests([](const QString&, int, const QString&) { return int(MsgResultOk); });
    // The program makes its application object itself: the user is let in as it does.
    g_childUser = new ChildUser(slow);
    qAddPreRoutine([] { qApp->installEventFilter(g_childUser); });
    int argc = 1;
    char* argv[] = {program, nullptr};
    return RunLinkTally(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--end-child") == 0)
        return EndChild(argv[0], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTemporaryDir folder; // holds the resolver files the bind mounts show
    g_skipReason = folder.isValid() ? g_nameServer.enter(QFile::encodeName(folder.path()),
                                                                "127.0.0.1 localhost " + kPartner.toLatin1() + ' ' + kAfter.toLatin1())
                                    : QStringLiteral("no scratch folder");
    // The look-ups the tests gave up would keep this program too for as long as the
    // name server takes once the application object goes: it ends as the program does,
    // with what the tests returned.
    static int exitCode = 0;
    EndWithoutWaitingForAbandonedLookups(&exitCode);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestNameLookup test;
    QTEST_SET_MAIN_SOURCE_PATH
    exitCode = QTest::qExec(&test, argc, argv);
    // With a look-up given up, the process ends inside the application object's end,
    // before the folder's own end would remove it.
    folder.remove();
    return exitCode;
}

#include "test_name_lookup.moc"
