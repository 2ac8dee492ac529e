// The per-user and the machine-wide settings stores, the "Permission Denied" question
// and the all-time statistics kept in the per-user store.

#include "app/test_hooks.h"
#include "base/settings_store.h"
#include "base/statistics.h"
#include "support/scan_rig.h"
#include "support/files.h"
#include "support/patience.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Product = QStringLiteral(LT_PRODUCT_NAME);
const QString Company = QStringLiteral(LT_COMPANY_NAME);
const QString Section = QStringLiteral("Settings");

// Counts the questions and answers them from a script; an exhausted script aborts.
struct ScriptedAnswers {
    QList<int> answers;
    QStringList texts;
    std::function<void(int call)> onAsk;

    PermissionDeniedHandler handler()
    {
        return [this](const QString& text) {
            texts << text;
            if (onAsk)
                onAsk(texts.size());
            return answers.isEmpty() ? int(PermissionAbort) : answers.takeFirst();
        };
    }
};

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_user;
    QString m_machine;
    ScriptedAnswers m_asked;

    QString machineFile() const { return m_machine + '/' + Company + '/' + Product + ".ini"; }
    QString userFile() const { return m_user + '/' + Company + '/' + Product + ".ini"; }
    // The machine-wide folder becomes a plain file: nothing can be created below it.
    void blockMachineStore() { QVERIFY(WriteFile(m_machine, "not a folder")); }

private slots:
    void init();
    void cleanup();

    // per-user store
    void userRoundTrip_data();
    void userRoundTrip();
    void userMissingGivesDefault();
    void userLayoutOnDisk();
    void userWriteReachesFileSoon();
    void userOtherApplicationsAreSeparate();
    void userListLineReadsAsText();
    void userUnwritableStoreReportsFailure();
    void writerThreadKeepsThePace();
    void requestWithNothingSavedWritesNothing();
    void writerThreadFailureWaitsAgain();
    void flushWaitsForTheWriterThread();
    void normalExitWritesWhatWaits();
    void statisticsKeptAcrossRuns();
    void killedScanLeavesReadableCounters();

    // machine-wide store
    void machineDefaultBeforeAnyWrite();
    void machineRoundTrip_data();
    void machineRoundTrip();
    void machineNamesLoseOuterBlanks();
    void machineValueEndsAtZero();
    void machineEmptyValue();
    void machineReadsAreNotCached();
    void machineBlankNames_data();
    void machineBlankNames();
    void machineNotAString_data();
    void machineNotAString();
    void machineUnreadableSection();
    void machineUnreadableByPermissions();
    void machineBlankNamesWriteNothing();

    // the permission question
    void permissionAbort();
    void permissionRetryThenSuccess();
    void permissionRetryThenAbort();
    void permissionIgnoreIsRemembered();
    void permissionIgnoreStoredBefore_data();
    void permissionIgnoreStoredBefore();
    void permissionWithoutHandler();
    void permissionSectionIsAFolder();
    void permissionReadOnlyFolder();
    void permissionSuccessAsksNothing();
};

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_user = m_dir->filePath("user");
    m_machine = m_dir->filePath("machine");
    SetSettingsFoldersForTests(m_user, m_machine);
    m_asked = ScriptedAnswers{};
    SetPermissionDeniedHandler(m_asked.handler());
}

