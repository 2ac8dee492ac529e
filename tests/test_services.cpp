// File services: existence checks, file names from paths, quiet copies, appends and
// scratch files written over in place.

#include "app/test_hooks.h"
#include "base/services.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestServices : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString p(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase();
    void cleanup();

    void fileExists_data();
    void fileExists();
    void fileExistsRelativeToCurrentFolder();

    void fileNameFromPath_data();
    void fileNameFromPath();

    void copyWritesExactCopy_data();
    void copyWritesExactCopy();
    void copyOntoItself();
    void copyFailureLeavesDestination_data();
    void copyFailureLeavesDestination();
    void copyIntoReadOnlyFolder();
    void scratchWriters_data();
    void scratchWriters();

    void appPathOverride();
};

void TestServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(WriteFile(p("a.txt"), "a"));
    QVERIFY(WriteFile(p(".x"), "hidden"));
    QVERIFY(QDir(m_dir.path()).mkdir("sub"));
    QVERIFY(WriteFile(p("sub/Inner.DAT"), "inner"));
    // A folder and a file whose names differ only in letter case.
    QVERIFY(QDir(m_dir.path()).mkdir("Data"));
    QVERIFY(WriteFile(p("data"), "file beside the folder"));
    QVERIFY(QFile::link(p("a.txt"), p("link-to-a")));
    QVERIFY(QFile::link(p("gone.txt"), p("dangling")));
}

void TestServices::cleanup() { SetAppPathForTests({}); }

void TestServices::fileExists_data()
{
    QTest::addColumn<QString>("path"); // "{dir}" stands for the fixture folder
    QTest::addColumn<bool>("expected");

    QTest::newRow("existing file") << "{dir}/a.txt" << true;
    QTest::newRow("other letter case") << "{dir}/A.TXT" << true;
    QTest::newRow("file in a subfolder, other case") << "{dir}/sub/inner.dat" << true;
    QTest::newRow("symbolic link to a file") << "{dir}/link-to-a" << true;
    QTest::newRow("folder") << "{dir}/sub" << false;
    QTest::newRow("folder, trailing separator") << "{dir}/sub/" << false;
    QTest::newRow("hidden file") << "{dir}/.x" << false;
    QTest::newRow("hidden file, other case") << "{dir}/.X" << false;
    QTest::newRow("dangling link") << "{dir}/dangling" << false;
    QTest::newRow("missing file") << "{dir}/b.txt" << false;
    QTest::newRow("missing folder") << "{dir}/nofolder/a.txt" << false;
    QTest::newRow("wildcard pattern") << "{dir}/*.txt" << false;
    QTest::newRow("single-letter wildcard") << "{dir}/?.txt" << false;
    QTest::newRow("folder name, file of other case beside it") << "{dir}/Data" << true;
    QTest::newRow("file name, folder of other case beside it") << "{dir}/data" << true;
    QTest::newRow("empty path") << "" << false;
    // A backslash is an ordinary character in a Linux file name: no such folder.
    QTest::newRow("backslash before an existing name") << "{dir}\\a.txt" << false;
}

void TestServices::fileExists()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    path.replace("{dir}", m_dir.path());
    QCOMPARE(FileExists(path), expected);
}

void TestServices::fileExistsRelativeToCurrentFolder()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const bool plain = FileExists("A.txt");
    const bool hidden = FileExists(".x");
    const bool missing = FileExists("nothing.txt");
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(plain);
    QVERIFY(!hidden);
    QVERIFY(!missing);
}

void TestServices::fileNameFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("backslashes") << "C:\\sites\\report\\index.html" << "index.html";
    QTest::newRow("slashes") << "/home/user/report/index.html" << "index.html";
    QTest::newRow("mixed, backslash last") << "/home/user\\index.html" << "index.html";
    QTest::newRow("mixed, slash last") << "C:\\sites/index.html" << "index.html";
    QTest::newRow("plain name") << "index.html" << "index.html";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("ends in backslash") << "C:\\sites\\" << "";
    QTest::newRow("ends in slash") << "/home/user/" << "";
    QTest::newRow("separator only") << "\\" << "";
    QTest::newRow("name with spaces and dots") << "/a b/c.d e.f" << "c.d e.f";
}

void TestServices::fileNameFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameFromPath(path), expected);
}

void TestServices::copyWritesExactCopy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("oldDestination"); // "<none>": no destination yet

    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big.append(char(i * 7 + i / 251));

    QTest::newRow("new destination") << QByteArray("hello\r\nworld\n") << QByteArray("<none>");
    QTest::newRow("replaces a longer file") << QByteArray("short")
                                            << QByteArray("a much longer old destination file");
    QTest::newRow("empty source") << QByteArray() << QByteArray("old");
    QTest::newRow("larger than one read") << big << QByteArray("old");
    QTest::newRow("binary with zero bytes") << QByteArray("\0\1\2\0\xff", 5) << QByteArray("<none>");
}

void TestServices::copyWritesExactCopy()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, oldDestination);
    QTemporaryDir dir;
    const QString source = dir.filePath("source.bin");
    const QString destination = dir.filePath("destination.bin");
    QVERIFY(WriteFile(source, content));
    if (oldDestination != "<none>")
        QVERIFY(WriteFile(destination, oldDestination));

    QVERIFY(CopyFileQuiet(source, destination));
    QCOMPARE(ReadFile(destination), content);
    QCOMPARE(ReadFile(source), content);
    // Nothing left behind beside it.
    QCOMPARE(Listing(dir.path()), QStringList({"destination.bin", "source.bin"}));
}

