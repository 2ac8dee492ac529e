// The settings stores on a file system with no room left: a rewrite that does not fit
// leaves the old file whole and reports the failure; once there is room the values
// reach the file in the bytes QSettings writes. Where no second name can be made for
// the file, the rewrite keeps its mode.
//
// A program of its own: it enters a mount namespace of its own before the store's
// writer thread starts, so that the thread sees the small file system too.

#include "app/test_hooks.h"
#include "base/settings_store.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Product = QStringLiteral(LT_PRODUCT_NAME);
const QString Company = QStringLiteral(LT_COMPANY_NAME);

using Values = QList<QPair<QString, QString>>;

// A hand-written file: comments, a second section before the program's, keys out of order.
const QByteArray HandWritten = "; kept by hand\n[Other]\nb=2\na=1\n\n[Settings]\ntxtTimeout=45\nzKey=last\n"
                               "IgnorePermissionDeniedError=0\n";

// Fills the file system below `folder` but for `room` bytes: room for a lock file, say,
// and not for a settings file.
bool Fill(const QString& folder, qint64 room)
{
    const int fd = ::open(QFile::encodeName(folder + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(1 << 16, 'f');
    off_t filled = 0;
    for (qsizetype size = block.size(); size > 0;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(size));
        if (n < 0)
            size /= 2; // only smaller pieces fit now
        else
            filled += n;
    }
    return filled > room && ::ftruncate(fd, filled - room) == 0 && ::close(fd) == 0;
}

} // namespace