void TestSettingsStore::cleanup()
{
    SetPermissionDeniedHandler({});
    SetSettingsFoldersForTests({}, {});
    if (m_dir)
        QFile::setPermissions(m_machine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

// ---- per-user store --------------------------------------------------------------

void TestSettingsStore::userRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("check box") << "chkAuto" << "1";
    QTest::newRow("list index none") << "Combo1" << "-1";
    QTest::newRow("boolean") << "SimpleView" << "True";
    QTest::newRow("timeout with blanks") << "txtTimeout" << " 45 ";
    QTest::newRow("empty text") << "txtHTML1" << "";
    QTest::newRow("commas stay one text") << "txtHTML2" << "<a href=x>1</a>, <a href=y>2</a>";
    QTest::newRow("quotes and backslashes") << "txtHTML3" << "say \"hi\" C:\\dir\\file";
    QTest::newRow("line breaks") << "txtHTML1" << "line 1\r\nline 2\nline 3";
    QTest::newRow("looks like a typed value") << "txtHTML2" << "@Variant(\\0\\0\\0\\x2)";
    QTest::newRow("comment characters") << "txtHTML3" << "; not a comment # nor this";
    QTest::newRow("section-like text") << "txtHTML1" << "[Other]\nkey=value";
    QTest::newRow("non-ASCII") << "getURL1" << QString::fromUtf8("b\xc3\xbc" "cher \xe2\x82\xac \xf0\x9f\x94\x97");
    QTest::newRow("large counter") << "lHistWebScanned" << "2147483647";
}

void TestSettingsStore::userRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QVERIFY(SaveUserSetting(key, value));
    QCOMPARE(GetUserSetting(key, "default"), value);
    QVERIFY(FlushUserSettings());
    QCOMPARE(GetUserSetting(key, "default"), value);
    // Read by anyone else who opens the file: the value is a plain text there too.
    QSettings direct(userFile(), QSettings::IniFormat);
    QCOMPARE(direct.value(Section + '/' + key), QVariant(value));
}

void TestSettingsStore::userMissingGivesDefault()
{
    // No file at all.
    QCOMPARE(GetUserSetting("txtTimeout", "60"), QString("60"));
    QCOMPARE(GetUserSetting("txtTimeout"), QString());
    QVERIFY(!QFileInfo::exists(userFile()));
    // The file exists, but not the key; another section holds the key.
    QVERIFY(SaveUserSetting("chkAuto", "0"));
    QVERIFY(SaveSetting(Product, "Other", "txtTimeout", "30"));
    QCOMPARE(GetUserSetting("txtTimeout", "60"), QString("60"));
    QCOMPARE(GetSetting(Product, "Other", "txtTimeout", "60"), QString("30"));
}

void TestSettingsStore::userLayoutOnDisk()
{
    QVERIFY(SaveUserSetting("cmbAdvance", "4"));
    QVERIFY(SaveUserSetting("chkRedirect", "0"));
    QVERIFY(FlushUserSettings());
    QCOMPARE(UserSettingsFile(Product), userFile());
    const QByteArray text = ReadFile(userFile());
    QVERIFY2(text.startsWith("[Settings]\n"), text.constData());
    QVERIFY2(text.contains("\ncmbAdvance=4\n"), text.constData());
    QVERIFY2(text.contains("\nchkRedirect=0\n"), text.constData());
    // The per-user store never touches the machine-wide one.
    QVERIFY(!QFileInfo::exists(m_machine));
}

void TestSettingsStore::userWriteReachesFileSoon()
{
    QVERIFY(SaveUserSetting("txtTimeout", "60"));
    // Readable at once, from memory: the file is written a little later, in one go.
    QCOMPARE(GetUserSetting("txtTimeout"), QString("60"));
    QVERIFY(!QFileInfo::exists(userFile()));
    QVERIFY(UserSettingsPending());
    // Within UserSettingsFlushMs on an idle machine; the writer puts a rewrite off by ten
    // times what the last one took, which a busy disk makes long.
    QTRY_VERIFY_WITH_TIMEOUT(ReadFile(userFile()).contains("txtTimeout=60"), kPatienceMs);
    // The writer renames the file into place before it lets go of the values it wrote.
    QTRY_VERIFY_WITH_TIMEOUT(!UserSettingsPending(), kPatienceMs);
    // Later values replace waiting ones; the file gets only the last.
    QVERIFY(SaveUserSetting("txtTimeout", "75"));
    QVERIFY(SaveUserSetting("txtTimeout", "80"));
    QCOMPARE(GetUserSetting("txtTimeout"), QString("80"));
    QVERIFY(ReadFile(userFile()).contains("txtTimeout=60"));
    QVERIFY(FlushUserSettings());
    const QByteArray text = ReadFile(userFile());
    QVERIFY2(text.contains("txtTimeout=80") && !text.contains("txtTimeout=60"), text.constData());
    // Nothing waiting: a flush writes nothing.
    const QDateTime written = QFileInfo(userFile()).lastModified();
    QVERIFY(FlushUserSettings());
    QCOMPARE(QFileInfo(userFile()).lastModified(), written);
}

