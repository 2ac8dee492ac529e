// The program against a hostile machine: a program folder it cannot write to, a disk
// that fills up while a project, the report or a copy of it is written, and the
// program killed in the middle of saving a project.

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "projects/html_report.h"
#include "projects/page_builder.h"
#include "projects/project_file.h"
#include "controls/skin.h"
#include "controls/file_dialog.h"
#include "windows/form1.h"
#include "controls/msg_box.h"
#include "base/services.h"
#include "controls/web_browser.h"
#include "support/scan_rig.h"
#include "support/lists.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/window_hooks.h"
#include "support/settings_stores.h"
#include "support/patience.h"

namespace {

const QByteArray kLinkBack = "<a href=\"http://mysite.example/\">me</a>";
const char kSaveLoopArgument[] = "--save-loop";

// The file size limit of this process lowered to `bytes` for its lifetime: a write
// past it fails with EFBIG, as on a full disk, instead of raising SIGXFSZ. Both are
// restored afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ok = sigaction(SIGXFSZ, &ignore, &oldAction) == 0 && getrlimit(RLIMIT_FSIZE, &oldLimit) == 0;
        rlimit lowered = oldLimit;
        lowered.rlim_cur = bytes;
        ok = ok && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        sigaction(SIGXFSZ, &oldAction, nullptr);
    }
    bool ok = false;

private:
    struct sigaction oldAction = {};
    rlimit oldLimit = {};
};

// Two versions of a big project that differ all through, so any mix of them shows.
ProjectData BigProject(const QString& mark, int sites)
{
    ProjectData data;
    data.domain = QStringLiteral("mysite.example");
    for (int i = 0; i < sites; ++i)
        data.sites.append({QStringLiteral("partner%1-%2.example/links.html").arg(i).arg(mark), QStringLiteral("1"),
                           QStringLiteral("http://partner%1.example/").arg(i), mark + QStringLiteral(" name"),
                           QStringLiteral("description %1").arg(mark)});
    data.html1 = QStringLiteral("<p>before ") + mark + QStringLiteral("</p>");
    data.html2 = QString();
    data.html3 = QStringLiteral("<p>after</p>");
    for (int i = 0; i < sites / 2; ++i)
        data.results.append({2, QStringLiteral("partner%1-%2.example").arg(i).arg(mark), QStringLiteral("Direct Link"),
                             QStringLiteral("001"), QStringLiteral("partner%1.example/links.html").arg(i),
                             ListItems::DefaultColor});
    return data;
}

// The child's side of the kill test: saves the two versions in turn until it is
// killed (or a bound is reached), saying "ready" after the first save.
int SaveLoop(const QString& path)
{
    const ProjectData versions[2] = {BigProject(QStringLiteral("A"), 20000), BigProject(QStringLiteral("B"), 20000)};
    for (int i = 0; i < 100000; ++i) {
        if (!SaveProjectFile(path, versions[(i + 1) % 2]))
            return 2;
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
    QStringList messages;
    HttpFixture fixture;
    QTemporaryDir programFolder;
    TempSettingsStores settingsStores;
    int fullDiskRound = 0;

    // A folder nobody can write to, root included: its path runs through a regular
    // file, so every create fails with ENOTDIR whatever the permissions say.
    QString UnwritableFolder() const
    {
        const QString plain = programFolder.filePath(QStringLiteral("plain-file"));
        if (!QFileInfo::exists(plain))
            [&] { QVERIFY(WriteFile(plain, "not a folder")); }();
        return plain + QStringLiteral("/program");
    }

    // The folder's entries other than the given ones: leftovers of a failed write.
    QStringList Leftovers(const QString& folder, const QStringList& expected) const
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : expected)
            names.removeAll(name);
        return names;
    }