void TestServices::copyOntoItself()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("same.txt");
    QVERIFY(WriteFile(file, "unchanged"));
    QVERIFY(CopyFileQuiet(file, file));
    QCOMPARE(ReadFile(file), QByteArray("unchanged"));
}

void TestServices::copyFailureLeavesDestination_data()
{
    QTest::addColumn<QString>("source");      // relative to a fresh folder
    QTest::addColumn<QString>("destination"); // relative to the same folder

    // The folder holds "src.txt", "dest.txt", the folder "folder" and the file "plain".
    QTest::newRow("missing source") << "nothing.txt" << "dest.txt";
    QTest::newRow("missing source, new destination") << "nothing.txt" << "new.txt";
    QTest::newRow("source is a folder") << "folder" << "dest.txt";
    QTest::newRow("destination is a folder") << "src.txt" << "folder";
    QTest::newRow("destination folder missing") << "src.txt" << "nofolder/dest.txt";
    QTest::newRow("destination folder is a file") << "src.txt" << "plain/dest.txt";
    QTest::newRow("empty source") << "" << "dest.txt";
    QTest::newRow("empty destination") << "src.txt" << "";
}

void TestServices::copyFailureLeavesDestination()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath("src.txt"), "new content"));
    QVERIFY(WriteFile(dir.filePath("dest.txt"), "old content"));
    QVERIFY(WriteFile(dir.filePath("plain"), "a file"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QStringList before = Listing(dir.path());

    const QString from = source.isEmpty() ? QString() : dir.filePath(source);
    const QString to = destination.isEmpty() ? QString() : dir.filePath(destination);
    QVERIFY(!CopyFileQuiet(from, to));

    QCOMPARE(Listing(dir.path()), before);
    QCOMPARE(ReadFile(dir.filePath("dest.txt")), QByteArray("old content"));
    QCOMPARE(ReadFile(dir.filePath("plain")), QByteArray("a file"));
    QVERIFY(Listing(dir.filePath("folder")).isEmpty());
}

void TestServices::copyIntoReadOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString locked = dir.filePath("locked");
    QVERIFY(WriteFile(dir.filePath("src.txt"), "new content"));
    QVERIFY(WriteFile(locked + "/dest.txt", "old content"));
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (::access(QFile::encodeName(locked).constData(), W_OK) == 0)
        QSKIP("folder permissions do not bind this user (running as root)");

    QVERIFY(!CopyFileQuiet(dir.filePath("src.txt"), locked + "/dest.txt"));
    QCOMPARE(ReadFile(locked + "/dest.txt"), QByteArray("old content"));
    QCOMPARE(Listing(locked), QStringList({"dest.txt"}));
}

void TestServices::appPathOverride()
{
    QCOMPARE(AppPath(), QCoreApplication::applicationDirPath());
    SetAppPathForTests(m_dir.path());
    QCOMPARE(AppPath(), m_dir.path());
    SetAppPathForTests({});
    QCOMPARE(AppPath(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TestServices)

void TestServices::scratchWriters_data()
{
    QTest::addColumn<bool>("append");       // AppendToFile, else OverwriteScratchFile
    QTest::addColumn<QString>("entry");     // what stands under the name before
    QTest::addColumn<QByteArray>("old");    // the regular file's contents
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray none, page("new page\r\n");
    QTest::newRow("append to file") << true << "file" << QByteArray("old") << QByteArray(" new") << QByteArray("old new");
    QTest::newRow("append to missing") << true << "missing" << none << QByteArray(" new") << QByteArray(" new");
    QTest::newRow("append to symbolic link") << true << "symbolic link" << none << QByteArray(" new")
                                             << QByteArray(" new");
    QTest::newRow("append to pipe") << true << "pipe" << none << QByteArray(" new") << QByteArray(" new");
    QTest::newRow("overwrite longer file") << false << "file" << QByteArray("a much longer old page\r\n") << page
                                           << page;
    QTest::newRow("overwrite shorter file") << false << "file" << QByteArray("ol") << page << page;
    QTest::newRow("overwrite missing") << false << "missing" << none << page << page;
    QTest::newRow("overwrite symbolic link") << false << "symbolic link" << none << page << page;
    QTest::newRow("overwrite second name") << false << "second name" << none << page << page;
    QTest::newRow("overwrite pipe") << false << "pipe" << none << page << page;
}

// Appends to a regular file, or writes one over in place; a link, a second name or a
// pipe in its place is replaced, never written through or waited on.
void TestServices::scratchWriters()
{
    QFETCH(bool, append);
    QFETCH(QString, entry);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir, elsewhere;
    const QString outside = elsewhere.filePath("outside.txt");
    QVERIFY(WriteFile(outside, "outside"));
    const QString path = dir.filePath("scratch.txt");
    if (entry == "file")
        QVERIFY(WriteFile(path, old));
    else if (entry == "symbolic link")
        QVERIFY(QFile::link(outside, path));
    else if (entry == "second name")
        QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
    else if (entry == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    if (append)
        QVERIFY(AppendToFile(path, bytes));
    else
        OverwriteScratchFile(path, bytes);
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    QTEST(ReadFile(path), "expected");
    QCOMPARE(ReadFile(outside), QByteArray("outside"));
}

#include "test_services.moc"