void TestSettingsStore::userOtherApplicationsAreSeparate()
{
    QVERIFY(SaveSetting("Other Program", Section, "chkAuto", "0"));
    QVERIFY(SaveUserSetting("chkAuto", "1"));
    QVERIFY(FlushUserSettings());
    QCOMPARE(GetSetting("Other Program", Section, "chkAuto", "x"), QString("0"));
    QCOMPARE(GetUserSetting("chkAuto", "x"), QString("1"));
    QVERIFY(QFileInfo::exists(m_user + '/' + Company + "/Other Program.ini"));
}

void TestSettingsStore::userListLineReadsAsText()
{
    // Someone edited the file by hand and left an unquoted comma.
    QVERIFY(WriteFile(userFile(), "[Settings]\ntxtHTML1=first, second\n"));
    QCOMPARE(GetUserSetting("txtHTML1", "default"), QString("first, second"));
}

void TestSettingsStore::userUnwritableStoreReportsFailure()
{
    QVERIFY(WriteFile(m_user, "not a folder"));
    QVERIFY(SaveUserSetting("chkAuto", "0"));
    // The value lives on in memory and waits for a store that can be written.
    QVERIFY(!FlushUserSettings());
    QCOMPARE(GetUserSetting("chkAuto", "1"), QString("0"));
    QVERIFY(UserSettingsPending());
    QVERIFY(QFile::remove(m_user));
    QVERIFY(FlushUserSettings());
    QVERIFY(ReadFile(userFile()).contains("chkAuto=0"));
}

void TestSettingsStore::writerThreadKeepsThePace()
{
    QVERIFY(SaveUserSetting("txtHTML2", QString(200000, QLatin1Char('x'))));
    QVERIFY(SaveUserSetting("lHistWebScanned", "0"));
    // Started before the first rewrite: each later one begins a second or more after
    // the one before, so there are no more of them than whole seconds on this clock,
    // however slowly the machine runs the loop below.
    QElapsedTimer clock;
    clock.start();
    WriteUserSettingsNow();
    WaitForUserSettingsWrites();
    QVERIFY(ReadFile(userFile()).contains("lHistWebScanned=0"));
    // A count every few milliseconds and a request after each, as a scan's site ends:
    // for three seconds, and on until the file has followed. A rewrite that took long
    // (a busy disk) puts the next one off by ten times as long.
    const long before = UserSettingsFileWrites();
    int n = 0;
    long during = 0;
    qint64 elapsed = 0;
    do {
        QVERIFY(SaveUserSetting("lHistWebScanned", QString::number(++n)));
        WriteUserSettingsSoon();
        QTest::qWait(5);
        during = UserSettingsFileWrites() - before;
        elapsed = clock.elapsed();
    } while ((elapsed < 3000 || during < 1) && elapsed < kPatienceMs);
    // The file follows while the requests go on, one rewrite a second at most.
    QVERIFY2(during >= 1 && during <= elapsed / 1000,
             qPrintable(QStringLiteral("%1 rewrites in %2 ms").arg(during).arg(elapsed)));
    WaitForUserSettingsWrites();
    QVERIFY(!UserSettingsPending());
    const QByteArray text = ReadFile(userFile());
    QVERIFY(text.contains("\nlHistWebScanned=" + QByteArray::number(n) + "\n"));
    QVERIFY(text.contains("txtHTML2=" + QByteArray(200000, 'x') + "\n"));
}