private slots:
    void initTestCase()
    {
        CollectMessages(messages);
        QVERIFY(programFolder.isValid());
        SetAppPathForTests(programFolder.path());
        LoadBranding();
        QVERIFY(fixture.start());
        BrowseThrough(fixture);
        ScanThrough(fixture);
    }
    void cleanupTestCase()
    {
        ClearWindowHooks();
        SetEndpointOverrideForTests({}, 0);
        SetAppPathForTests({});
    }
    void init()
    {
        messages.clear();
        fixture.clear();
        SetAppPathForTests(programFolder.path());
        settingsStores.renew();
    }

    // The page files are scratch copies: without them the scan reads the pages from
    // memory all the same, follows their links and writes its rows.
    void scanRunsInUnwritableProgramFolder()
    {
        const QString folder = UnwritableFolder();
        SetAppPathForTests(folder);
        fixture.setPage(QStringLiteral("ro.example"), QStringLiteral("/"),
                        kLinkBack + "\r\n<a href=\"two.html\">two</a>");
        fixture.setPage(QStringLiteral("ro.example"), QStringLiteral("/two.html"), kLinkBack);
        fixture.setPage(QStringLiteral("after.example"), QStringLiteral("/"), "<p>no link</p>");
        Rig rig;
        rig.host.timeoutText = QStringLiteral("5");
        rig.addSite(QStringLiteral("ro.example"), QStringLiteral("2"));
        rig.addSite(QStringLiteral("after.example"));
        rig.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine.scanning(), kPatienceMs);

        QCOMPARE(Rows(rig.List3), (QStringList{"ro.example|Direct Link|001|ro.example",
                                               "ro.example|Direct Link|002|ro.example/two.html",
                                               "after.example|None Found|000|after.example"}));
        QCOMPARE(Rows(rig.lstErr), QStringList{});
        QCOMPARE(fixture.requestLines(),
                 (QStringList{"GET / HTTP/1.1", "GET /two.html HTTP/1.1", "GET / HTTP/1.1"}));
        QCOMPARE(rig.host.reports, 1);
        QCOMPARE(ReadFile(programFolder.filePath(QStringLiteral("plain-file"))), QByteArray("not a folder"));
    }

    // The whole window in such a folder: the scan ends, and the report it cannot
    // write is said so rather than passed over.
    void reportInUnwritableProgramFolder()
    {
        const QString folder = UnwritableFolder();
        SetAppPathForTests(folder);
        fixture.setPage(QStringLiteral("ro.example"), QStringLiteral("/"), kLinkBack);
        Form1 f;
        f.Form_Load();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        const int row = f.list1.add(QStringLiteral("ro.example"));
        f.list1.setSubItem(row, 1, QStringLiteral("1"));
        messages.clear();
        f.engine.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.engine.scanning(), kPatienceMs);
        QCOMPARE(Rows(f.list3), QStringList{"ro.example|Direct Link|001|ro.example"});
        const QString report = folder + QStringLiteral("/tempreport.html");
        QCOMPARE(messages, QStringList{ReportWriteFailedMessage(report, QString::fromLocal8Bit(std::strerror(ENOTDIR)))});
        QVERIFY(!f.WebBrowser2->LocationURL().endsWith(QStringLiteral("tempreport.html")));
    }

    // A disk that fills up in the middle of a write: the old file stays as it was,
    // byte for byte, nothing is left beside it, and the user is told.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("newBytes"); // about how much the action writes
        QTest::newRow("save project") << "project" << 400000;
        QTest::newRow("write the report") << "report" << 400000;
        QTest::newRow("save report as, far past the limit") << "report as" << 262144;
        // One full 64 KiB block fits, the small rest does not.
        QTest::newRow("save report as, just past the limit") << "report as" << 65536 + 100;
    }
    void fullDisk()
    {
        QFETCH(QString, action);
        QFETCH(int, newBytes);
        constexpr rlim_t kLimit = 65536;
        const QString folder = programFolder.filePath(QStringLiteral("full-%1").arg(++fullDiskRound));
        QVERIFY(QDir().mkpath(folder));
        SetAppPathForTests(folder);

        Form1 f;
        f.Form_Load();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        messages.clear();

        QString target;
        QByteArray old;
        QStringList kept; // the files the folder holds afterwards
        QStringList expectedMessages;
        QStringList proposals;
        bool outcome = false;

        if (action == QLatin1String("project")) {
            target = folder + QStringLiteral("/mine.prj");
            old = WriteProject(BigProject(QStringLiteral("old"), 3));
            QVERIFY(WriteFile(target, old));
            FillProjectLists(BigProject(QStringLiteral("new"), newBytes / 130), f.list1, f.list3);
            QVERIFY(WriteProject(TakeProject(f.txtDomain->text(), f.list1, {}, {}, {}, f.list3)).size() > qint64(kLimit));
            f.bSaved = false;
            // The first dialog names the file, the second (after the failure) is cancelled.
            SetFileDialogHandlerForTests([&](const FileDialogRequest& r) {
                proposals << r.fileName;
                return proposals.size() == 1 ? target : QString();
            });
            {
                FileSizeLimit limit(kLimit);
                QVERIFY(limit.ok);
                outcome = f.cmdSave_Click();
            }
            SetFileDialogHandlerForTests({});
            QVERIFY(!outcome);
            QVERIFY(!f.bSaved);
            QCOMPARE(proposals, (QStringList{"mysiteexample.prj", "unnamed.prj"}));
            expectedMessages << SaveProjectFailedMessage(target, QString::fromLocal8Bit(std::strerror(EFBIG)));
            kept << QStringLiteral("mine.prj");
        } else if (action == QLatin1String("report")) {
            target = ReportPath();
            old = "<html>the last report</html>\r\n";
            QVERIFY(WriteFile(target, old));
            for (int i = 0; i < newBytes / 100; ++i) {
                const int row = f.list3.add(QStringLiteral("partner%1.example").arg(i));
                f.list3.setSubItem(row, 1, QStringLiteral("Direct Link"));
                f.list3.setSubItem(row, 3, QStringLiteral("partner%1.example/links.html").arg(i));
            }
            // The report is longer still than the characters it shows.
            QVERIFY(TakeReportSource(f.txtDomain->text(), f.list1, f.list3, f.listErr, f.stats).chars() > qsizetype(kLimit));
            {
                FileSizeLimit limit(kLimit);
                QVERIFY(limit.ok);
                f.CreateReport();
            }
            expectedMessages << ReportWriteFailedMessage(target, QString::fromLocal8Bit(std::strerror(EFBIG)));
            kept << QStringLiteral("tempreport.html");
        } else {
            target = folder + QStringLiteral("/copy.htm");
            old = "<html>the copy made before</html>";
            QVERIFY(WriteFile(target, old));
            QByteArray report(newBytes, 'r');
            QVERIFY(WriteFile(ReportPath(), report));
            SetFileDialogHandlerForTests([&](const FileDialogRequest& r) {
                proposals << r.fileName;
                return target;
            });
            {
                FileSizeLimit limit(kLimit);
                QVERIFY(limit.ok);
                f.Command8_Click();
            }
            SetFileDialogHandlerForTests({});
            expectedMessages << QString::fromLatin1(ReportOverwriteQuestion)
                             << QStringLiteral("Error: %1 - %2")
                                    .arg(int(QFileDevice::WriteError))
                                    .arg(QString::fromLocal8Bit(std::strerror(EFBIG)));
            kept << QStringLiteral("copy.htm") << QStringLiteral("tempreport.html");
            QCOMPARE(ReadFile(ReportPath()), report);
        }

        QCOMPARE(ReadFile(target), old);
        QCOMPARE(messages, expectedMessages);
        QCOMPARE(Leftovers(folder, kept), QStringList{});
        // With room again the same action goes through.
        messages.clear();
        if (action == QLatin1String("project")) {
            SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return target; });
            QVERIFY(f.cmdSave_Click());
            SetFileDialogHandlerForTests({});
            const ProjectReadResult read = ReadProject(ReadFile(target));
            QVERIFY(read.ok);
            const ProjectData now = TakeProject(f.txtDomain->text(), f.list1, {}, {}, {}, f.list3);
            QCOMPARE(read.data.sites, now.sites);
            QCOMPARE(read.data.results.size(), now.results.size());
        } else if (action == QLatin1String("report")) {
            f.CreateReport();
            QVERIFY(ReadFile(target).contains("partner1.example/links.html"));
        } else {
            SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return target; });
            f.Command8_Click();
            SetFileDialogHandlerForTests({});
            QCOMPARE(ReadFile(target), ReadFile(ReportPath()));
        }
        QCOMPARE(messages, action == QLatin1String("report as") ? QStringList{ReportOverwriteQuestion} : QStringList{});
    }

    // The copy service on a full disk: the destination stays whole, also when only
    // a small rest of the copy does not fit.
    void copyServiceOnFullDisk_data()
    {
        QTest::addColumn<int>("sourceBytes");
        QTest::newRow("far past the limit") << 262144;
        QTest::newRow("a small rest past the limit") << 65536 + 100;
    }
    void copyServiceOnFullDisk()
    {
        QFETCH(int, sourceBytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        const QString destination = dir.filePath(QStringLiteral("destination.bin"));
        QVERIFY(WriteFile(source, QByteArray(sourceBytes, 's')));
        QVERIFY(WriteFile(destination, "old destination"));
        bool copied = true;
        {
            FileSizeLimit limit(65536);
            QVERIFY(limit.ok);
            copied = CopyFileQuiet(source, destination);
        }
        QVERIFY(!copied);
        QCOMPARE(ReadFile(destination), QByteArray("old destination"));
        QCOMPARE(Leftovers(dir.path(), {QStringLiteral("source.bin"), QStringLiteral("destination.bin")}), QStringList{});
        QVERIFY(CopyFileQuiet(source, destination));
        QCOMPARE(ReadFile(destination), QByteArray(sourceBytes, 's'));
    }

    // A save killed at any moment leaves the file whole: the old version or the new
    // one, never a mix, a cut or nothing.
    void killedWhileSaving()
    {
        const QString path = programFolder.filePath(QStringLiteral("killed.prj"));
        const QByteArray a = WriteProject(BigProject(QStringLiteral("A"), 20000));
        const QByteArray b = WriteProject(BigProject(QStringLiteral("B"), 20000));
        QVERIFY(a.size() > 1000000);
        QCOMPARE(a.size(), b.size());
        QVERIFY(WriteFile(path, a));

        int sawA = 0;
        int sawB = 0;
        for (int round = 0; round < 20; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QString::fromLatin1(kSaveLoopArgument), path});
            child.start();
            QVERIFY(child.waitForStarted(kPatienceMs));
            QElapsedTimer clock;
            clock.start();
            while (!child.canReadLine() && child.state() == QProcess::Running && clock.elapsed() < kPatienceMs)
                child.waitForReadyRead(100);
            QCOMPARE(child.readLine(), QByteArray("ready\n"));
            // Varied moments: from at once to a few saves later.
            QTest::qSleep((round * 97) % 401);
            child.kill();
            QVERIFY(child.waitForFinished(kPatienceMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const QByteArray now = ReadFile(path);
            QVERIFY2(now == a || now == b,
                     qPrintable(QStringLiteral("round %1: %2 bytes, neither version").arg(round).arg(now.size())));
            (now == a ? sawA : sawB)++;
            QVERIFY(ReadProject(now).ok);
        }
        qInfo("after the kills: %d times the first version, %d times the second; left beside it: %s", sawA, sawB,
              qPrintable(Leftovers(programFolder.path(), {QStringLiteral("killed.prj"), QStringLiteral("plain-file")}).join(' ')));
    }

    // Every file the program writes, with a pipe nobody reads in its place (or a link to
    // one), and the program folder's own files with a symbolic link to a file elsewhere:
    // the entry becomes a regular file with the new contents, at once, and the file
    // elsewhere keeps its own. (A link the user chose to save to is followed:
    // userSavesKeepModesAndLinks.)
    void writesReplaceLinksAndPipes_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("entry");
        for (const char* writer : {"project", "report", "webpage", "report copy", "copy"})
            for (const char* entry : {"symbolic link", "pipe", "link to a pipe"})
                if (std::strcmp(entry, "symbolic link") != 0 || std::strcmp(writer, "report") == 0 ||
                    std::strcmp(writer, "copy") == 0)
                    QTest::addRow("%s over a %s", writer, entry) << QString::fromLatin1(writer) << QString::fromLatin1(entry);
    }
    void writesReplaceLinksAndPipes()
    {
        QFETCH(QString, writer);
        QFETCH(QString, entry);
        QTemporaryDir folder, elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside.txt"));
        const QString outsidePipe = elsewhere.filePath(QStringLiteral("pipe"));
        QVERIFY(WriteFile(outside, "outside"));
        QCOMPARE(::mkfifo(QFile::encodeName(outsidePipe).constData(), 0600), 0);
        const QString report = folder.filePath(QStringLiteral("tempreport.html"));
        const QString target = writer == QLatin1String("report")        ? report
                               : writer == QLatin1String("report copy") ? folder.filePath(QStringLiteral("target.htm"))
                                                                        : folder.filePath(QStringLiteral("target"));
        if (writer == QLatin1String("report copy") || writer == QLatin1String("copy"))
            QVERIFY(WriteFile(report, "<html>report</html>\r\n"));
        if (entry == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(entry == QLatin1String("symbolic link") ? outside : outsidePipe, target));

        ProjectData project;
        project.domain = QStringLiteral("mysite.example");
        QByteArray expected;
        bool written = false;
        if (writer == QLatin1String("project")) {
            written = SaveProjectFile(target, project);
            expected = WriteProject(project);
        } else if (writer == QLatin1String("report")) {
            ReportSource source;
            source.domain = QStringLiteral("mysite.example");
            const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
            const QLocale us(QLocale::English, QLocale::UnitedStates);
            written = WriteReportFrom(target, source, {}, now, us).ok;
            // The same report where nothing stood.
            const QString plain = elsewhere.filePath(QStringLiteral("plain.html"));
            QVERIFY(WriteReportFrom(plain, source, {}, now, us).ok);
            expected = ReadFile(plain);
            QVERIFY(expected.startsWith("<html>\r\n") && expected.contains("\r\n<h1>mysite.example</h1>\r\n"));
        } else if (writer == QLatin1String("webpage")) {
            written = SaveWebpage(target, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
            expected = "a\r\n\r\nb\r\n\r\nc\r\n";
        } else if (writer == QLatin1String("report copy")) {
            const SaveReportOutcome outcome = SaveReportAs(
                target, report, [](const QString&) { return true; }, [](const QString& m) { qWarning("%s", qPrintable(m)); });
            written = outcome == SaveReportOutcome::Copied;
            expected = "<html>report</html>\r\n";
        } else {
            written = CopyFileQuiet(report, target);
            expected = "<html>report</html>\r\n";
        }
        QVERIFY(written);
        const QString result = target;
        QVERIFY(!QFileInfo(result).isSymLink());
        QVERIFY(QFileInfo(result).isFile());
        QCOMPARE(ReadFile(result), expected);
        QCOMPARE(ReadFile(outside), QByteArray("outside"));
        QVERIFY(QFileInfo(outsidePipe).exists() && !QFileInfo(outsidePipe).isFile());
    }

    // The three saves to a path the user chose, over the user's own things: a file of
    // mode 0600 keeps its mode, a read-only file is refused with the save's failure
    // message and nothing written, and a symbolic link (to a synced folder, say) is
    // written at its end and stays a link.
    void userSavesKeepModesAndLinks_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("entry");
        for (const char* writer : {"project", "webpage", "report copy"})
            for (const char* entry : {"file 0600", "read-only file", "link to a file 0600"})
                QTest::addRow("%s over a %s", writer, entry) << QString::fromLatin1(writer) << QString::fromLatin1(entry);
    }
    void userSavesKeepModesAndLinks()
    {
        QFETCH(QString, writer);
        QFETCH(QString, entry);
        QTemporaryDir folder, synced;
        for (const QTemporaryDir* dir : {&folder, &synced})
            QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::Permissions(0x7777)));
        const QString report = folder.filePath(QStringLiteral("tempreport.html"));
        QVERIFY(WriteFile(report, "<html>report</html>\r\n"));
        const QString chosen = folder.filePath(QStringLiteral("chosen.htm"));
        const QString file = entry.startsWith(QLatin1String("link")) ? synced.filePath(QStringLiteral("real.htm")) : chosen;
        const bool readOnly = entry == QLatin1String("read-only file");
        QVERIFY(WriteFile(file, "old"));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), readOnly ? 0444 : 0600), 0);
        QStringList made{file};
        if (file != chosen) {
            QVERIFY(QFile::link(file, chosen));
            made << chosen;
        }

        ProjectData project;
        project.domain = QStringLiteral("mysite.example");
        const QByteArray expected = writer == QLatin1String("project")   ? WriteProject(project)
                                    : writer == QLatin1String("webpage") ? QByteArray("a\r\n\r\nb\r\n\r\nc\r\n")
                                                                         : QByteArray("<html>report</html>\r\n");
        // Exit codes of the saving step: 1 written, 2 refused with the failure message.
        const int outcome = AsPlainUser(
            [&] {
                QString error;
                bool ok = false;
                if (writer == QLatin1String("project")) {
                    ok = SaveProjectFile(chosen, project, &error);
                    error = SaveProjectFailedMessage(chosen, error);
                } else if (writer == QLatin1String("webpage")) {
                    ok = SaveWebpage(chosen, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), &error);
                    error = SaveWebpageFailedMessage(chosen, error);
                } else {
                    ok = SaveReportAs(
                             chosen, report, [](const QString&) { return true; },
                             [&error](const QString& m) { error = m; }) == SaveReportOutcome::Copied;
                }
                if (ok)
                    return 1;
                return error.endsWith(qt_error_string(EACCES)) ? 2 : 3;
            },
            made);
        if (readOnly) {
            QCOMPARE(outcome, 2);
            QCOMPARE(ReadFile(file), QByteArray("old"));
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // nothing beside it
            return;
        }
        QCOMPARE(outcome, 1);
        QCOMPARE(ReadFile(file), expected);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
        if (file != chosen)
            QVERIFY(QFileInfo(chosen).isSymLink());
    }

    // Save Report As copies only the report the program wrote: a link planted in its
    // place (to a private file of the user's), a second name of such a file or a pipe
    // is not read; the user is told there is no report, and nothing is written.
    void saveReportAsReadsNoPlantedFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("symbolic link to a private file") << "symbolic link";
        QTest::newRow("link to nothing") << "dangling link";
        QTest::newRow("second name of a private file") << "second name";
        QTest::newRow("pipe") << "pipe";
    }
    void saveReportAsReadsNoPlantedFile()
    {
        QFETCH(QString, entry);
        QTemporaryDir folder, home;
        const QString secret = home.filePath(QStringLiteral("secret.txt"));
        QVERIFY(WriteFile(secret, "my private text"));
        const QString report = folder.filePath(QStringLiteral("tempreport.html"));
        const QByteArray reportName = QFile::encodeName(report);
        if (entry == QLatin1String("symbolic link"))
            QVERIFY(QFile::link(secret, report));
        else if (entry == QLatin1String("dangling link"))
            QVERIFY(QFile::link(home.filePath(QStringLiteral("gone")), report));
        else if (entry == QLatin1String("second name"))
            QCOMPARE(::link(QFile::encodeName(secret).constData(), reportName.constData()), 0);
        else
            QCOMPARE(::mkfifo(reportName.constData(), 0600), 0);
        const QString target = home.filePath(QStringLiteral("saved.htm"));
        QStringList shown;
        const SaveReportOutcome outcome = SaveReportAs(
            target, report, [](const QString&) { return true; }, [&shown](const QString& m) { shown << m; });
        QCOMPARE(int(outcome), int(SaveReportOutcome::NotAReport));
        QCOMPARE(shown, QStringList{QString::fromLatin1(kNoReportToSave)});
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(ReadFile(secret), QByteArray("my private text"));
    }
};

int main(int argc, char** argv)
{
    // The kill test runs this program again as the saving child.
    if (argc == 3 && std::strcmp(argv[1], kSaveLoopArgument) == 0)
        return SaveLoop(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    TestFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_faults.moc"