class TestSettingsFullDisk : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_mount;
    QTemporaryDir m_reference;
    bool m_mounted = false;

    bool mountSmall(const char* size)
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0777";
        return ::mount("tmpfs", QFile::encodeName(m_mount.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    // More room on the same file system, the files kept.
    bool grow() const
    {
        return ::mount("tmpfs", QFile::encodeName(m_mount.path()).constData(), "tmpfs", MS_REMOUNT, "size=64m")
            == 0;
    }
    QString userFile() const { return m_mount.path() + "/user/" + Company + '/' + Product + ".ini"; }
    QString machineFile() const { return m_mount.path() + "/machine/" + Company + '/' + Product + ".ini"; }
    // What QSettings itself makes of `start` with `values` set, on a disk with room.
    QByteArray qsettingsBytes(const QByteArray& start, const Values& values) const
    {
        const QString path = m_reference.filePath("reference.ini");
        QFile::remove(path);
        if (!start.isEmpty() && !WriteFile(path, start))
            return "<not written>";
        {
            QSettings s(path, QSettings::IniFormat);
            for (const auto& [key, value] : values)
                s.setValue("Settings/" + key, value);
        }
        return ReadFile(path);
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void userRewriteThatDoesNotFit_data();
    void userRewriteThatDoesNotFit();
    void machineWriteThatDoesNotFit();
    void rewriteWithoutHardLinkKeepsTheMode_data();
    void rewriteWithoutHardLinkKeepsTheMode();
};

void TestSettingsFullDisk::initTestCase()
{
    QVERIFY(m_mount.isValid() && m_reference.isValid());
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    if (::unshare(CLONE_NEWNS) != 0)
        QSKIP("no mount namespace of our own here");
    // Nothing mounted here reaches the system's namespace.
    QCOMPARE(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    QVERIFY(mountSmall("12m"));
    m_mounted = true;
}

void TestSettingsFullDisk::init()
{
    // Each row on a fresh 12 MB file system.
    QVERIFY(::umount(QFile::encodeName(m_mount.path()).constData()) == 0);
    QVERIFY(mountSmall("12m"));
    SetSettingsFoldersForTests(m_mount.path() + "/user", m_mount.path() + "/machine");
}

void TestSettingsFullDisk::cleanupTestCase()
{
    SetSettingsFoldersForTests({}, {});
    if (m_mounted)
        ::umount(QFile::encodeName(m_mount.path()).constData());
}

void TestSettingsFullDisk::userRewriteThatDoesNotFit_data()
{
    QTest::addColumn<bool>("writerThread"); // the rewrite asked of the writer thread, else a flush
    QTest::addColumn<int>("oldTextMB");     // Page Builder text in the old file; 0: a hand-written one
    QTest::addColumn<int>("room");          // bytes left free before the rewrite; -1: no filling
    QTest::addColumn<Values>("values");

    const QString text = QString(8 << 20, QLatin1Char('y'));
    const Values newText{{"txtHTML1", text}, {"txtTimeout", "30"}};
    QTest::newRow("8 MB text over 8 MB, flush") << false << 8 << -1 << newText;
    QTest::newRow("8 MB text over 8 MB, writer thread") << true << 8 << -1 << newText;
    QTest::newRow("short value, 64 kB left, flush") << false << 8 << (64 << 10) << Values{{"txtTimeout", "30"}};
    QTest::newRow("short value, 1 MB left, writer thread") << true << 8 << (1 << 20) << Values{{"txtTimeout", "30"}};
    // The bytes once there is room are QSettings' own, whatever the keys and values.
    QTest::newRow("escapes and specials")
        << false << 0 << 4096
        << Values{{"with space", "a;b=c\"d\\e"}, {"empty", ""}, {"Ünïcode", "Grüße \u4e2d\u6587"},
                  {"list", "a, b"}, {"at", "@Variant(x)"}, {"crlf", "one\r\ntwo\ttab"},
                  {"general", "g"}, {"%percent", "%41"}, {"zKey", "changed"}};
    QTest::newRow("long value into a hand-written file")
        << true << 0 << (64 << 10) << Values{{"txtHTML2", QString(300000, QLatin1Char('<'))}, {"a", "front"}};
}

void TestSettingsFullDisk::userRewriteThatDoesNotFit()
{
    QFETCH(bool, writerThread);
    QFETCH(int, oldTextMB);
    QFETCH(int, room);
    QFETCH(Values, values);

    // The old file, as the store wrote it or as a user wrote it.
    if (oldTextMB > 0) {
        QVERIFY(SaveUserSetting("txtHTML1", QString(oldTextMB << 20, QLatin1Char('x'))));
        QVERIFY(SaveUserSetting("txtTimeout", "45"));
        QVERIFY(FlushUserSettings());
    } else {
        QVERIFY(WriteFile(userFile(), HandWritten));
    }
    const QByteArray old = ReadFile(userFile());
    QVERIFY(old.size() > 40);
    const QStringList listing = QDir(QFileInfo(userFile()).path()).entryList(QDir::AllEntries | QDir::Hidden);
    if (room >= 0)
        QVERIFY(Fill(m_mount.path(), room));

    const long writes = UserSettingsFileWrites();
    for (const auto& [key, value] : values)
        QVERIFY(SaveUserSetting(key, value));
    if (writerThread) {
        WriteUserSettingsNow();
        WaitForUserSettingsWrites();
    } else {
        QVERIFY(!FlushUserSettings());
    }
    QCOMPARE(ReadFile(userFile()) == old, true); // not QCOMPARE on megabytes
    QCOMPARE(QDir(QFileInfo(userFile()).path()).entryList(QDir::AllEntries | QDir::Hidden), listing);
    QCOMPARE(UserSettingsFileWrites(), writes);
    QVERIFY(UserSettingsPending());
    for (const auto& [key, value] : values)
        QVERIFY(GetUserSetting(key) == value);

    // Room again: what waited is written, as QSettings writes it.
    QVERIFY(grow());
    QFile::remove(m_mount.path() + "/filler");
    if (writerThread) {
        WriteUserSettingsNow();
        WaitForUserSettingsWrites();
    } else {
        QVERIFY(FlushUserSettings());
    }
    QVERIFY(!UserSettingsPending());
    QCOMPARE(UserSettingsFileWrites(), writes + 1);
    const QByteArray now = ReadFile(userFile());
    const QByteArray expected = qsettingsBytes(old, values);
    if (now.size() < 4096 && expected.size() < 4096)
        QCOMPARE(now, expected);
    QCOMPARE(now.size(), expected.size());
    QVERIFY(now == expected);
    QCOMPARE(QDir(QFileInfo(userFile()).path()).entryList(QDir::AllEntries | QDir::Hidden), listing);
}

// The machine-wide file is rewritten at once; a rewrite that does not fit leaves it
// whole and asks the permission question, as any failed write does.
void TestSettingsFullDisk::machineWriteThatDoesNotFit()
{
    QVERIFY(WriteFile(machineFile(), "[Settings]\nshowHelp=1\nother=kept\n"));
    const QByteArray old = ReadFile(machineFile());
    QVERIFY(Fill(m_mount.path(), 4096));
    int asked = 0;
    SetPermissionDeniedHandler([&](const QString&) {
        ++asked;
        return int(PermissionAbort);
    });
    SaveRegSetting(Product, "Settings", "showHelp", "0");
    QCOMPARE(asked, 1);
    QCOMPARE(ReadFile(machineFile()), old);

    QVERIFY(grow());
    QFile::remove(m_mount.path() + "/filler");
    SaveRegSetting(Product, "Settings", "showHelp", "0");
    SetPermissionDeniedHandler({});
    QCOMPARE(asked, 1);
    QCOMPARE(ReadFile(machineFile()), qsettingsBytes(old, {{"showHelp", "0"}}));
    QCOMPARE(GetRegSetting(Product, "Settings", "showHelp", "?"), QString("0"));
}

// Where the kernel refuses a second name for the file (here: a file the user may read
// but not write, with fs.protected_hardlinks on), the rewrite starts from a copy; the
// file keeps its mode whatever the umask.
void TestSettingsFullDisk::rewriteWithoutHardLinkKeepsTheMode_data()
{
    QTest::addColumn<bool>("machine");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::newRow("user, 0644, umask 077") << false << 0644 << 077;
    QTest::newRow("user, 0640, umask 077") << false << 0640 << 077;
    QTest::newRow("user, 0644, umask 022") << false << 0644 << 022;
    QTest::newRow("machine, 0644, umask 077") << true << 0644 << 077;
    QTest::newRow("machine, 0640, umask 077") << true << 0640 << 077;
}

void TestSettingsFullDisk::rewriteWithoutHardLinkKeepsTheMode()
{
    QFETCH(bool, machine);
    QFETCH(int, mode);
    QFETCH(int, mask);
    const uid_t nobody = 65534;
    const QString file = machine ? machineFile() : userFile();
    const QByteArray name = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).path());
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QVERIFY(WriteFile(file, "[Settings]\nshowHelp=1\nother=kept\n"));
    QCOMPARE(::chown(folder.constData(), nobody, nobody), 0);
    QCOMPARE(::chown(name.constData(), 0, nobody), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
    const QStringList listing = QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden);

    // This thread acts on the files as that user, without root's rights over them.
    ::setfsgid(nobody);
    ::setfsuid(nobody);
    const mode_t oldMask = ::umask(mode_t(mask));
    const QByteArray probe = name + ".probe";
    const bool refused = ::link(name.constData(), probe.constData()) != 0 && errno == EPERM;
    ::unlink(probe.constData());
    int asked = 0;
    bool flushed = true;
    if (refused) {
        if (machine) {
            SetPermissionDeniedHandler([&](const QString&) {
                ++asked;
                return int(PermissionAbort);
            });
            SaveRegSetting(Product, "Settings", "showHelp", "0");
            SetPermissionDeniedHandler({});
        } else {
            QVERIFY(SaveUserSetting("showHelp", "0"));
            flushed = FlushUserSettings();
        }
    }
    ::umask(oldMask);
    ::setfsuid(0);
    ::setfsgid(0);
    if (!refused)
        QSKIP("hard links are not refused here (fs.protected_hardlinks is off)");

    QVERIFY(flushed);
    QCOMPARE(asked, 0);
    QCOMPARE(ReadFile(file), qsettingsBytes("[Settings]\nshowHelp=1\nother=kept\n", {{"showHelp", "0"}}));
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden), listing);
}

QTEST_GUILESS_MAIN(TestSettingsFullDisk)
#include "test_settings_full_disk.moc"