void TestSettingsStore::requestWithNothingSavedWritesNothing()
{
    QVERIFY(SaveUserSetting("chkAuto", "1"));
    WriteUserSettingsNow();
    WaitForUserSettingsWrites();
    const long written = UserSettingsFileWrites();
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(userFile()).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    const qint64 first = inode();
    QVERIFY(first != -1);
    for (auto request : {WriteUserSettingsSoon, WriteUserSettingsNow}) {
        request();
        WaitForUserSettingsWrites();
    }
    QVERIFY(FlushUserSettings());
    QCOMPARE(UserSettingsFileWrites(), written);
    // Every rewrite replaces the file, so the same inode is the same file.
    QCOMPARE(inode(), first);
    QVERIFY(!UserSettingsPending());
}

void TestSettingsStore::writerThreadFailureWaitsAgain()
{
    QVERIFY(WriteFile(m_user, "not a folder"));
    QVERIFY(SaveUserSetting("chkAuto", "0"));
    const long written = UserSettingsFileWrites();
    WriteUserSettingsNow();
    WaitForUserSettingsWrites();
    QCOMPARE(UserSettingsFileWrites(), written);
    QVERIFY(UserSettingsPending());
    QCOMPARE(GetUserSetting("chkAuto", "1"), QString("0"));
    // A newer value saved meanwhile is the one that is written.
    QVERIFY(SaveUserSetting("chkAuto", "1"));
    QVERIFY(QFile::remove(m_user));
    WriteUserSettingsNow();
    WaitForUserSettingsWrites();
    QVERIFY(!UserSettingsPending());
    QVERIFY(ReadFile(userFile()).contains("chkAuto=1\n"));
}

void TestSettingsStore::flushWaitsForTheWriterThread()
{
    // A large text keeps the writer thread busy for a while.
    const QString big(4 << 20, QLatin1Char('b'));
    QVERIFY(SaveUserSetting("txtHTML2", big));
    WriteUserSettingsNow();
    QVERIFY(SaveUserSetting("chkBullet", "1"));
    // Readable at every moment, whether waiting, being written or written.
    QCOMPARE(GetUserSetting("txtHTML2").size(), big.size());
    QVERIFY(FlushUserSettings());
    QVERIFY(!UserSettingsPending());
    QSettings direct(userFile(), QSettings::IniFormat);
    QCOMPARE(direct.value("Settings/txtHTML2").toString().size(), big.size());
    QCOMPARE(direct.value("Settings/chkBullet").toString(), QString("1"));
}

// The child of normalExitWritesWhatWaits: saves values, one write running in the
// writer thread and more waiting, and ends the program the normal way at once.
static int RunExitChild(const QString& folder)
{
    SetSettingsFoldersForTests(folder + "/user", folder + "/machine");
    SaveUserSetting("txtHTML2", QString(4 << 20, QLatin1Char('t')));
    WriteUserSettingsNow();
    SaveUserSetting("lHistWebScanned", "4242");
    SaveUserSetting("txtHTML3", "last words");
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

void TestSettingsStore::normalExitWritesWhatWaits()
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--exit-child", m_dir->path()});
    child.start();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QSettings after(userFile(), QSettings::IniFormat);
    QCOMPARE(after.status(), QSettings::NoError);
    QCOMPARE(after.value("Settings/lHistWebScanned").toString(), QString("4242"));
    QCOMPARE(after.value("Settings/txtHTML3").toString(), QString("last words"));
    QCOMPARE(after.value("Settings/txtHTML2").toString(), QString(4 << 20, QLatin1Char('t')));
}

void TestSettingsStore::statisticsKeptAcrossRuns()
{
    {
        ScanStatistics first;
        first.saveSetting = [](const QString& key, const QString& value) { SaveUserSetting(key, value); };
        for (int i = 0; i < 3; ++i)
            first.CountStat(ScanStatistics::PageScanned);
        first.CountStat(ScanStatistics::PageFound);
        first.CountStat(ScanStatistics::LinkFound);
        first.CountStat(ScanStatistics::LinkFound);
    }
    QCOMPARE(GetUserSetting("lHistWebScanned", "0"), QString("3"));
    QVERIFY(FlushUserSettings());
    QCOMPARE(GetUserSetting("lHistEmailFound", "0"), QString("2"));
    QSettings direct(userFile(), QSettings::IniFormat);
    QCOMPARE(direct.value("Settings/lHistWebScanned").toString(), QString("3"));
    QCOMPARE(direct.value("Settings/lHistEmailFound").toString(), QString("2"));

    // The next run starts from the stored counters and goes on from there.
    ScanStatistics next;
    next.saveSetting = [](const QString& key, const QString& value) { SaveUserSetting(key, value); };
    next.lHistPagesScanned = GetUserSetting("lHistWebScanned", "0").toInt();
    next.lHistLinksFound = GetUserSetting("lHistEmailFound", "0").toInt();
    next.CountStat(ScanStatistics::PageScanned);
    next.CountStat(ScanStatistics::LinkFound);
    QCOMPARE(next.lStatPagesScanned, 1);
    QCOMPARE(GetUserSetting("lHistWebScanned", "0"), QString("4"));
    QCOMPARE(GetUserSetting("lHistEmailFound", "0"), QString("3"));
}

// ---- machine-wide store ----------------------------------------------------------

void TestSettingsStore::machineDefaultBeforeAnyWrite()
{
    RegError error{1, "stale"};
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1", &error), QString("1"));
    QCOMPARE(error.number, 0);
    QVERIFY(error.description.isEmpty());
    // The company folder exists, the application's file does not.
    QVERIFY(QDir().mkpath(m_machine + '/' + Company));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1", &error), QString("1"));
    QCOMPARE(error.number, 0);
}

void TestSettingsStore::machineRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("zero") << "0";
    QTest::newRow("one") << "1";
    QTest::newRow("commas") << "a, b";
    QTest::newRow("at sign first") << "@ByteArray(x)";
    QTest::newRow("blanks kept") << "  x  ";
    QTest::newRow("non-ASCII") << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
}

void TestSettingsStore::machineRoundTrip()
{
    QFETCH(QString, value);
    SaveRegSetting(Product, Section, "showHelp", value);
    RegError error;
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "default", &error), value);
    QCOMPARE(error.number, 0);
    QCOMPARE(MachineSettingsFile(Product), machineFile());
    QVERIFY(ReadFile(machineFile()).startsWith("[Settings]\n"));
    QVERIFY(m_asked.texts.isEmpty());
    // The machine-wide store is no per-user setting.
    QVERIFY(!QFileInfo::exists(userFile()));
}

void TestSettingsStore::machineNamesLoseOuterBlanks()
{
    SaveRegSetting("  " + Product + " ", " Settings  ", "showHelp", "0");
    QVERIFY(QFileInfo::exists(machineFile()));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("0"));
    QCOMPARE(GetRegSetting(" " + Product, "Settings ", "showHelp", "1"), QString("0"));
    // The key is a value name as given: blanks make another name.
    QCOMPARE(GetRegSetting(Product, Section, " showHelp", "1"), QString("1"));
}

void TestSettingsStore::machineValueEndsAtZero()
{
    SaveRegSetting(Product, Section, "showHelp", QString("0") + QChar(0) + "tail");
    RegError error;
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1", &error), QString("0"));
    QCOMPARE(error.number, 0);
}

void TestSettingsStore::machineEmptyValue()
{
    QVERIFY(WriteFile(machineFile(), "[Settings]\nshowHelp=\n"));
    RegError error;
    const QString value = GetRegSetting(Product, Section, "showHelp", "1", &error);
    QVERIFY(!value.isNull());
    QCOMPARE(value, QString(""));
    QCOMPARE(error.number, 0);
}

void TestSettingsStore::machineReadsAreNotCached()
{
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("0"));
    // Another program changes the file behind our back.
    QVERIFY(WriteFile(machineFile(), "[Settings]\nshowHelp=changed\n"));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("changed"));
    QVERIFY(QFile::remove(machineFile()));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("1"));
}

void TestSettingsStore::machineBlankNames_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::newRow("empty app") << "" << "Settings" << "showHelp" << -2147220504 << "AppName may not be empty";
    QTest::newRow("blank app") << "   " << "Settings" << "showHelp" << -2147220504 << "AppName may not be empty";
    QTest::newRow("empty section") << Product << "" << "showHelp" << -2147220503 << "Section may not be empty";
    QTest::newRow("blank section") << Product << " " << "showHelp" << -2147220503 << "Section may not be empty";
    QTest::newRow("empty key") << Product << "Settings" << "" << -2147220502 << "Key may not be empty";
    QTest::newRow("blank key") << Product << "Settings" << "  " << -2147220502 << "Key may not be empty";
    QTest::newRow("all empty: app first") << "" << "" << "" << -2147220504 << "AppName may not be empty";
    QTest::newRow("section before key") << Product << " " << " " << -2147220503 << "Section may not be empty";
}

void TestSettingsStore::machineBlankNames()
{
    QFETCH(QString, app);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, number);
    QFETCH(QString, description);
    // A store that could not even be opened: the names are checked first.
    QVERIFY(QDir().mkpath(machineFile()));
    RegError error;
    QCOMPARE(GetRegSetting(app, section, key, "dflt", &error), QString("dflt"));
    QCOMPARE(error.number, number);
    QCOMPARE(error.description, description);
}

void TestSettingsStore::machineNotAString_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("number");
    QTest::newRow("32-bit number") << QByteArray("showHelp=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)") << -2147219504 + 4;
    QTest::newRow("64-bit number") << QByteArray("showHelp=@Variant(\\0\\0\\0\\x4\\0\\0\\0\\0\\0\\0\\0\\x5)")
                                   << -2147219504 + 11;
    QTest::newRow("bytes") << QByteArray("showHelp=@ByteArray(1)") << -2147219504 + 3;
    QTest::newRow("list of texts") << QByteArray("showHelp=1, 0") << -2147219504 + 7;
    QTest::newRow("rectangle") << QByteArray("showHelp=@Rect(1 2 3 4)") << -2147219504 + 3;
}

void TestSettingsStore::machineNotAString()
{
    QFETCH(QByteArray, line);
    QFETCH(int, number);
    QVERIFY(WriteFile(machineFile(), "[Settings]\n" + line + "\nother=1\n"));
    RegError error;
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1", &error), QString("1"));
    QCOMPARE(error.number, number);
    QCOMPARE(error.description, QString("Registry data not a string"));
    // The other values of the section are unaffected.
    QCOMPARE(GetRegSetting(Product, Section, "other", "x", &error), QString("1"));
    QCOMPARE(error.number, 0);
}

void TestSettingsStore::machineUnreadableSection()
{
    // The section's file is there but is a folder: it cannot be opened.
    QVERIFY(QDir().mkpath(machineFile()));
    RegError error;
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1", &error), QString("1"));
    QCOMPARE(error.number, -2147219504 + 5);
    QCOMPARE(error.description, QString("Could not open registry section"));
}

void TestSettingsStore::machineUnreadableByPermissions()
{
    if (geteuid() == 0)
        QSKIP("file permissions do not stop the superuser");
    QVERIFY(WriteFile(machineFile(), "[Settings]\nshowHelp=0\n"));
    QVERIFY(QFile::setPermissions(machineFile(), QFileDevice::Permissions()));
    RegError error;
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1", &error), QString("1"));
    QCOMPARE(error.number, -2147219504 + 5);
    QCOMPARE(error.description, QString("Could not open registry section"));
}

void TestSettingsStore::machineBlankNamesWriteNothing()
{
    blockMachineStore(); // a write attempt would ask the question
    SaveRegSetting(" ", Section, "showHelp", "0");
    SaveRegSetting(Product, "", "showHelp", "0");
    SaveRegSetting(Product, Section, " ", "0");
    QVERIFY(m_asked.texts.isEmpty());
}

// ---- the permission question -----------------------------------------------------

void TestSettingsStore::permissionAbort()
{
    blockMachineStore();
    m_asked.answers = {PermissionAbort};
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), 1);
    const QString expected =
        Product
        + " requires read/write access to the system registry and hard drive in order to run properly.  This user "
          "account does not have the proper permissions set.  As a result some or all of your settings may not be "
          "properly saved.  Please contact your system administrator or change the permission settings for this "
          "account.\r\n\r\nIf you would like to prevent this error message from being displayed again, please "
          "press 'Ignore'.";
    QCOMPARE(m_asked.texts.first(), expected);
    QCOMPARE(QString(PermissionDeniedTitle), QString("Permission Denied"));
    // Nothing was saved, and the choice is not remembered: the next failure asks again.
    QCOMPARE(GetUserSetting("IgnorePermissionDeniedError", "unset"), QString("unset"));
    QVERIFY(QFile::remove(m_machine));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("1"));
    blockMachineStore();
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), 2);
}

void TestSettingsStore::permissionRetryThenSuccess()
{
    blockMachineStore();
    m_asked.answers = {PermissionRetry};
    // While the box is open, the administrator fixes the folder.
    m_asked.onAsk = [this](int) { QFile::remove(m_machine); };
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), 1);
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("0"));
    QCOMPARE(GetUserSetting("IgnorePermissionDeniedError", "unset"), QString("unset"));
}

void TestSettingsStore::permissionRetryThenAbort()
{
    blockMachineStore();
    m_asked.answers = {PermissionRetry, PermissionRetry, PermissionAbort};
    SaveRegSetting(Product, Section, "showHelp", "0");
    // Every retry failed again and asked again.
    QCOMPARE(m_asked.texts.size(), 3);
    QVERIFY(QFile::remove(m_machine));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("1"));
}

void TestSettingsStore::permissionIgnoreIsRemembered()
{
    blockMachineStore();
    m_asked.answers = {PermissionIgnore};
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), 1);
    QCOMPARE(GetUserSetting("IgnorePermissionDeniedError", "0"), QString("1"));
    // Kept for the next run, in the per-user store of the product.
    QVERIFY(ReadFile(userFile()).contains("IgnorePermissionDeniedError=1"));
    // Later failures are silent, and still save nothing.
    SaveRegSetting(Product, Section, "showHelp", "1");
    SaveRegSetting("Another Program", Section, "showHelp", "1");
    QCOMPARE(m_asked.texts.size(), 1);
    QVERIFY(QFile::remove(m_machine));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "default"), QString("default"));
}

void TestSettingsStore::permissionIgnoreStoredBefore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("questions");
    QTest::newRow("ignored before") << "1" << 0;
    QTest::newRow("explicitly not") << "0" << 1;
    QTest::newRow("anything else asks") << "True" << 1;
}

void TestSettingsStore::permissionIgnoreStoredBefore()
{
    QFETCH(QString, stored);
    QFETCH(int, questions);
    QVERIFY(SaveUserSetting("IgnorePermissionDeniedError", stored));
    blockMachineStore();
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), questions);
}

void TestSettingsStore::permissionWithoutHandler()
{
    SetPermissionDeniedHandler({});
    blockMachineStore();
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(GetUserSetting("IgnorePermissionDeniedError", "unset"), QString("unset"));
    QVERIFY(QFile::remove(m_machine));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("1"));
}

void TestSettingsStore::permissionSectionIsAFolder()
{
    QVERIFY(QDir().mkpath(machineFile()));
    m_asked.answers = {PermissionAbort};
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), 1);
    QVERIFY(QFileInfo(machineFile()).isDir());
}

void TestSettingsStore::permissionReadOnlyFolder()
{
    if (geteuid() == 0)
        QSKIP("folder permissions do not stop the superuser");
    QVERIFY(QDir().mkpath(m_machine));
    QVERIFY(QFile::setPermissions(m_machine, QFile::ReadOwner | QFile::ExeOwner));
    m_asked.answers = {PermissionIgnore};
    SaveRegSetting(Product, Section, "showHelp", "0");
    QCOMPARE(m_asked.texts.size(), 1);
    QCOMPARE(GetUserSetting("IgnorePermissionDeniedError", "0"), QString("1"));
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "1"), QString("1"));
}

void TestSettingsStore::permissionSuccessAsksNothing()
{
    SaveRegSetting(Product, Section, "showHelp", "0");
    SaveRegSetting(Product, Section, "showHelp", "1");
    QVERIFY(m_asked.texts.isEmpty());
    QCOMPARE(GetRegSetting(Product, Section, "showHelp", "x"), QString("1"));
    QVERIFY(!QFileInfo::exists(userFile()));
}

// The child of killedScanLeavesReadableCounters: scans an endless chain of pages,
// keeping the all-time counters in the per-user store below `folder`, until killed.
static int RunScanChild(const QString& folder)
{
    SetSettingsFoldersForTests(folder + "/user", folder + "/machine");
    SetAppPathForTests(folder);
    HttpFixture fixture;
    if (!fixture.start())
        return 2;
    SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), fixture.port());
    const QString site = QStringLiteral("chain.example");
    fixture.setPage(site, "/", "<a href=\"/p1.html\">1</a>");
    for (int i = 1; i < 200000; ++i)
        fixture.setPage(site, QStringLiteral("/p%1.html").arg(i),
                        QStringLiteral("<a href=\"/p%1.html\">next</a>").arg(i + 1).toLatin1());
    Rig rig;
    rig.host.auto1 = 0;
    rig.host.auto2 = 0;
    rig.host.audioNext = rig.host.audioEmail = rig.host.audioFinished = 0;
    rig.stats.saveSetting = [](const QString& key, const QString& value) { SaveUserSetting(key, value); };
    rig.addSite(site);
    rig.engine.Command1_Click();
    return QCoreApplication::exec();
}

void TestSettingsStore::killedScanLeavesReadableCounters()
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--scan-child", m_dir->path()});
    child.start();
    QVERIFY(child.waitForStarted());
    const QString file = userFile();
    auto onDisk = [&] {
        QSettings direct(file, QSettings::IniFormat);
        return direct.value("Settings/lHistWebScanned", 0).toLongLong();
    };
    // The counters reach the file while the scan runs: watch them change twice.
    qint64 seen = 0;
    for (int changes = 0; changes < 2;) {
        // The child sets up its site and starts the scan first, and the writer keeps its
        // pace by what the disk takes: on a busy machine this takes far longer than idle.
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::Running && onDisk() > seen, kPatienceMs);
        seen = onDisk();
        ++changes;
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Whole and readable, and nothing that had reached it is lost.
    QSettings after(file, QSettings::IniFormat);
    QCOMPARE(after.status(), QSettings::NoError);
    bool ok = false;
    const qint64 kept = after.value("Settings/lHistWebScanned").toString().toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY2(kept >= seen, qPrintable(QString("%1 < %2").arg(kept).arg(seen)));
    QVERIFY(ReadFile(file).startsWith("[Settings]\n"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--scan-child") == 0)
        return RunScanChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--exit-child") == 0)
        return RunExitChild(QString::fromLocal8Bit(argv[2]));
    TestSettingsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_settings_store.moc"
