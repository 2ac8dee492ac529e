// File services: existence checks, file names from paths, quiet copies, appends and
// scratch files written over in place.

#include "app/test_hooks.h"
#include "base/services.h"
#include "support/counting_yield.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are sorted, so two listings can be compared directly. Hidden and system entries are
// included because a leftover dot file, pipe or dangling link would otherwise go unseen by the
// tests that check nothing was left behind. Only names are compared, so contents need their own
// check.
QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the slot it is
// named after. The existence and program-folder tests share m_dir, which is filled once and not
// written to afterwards. Tests that write make their own temporary folders, so a row can't see
// what another row left. Most follow one pattern: build the starting entry, call the service, then
// check the result, the contents and the neighbouring entries.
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
    void scratchWrittenInSlices_data();
    void scratchWrittenInSlices();

    void appPathOverride();
    void userSaves_data();
    void userSaves();
    void userSaveThroughUnreadableLink_data();
    void userSaveThroughUnreadableLink();
    void inputFiles_data();
    void inputFiles();
    void programFiles_data();
    void programFiles();
};

// Runs once before the first test; if a check fails here, Qt Test runs none of the test functions.
// The names matter as much as the contents, because fileExists_data refers to them with deliberate
// changes of letter case.
void TestServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(WriteFile(p("a.txt"), "a"));
    QVERIFY(WriteFile(p(".x"), "hidden"));
    QVERIFY(QDir(m_dir.path()).mkdir("sub"));
    QVERIFY(WriteFile(p("sub/Inner.DAT"), "inner"));
    // A folder and a file whose names differ only in letter case.
    QVERIFY(QDir(m_dir.path()).mkdir("Data"));
    // This needs a case-sensitive file system: elsewhere "data" would name the folder just made
    // and the write would fail.
    QVERIFY(WriteFile(p("data"), "file beside the folder"));
    QVERIFY(QFile::link(p("a.txt"), p("link-to-a")));
    // A link may be made to a name that does not exist. Nothing creates gone.txt, and doing so
    // would turn the "dangling link" row into a link to a file.
    QVERIFY(QFile::link(p("gone.txt"), p("dangling")));
}

// Runs after each test function and each data row, even a failed one. appPathOverride returns
// early when a comparison fails, so without this reset its override would reach the tests that
// follow.
void TestServices::cleanup() { SetAppPathForTests({}); }

void TestServices::fileExists_data()
{
    QTest::addColumn<QString>("path"); // "{dir}" stands for the fixture folder
    QTest::addColumn<bool>("expected");

    QTest::newRow("existing file") << "{dir}/a.txt" << true;
    // The fixture holds only a.txt, so an exact lookup would miss it; the row passes only if
    // letter case is ignored.
    QTest::newRow("other letter case") << "{dir}/A.TXT" << true;
    QTest::newRow("file in a subfolder, other case") << "{dir}/sub/inner.dat" << true;
    QTest::newRow("symbolic link to a file") << "{dir}/link-to-a" << true;
    QTest::newRow("folder") << "{dir}/sub" << false;
    QTest::newRow("folder, trailing separator") << "{dir}/sub/" << false;
    // Hidden files count as missing even when the name matches exactly, although Listing would
    // show this one.
    QTest::newRow("hidden file") << "{dir}/.x" << false;
    QTest::newRow("hidden file, other case") << "{dir}/.X" << false;
    QTest::newRow("dangling link") << "{dir}/dangling" << false;
    QTest::newRow("missing file") << "{dir}/b.txt" << false;
    QTest::newRow("missing folder") << "{dir}/nofolder/a.txt" << false;
    // If the name were used as a pattern while searching the folder, a.txt would match both this
    // row and the next.
    QTest::newRow("wildcard pattern") << "{dir}/*.txt" << false;
    QTest::newRow("single-letter wildcard") << "{dir}/?.txt" << false;
    // The exact match is a folder, yet the answer is true because the file "data" matches when
    // case is ignored. A lookup that stopped at the first match, or at the exact one, would fail
    // here.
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
    // Rows are built with a placeholder, and the fixture's real path goes in here. The "empty
    // path" row has no placeholder and so stays empty.
    path.replace("{dir}", m_dir.path());
    QCOMPARE(FileExists(path), expected);
}

void TestServices::fileExistsRelativeToCurrentFolder()
{
    // The current folder belongs to the whole process. The three answers are collected first and
    // the folder put back before they are checked, because a failing QVERIFY returns at once and
    // would leave later tests running in the fixture folder.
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

// Both separators count here, whichever comes last, while fileExists_data treats a backslash as
// part of a name. A path that ends in a separator has an empty file name, not the name of its last
// folder.
void TestServices::fileNameFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("backslashes") << "C:\\sites\\report\\index.html" << "index.html";
    QTest::newRow("slashes") << "/home/user/report/index.html" << "index.html";
    // Cutting at the last slash alone would give "user\index.html"; the next row catches the
    // opposite mistake of looking only for the last backslash.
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
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1 = 1793, which is 1 after narrowing to a char. Blocks that are dropped,
    // doubled or swapped therefore change the contents instead of going unnoticed.
    for (int i = 0; i < 300000; ++i)
        big.append(char(i * 7 + i / 251));

    // Mixed line ends show that the copy does no text translation.
    QTest::newRow("new destination") << QByteArray("hello\r\nworld\n") << QByteArray("<none>");
    // If the destination were overwritten without being cut, the tail of the longer old file would
    // remain after "short".
    QTest::newRow("replaces a longer file") << QByteArray("short")
                                            << QByteArray("a much longer old destination file");
    QTest::newRow("empty source") << QByteArray() << QByteArray("old");
    QTest::newRow("larger than one read") << big << QByteArray("old");
    // The length is given because a QByteArray built from a plain literal ends at the first zero
    // byte, which here would leave it empty.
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

// Copying a file onto itself counts as success. Emptying the destination before reading the source
// would destroy the only copy, and the contents check would show it.
void TestServices::copyOntoItself()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("same.txt");
    QVERIFY(WriteFile(file, "unchanged"));
    QVERIFY(CopyFileQuiet(file, file));
    QCOMPARE(ReadFile(file), QByteArray("unchanged"));
}

// Each row must make the copy return false. Between them they cover a source that can't be read, a
// destination that can't be created, and empty paths on either side.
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

    // An empty name is passed on as an empty path. Joining it to the folder would give the
    // folder's own path and repeat the folder rows instead.
    const QString from = source.isEmpty() ? QString() : dir.filePath(source);
    const QString to = destination.isEmpty() ? QString() : dir.filePath(destination);
    QVERIFY(!CopyFileQuiet(from, to));

    // Equal listings show that a failed copy created neither new.txt nor a partial file under some
    // other name.
    QCOMPARE(Listing(dir.path()), before);
    QCOMPARE(ReadFile(dir.filePath("dest.txt")), QByteArray("old content"));
    QCOMPARE(ReadFile(dir.filePath("plain")), QByteArray("a file"));
    // With "folder" as destination, the copy must not put src.txt inside it, which the listing of
    // the outer folder would not reveal.
    QVERIFY(Listing(dir.filePath("folder")).isEmpty());
}

void TestServices::copyIntoReadOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString locked = dir.filePath("locked");
    QVERIFY(WriteFile(dir.filePath("src.txt"), "new content"));
    QVERIFY(WriteFile(locked + "/dest.txt", "old content"));
    // Only the folder loses its write permission; reading and entering it still work, so the
    // checks below can look inside. The mode of dest.txt is unchanged, so a copy that simply wrote
    // into the old file could succeed and fail this test.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Declared after dir, so it is destroyed first: write permission is back before QTemporaryDir
    // tries to delete what the folder holds. It also runs when the test is skipped or fails.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (::access(QFile::encodeName(locked).constData(), W_OK) == 0)
        QSKIP("folder permissions do not bind this user (running as root)");

    QVERIFY(!CopyFileQuiet(dir.filePath("src.txt"), locked + "/dest.txt"));
    QCOMPARE(ReadFile(locked + "/dest.txt"), QByteArray("old content"));
    QCOMPARE(Listing(locked), QStringList({"dest.txt"}));
}

// An empty path takes the override away, and AppPath falls back to the application's own folder.
// cleanup relies on the same rule.
void TestServices::appPathOverride()
{
    QCOMPARE(AppPath(), QCoreApplication::applicationDirPath());
    SetAppPathForTests(m_dir.path());
    QCOMPARE(AppPath(), m_dir.path());
    SetAppPathForTests({});
    QCOMPARE(AppPath(), QCoreApplication::applicationDirPath());
}

// Supplies a main with a QCoreApplication and no GUI, which applicationDirPath needs.
QTEST_GUILESS_MAIN(TestServices)

void TestServices::scratchWriters_data()
{
    QTest::addColumn<bool>("append");       // AppendToFile, else OverwriteScratchFile
    // The rows choose one of three ways to write: append true, piece above 0, or neither. The
    // append rows keep piece at 0 because append is tested first.
    QTest::addColumn<int>("piece");         // above 0: a ScratchFileWriter's pieces, so long
    QTest::addColumn<QString>("entry");     // what stands under the name before
    QTest::addColumn<QByteArray>("old");    // the regular file's contents
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray none, page("new page\r\n");
    QTest::newRow("append to file") << true << 0 << "file" << QByteArray("old") << QByteArray(" new")
                                    << QByteArray("old new");
    QTest::newRow("append to missing") << true << 0 << "missing" << none << QByteArray(" new") << QByteArray(" new");
    // The expected contents are " new" and not "outside new": the link gives way to a fresh file,
    // and nothing from its target is carried over.
    QTest::newRow("append to symbolic link") << true << 0 << "symbolic link" << none << QByteArray(" new")
                                             << QByteArray(" new");
    QTest::newRow("append to pipe") << true << 0 << "pipe" << none << QByteArray(" new") << QByteArray(" new");
    QTest::newRow("overwrite longer file") << false << 0 << "file" << QByteArray("a much longer old page\r\n") << page
                                           << page;
    QTest::newRow("overwrite shorter file") << false << 0 << "file" << QByteArray("ol") << page << page;
    QTest::newRow("overwrite missing") << false << 0 << "missing" << none << page << page;
    QTest::newRow("overwrite symbolic link") << false << 0 << "symbolic link" << none << page << page;
    // A second name is a hard link, which looks like an ordinary file. Writing in place would
    // change the other name's contents too, so it has to be replaced.
    QTest::newRow("overwrite second name") << false << 0 << "second name" << none << page << page;
    QTest::newRow("overwrite pipe") << false << 0 << "pipe" << none << page << page;
    // The page is 10 bytes long, so pieces of 1 make ten writes, and pieces of 3 make writes of 3,
    // 3, 3 and 1, which covers a short last piece.
    for (const int piece : {1, 3}) {
        const QByteArray name = "in pieces of " + QByteArray::number(piece) + ", ";
        const auto row = [&name](const char* what) -> QTestData& { return QTest::newRow((name + what).constData()); };
        row("longer file") << false << piece << "file" << QByteArray("a much longer old page\r\n") << page << page;
        row("shorter file") << false << piece << "file" << QByteArray("ol") << page << page;
        row("missing") << false << piece << "missing" << none << page << page;
        row("symbolic link") << false << piece << "symbolic link" << none << page << page;
        row("second name") << false << piece << "second name" << none << page << page;
        row("pipe") << false << piece << "pipe" << none << page << page;
    }
    // The loop in scratchWriters makes no write for empty bytes, so finish alone has to empty the
    // old file.
    QTest::newRow("no piece over a file") << false << 1 << "file" << QByteArray("old") << none << none;
}

// Appends to a regular file, or writes one over in place; a link, a second name or a
// pipe in its place is replaced, never written through or waited on.
void TestServices::scratchWriters()
{
    QFETCH(bool, append);
    QFETCH(int, piece);
    QFETCH(QString, entry);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir, elsewhere;
    // Stands in a second folder as the target of the links. The final check that it still reads
    // "outside" proves nothing was written through them.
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

    if (append) {
        QVERIFY(AppendToFile(path, bytes));
    } else if (piece > 0) {
        ScratchFileWriter writer(path);
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            // The minimum keeps the last slice inside the array: with 10 bytes and pieces of 3,
            // the slice at 9 has length 1.
            writer.write(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at)));
            // The new start, then what the old file holds beyond it.
            const qsizetype written = std::min<qsizetype>(at + piece, bytes.size());
            // The file is read back while the writer is still open, so each piece must already be
            // visible. Over "a much longer old page", a first piece of 3 gives "new" followed by
            // "uch longer old page". When the old file is shorter, mid starts past its end and
            // adds nothing.
            QCOMPARE(ReadFile(path), bytes.first(written) + old.mid(written));
        }
        // Until this call the tail of a longer old file is still there; the comparison with
        // "expected" below holds only if finish cuts it off.
        writer.finish();
    } else {
        OverwriteScratchFile(path, bytes);
    }
    // Both checks are needed, because isFile follows links and would also be true for a link left
    // in place.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    QTEST(ReadFile(path), "expected");
    QCOMPARE(ReadFile(outside), QByteArray("outside"));
}

void TestServices::scratchWrittenInSlices_data()
{
    QTest::addColumn<qsizetype>("oldSize");
    // Three units of old text against two units and 5 bytes of new text, so the old tail has to be
    // cut off.
    QTest::newRow("over a longer file") << 3 * kLongTextChars;
    QTest::newRow("over a shorter file") << qsizetype(10);
    // A negative size means no file is made at all; 0 would have made an empty one.
    QTest::newRow("over nothing") << qsizetype(-1);
}

// Megabytes are written over the scratch file a piece at a time, turning more than once;
// a stop leaves the new start written so far and the old rest behind it.
void TestServices::scratchWrittenInSlices()
{
    QFETCH(qsizetype, oldSize);
    QTemporaryDir dir;
    const QString path = dir.filePath("scratch.txt");
    if (oldSize >= 0)
        QVERIFY(WriteFile(path, QByteArray(oldSize, 'o')));
    QByteArray bytes(2 * kLongTextChars + 5, Qt::Uninitialized);
    // Letters run from 'a' to 'w' and repeat every 23 bytes, so a slice written at the wrong place
    // is likely to show. The absence of 'z' is what lets the stopped write below be measured.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    CountingYield counted;
    QVERIFY(OverwriteScratchFile(path, bytes, counted.yield()));
    // More than one call shows that the yield is reached repeatedly during the write, not just
    // once.
    QVERIFY(counted.calls > 1);
    QVERIFY(ReadFile(path) == bytes);

    const QByteArray other(bytes.size(), 'z');
    // This yield is expected to end the write at its first call, and the check of its count shows
    // that the writer doesn't ask again after being told to stop.
    CountingYield stopped{0, 1};
    QVERIFY(!OverwriteScratchFile(path, other, stopped.yield()));
    QCOMPARE(stopped.calls, 1);
    const QByteArray kept = ReadFile(path);
    QCOMPARE(kept.size(), bytes.size());
    qsizetype written = 0; // the new start: `bytes` holds no 'z'
    while (written < kept.size() && kept[written] == 'z')
        ++written;
    // Some of the new text must have been written before the stop, but not all of it; either
    // extreme would leave the mixed state untested.
    QVERIFY(written > 0 && written < kept.size());
    QVERIFY(kept.sliced(written) == bytes.sliced(written));
    CloseScratchFiles();
}

// A save to a path the user chose: a link to a file (or to nothing yet) is followed and
// the file at its end replaced; an existing file keeps its mode; a file the user may not
// write is refused with nothing written; a pipe, or a link to one, is replaced as before.
void TestServices::userSaves_data()
{
    QTest::addColumn<QString>("entry");    // what stands under the chosen name
    QTest::addColumn<QString>("written");  // where the new bytes land: "path" or "target"
    // Modes are octal. A pipe expects -1 as well, because the file that replaces it takes a new
    // file's mode and not the pipe's 0600.
    QTest::addColumn<int>("mode");         // the mode expected there; -1: a new file's
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing yet") << "missing" << "path" << -1 << false;
    QTest::newRow("file 0600") << "file 0600" << "path" << 0600 << false;
    QTest::newRow("file 0640") << "file 0640" << "path" << 0640 << false;
    // The folder is writable, so replacing the file by a rename would be allowed by the system.
    // The refusal has to come from looking at the file's own mode.
    QTest::newRow("read-only file") << "file 0444" << "path" << 0444 << true;
    QTest::newRow("link to a file 0600") << "link" << "target" << 0600 << false;
    QTest::newRow("relative link through a link") << "link chain" << "target" << 0600 << false;
    QTest::newRow("link to nothing yet") << "dangling link" << "target" << -1 << false;
    QTest::newRow("link to a read-only file") << "link to read-only" << "target" << 0444 << true;
    QTest::newRow("pipe") << "pipe" << "path" << -1 << false;
    // The bytes land under the chosen name: here the link itself is replaced, unlike a link to a
    // file, and the pipe it led to remains.
    QTest::newRow("link to a pipe") << "link to pipe" << "path" << -1 << false;
}

void TestServices::userSaves()
{
    QFETCH(QString, entry);
    QFETCH(QString, written);
    QFETCH(int, mode);
    QFETCH(bool, refused);
    QTemporaryDir dir, elsewhere;
    // The saving user (nobody, when the tests run as root) may create files in both.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    // Qt's flags use one hex digit each for owner, user, group and other, so 0x7777 gives all of
    // them full access. It is not an octal mode like those passed to chmod.
    QVERIFY(QFile::setPermissions(elsewhere.path(), QFileDevice::Permissions(0x7777)));
    const QString path = dir.filePath("chosen.prj");
    const QString target = elsewhere.filePath("synced.prj");
    const QString pipe = elsewhere.filePath("pipe");
    const QByteArray old("old project\r\n"), bytes("new project\r\n");
    QStringList made;
    const auto file = [&](const QString& at, int bits) {
        QVERIFY(WriteFile(at, old));
        // The mode is set after writing, since a 0444 file could not be filled by an ordinary
        // user. chmod also ignores the umask, so the bits are exactly those of the row.
        QCOMPARE(::chmod(QFile::encodeName(at).constData(), mode_t(bits)), 0);
        made << at;
    };
    const auto link = [&](const QString& to, const QString& at) {
        QCOMPARE(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
        made << at;
    };
    if (entry.startsWith("file ")) {
        // "file 0640" gives "0640" from position 5, read in base 8 as 416, which is the same
        // number as the literal 0640 in the mode column.
        file(path, entry.mid(5).toInt(nullptr, 8));
    } else if (entry == "link") {
        file(target, 0600);
        link(target, path);
    } else if (entry == "link chain") {
        file(target, 0600);
        // A relative link is resolved from the folder that holds it, here elsewhere. A save that
        // resolved it from the folder of chosen.prj would put the file in the wrong place.
        link("synced.prj", elsewhere.filePath("hop"));
        link(elsewhere.filePath("hop"), path);
    } else if (entry == "dangling link") {
        link(target, path);
    } else if (entry == "link to read-only") {
        file(target, 0444);
        link(target, path);
    } else if (entry == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        made << path;
    } else if (entry == "link to pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        made << pipe;
        link(pipe, path);
    }
    // QVERIFY and QCOMPARE inside the two lambdas return only from the lambda, so a failed setup
    // has to be noticed here before the save runs.
    if (QTest::currentTestFailed())
        return;
    const QStringList before = Listing(dir.path()) + Listing(elsewhere.path());

    QString error;
    const int saved = AsPlainUser([&] { return SaveUserFile(path, bytes, &error) ? 1 : 0; }, made);
    // The callback answers 1 or 0, so a negative number can't come from the save itself. It has to
    // fail first, or the next line would take it for a successful save.
    QVERIFY(saved >= 0);
    QCOMPARE(saved == 0, refused);
    const QString landed = written == "path" ? path : target;
    if (refused) {
        if (::geteuid() != 0) // the child's words stay in the child
            QCOMPARE(error, qt_error_string(EACCES));
        QCOMPARE(ReadFile(landed), old);
        QCOMPARE(Listing(dir.path()) + Listing(elsewhere.path()), before); // nothing left beside it
        return;
    }
    QCOMPARE(ReadFile(landed), bytes);
    QVERIFY(QFileInfo(landed).isFile() && !QFileInfo(landed).isSymLink());
    if (written == "target")
        QVERIFY(QFileInfo(path).isSymLink()); // the user's link stays
    if (entry == "link to pipe")
        QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile()); // not replaced through the link
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(landed).constData(), &st), 0);
    // The umask can be read only by setting it, so it is set to 0 and put straight back on the
    // next line.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // 07777 strips the file type and keeps the permission bits. For a new file with a umask of
    // 022, 0666 & ~022 gives 0644.
    QCOMPARE(int(st.st_mode & 07777), mode >= 0 ? mode : int(0666 & ~mask));
}

// A link the system will not read (a process's /proc links, for a user who may not
// trace it) somewhere along the user's chain: the save cannot know where it leads.
void TestServices::userSaveThroughUnreadableLink_data()
{
    QTest::addColumn<QString>("proc");  // the unreadable link, under /proc/<pid>/
    QTest::addColumn<int>("hops");      // the user's own links before it
    QTest::newRow("link to a working folder") << "cwd" << 1;
    QTest::newRow("second hop to a working folder") << "cwd" << 2;
    QTest::newRow("third hop to a root folder") << "root" << 3;
    QTest::newRow("link to a program") << "exe" << 1;
}

void TestServices::userSaveThroughUnreadableLink()
{
    QFETCH(QString, proc);
    QFETCH(int, hops);
    // Root's process, read by nobody; without root, the first process, when it is
    // another user's.
    const QString unreadable = QStringLiteral("/proc/%1/").arg(::geteuid() == 0 ? ::getpid() : 1) + proc;
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString path = dir.filePath("chosen.prj");
    QStringList made;
    QString to = unreadable;
    // The chain is built from its far end, so that each link knows the name it must point to. With
    // hops of 3, hop3 points to the /proc link, hop2 to "hop3", and chosen.prj to "hop2". The last
    // one made always takes the chosen name.
    for (int hop = hops; hop >= 1; --hop) {
        const QString at = hop == 1 ? path : dir.filePath(QStringLiteral("hop%1").arg(hop));
        // The later hops relative, as a user's own links often are.
        const QString text = to.startsWith(dir.path()) ? QFileInfo(to).fileName() : to;
        QCOMPARE(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()), 0);
        made << at;
        to = at;
    }
    // Recorded before the save so that a link replaced by another link, which isSymLink alone
    // would accept, is noticed as well.
    const QString linkText = QFileInfo(path).symLinkTarget();
    const QStringList before = Listing(dir.path());

    // 0: refused with the system's words; 1: saved; 2: refused for another reason;
    // 3: the link was readable after all.
    const int saved = AsPlainUser(
        [&] {
            char buffer[256];
            // Tried from inside the callback, because what counts is whether the saving user can
            // read the link. Any outcome other than EACCES means the condition under test is
            // absent, and the answer 3 skips the row.
            if (::readlink(QFile::encodeName(unreadable).constData(), buffer, sizeof buffer) >= 0 || errno != EACCES)
                return 3;
            QString error;
            if (SaveUserFile(path, QByteArray("new project\r\n"), &error))
                return 1;
            return error == qt_error_string(EACCES) ? 0 : 2;
        },
        made);
    if (saved == 3)
        QSKIP("the process's links are readable here (run as root, or beside another user's first process)");
    QCOMPARE(saved, 0);
    QVERIFY(QFileInfo(path).isSymLink()); // the user's link stays
    QCOMPARE(QFileInfo(path).symLinkTarget(), linkText);
    QCOMPARE(Listing(dir.path()), before); // nothing written beside it
}

// Files the user hands the program to read: regular files only (a pipe or a device is
// refused at once, never waited on), links followed, a bound kept.
void TestServices::inputFiles_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("wholeOnly");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("more");
    QTest::addColumn<QString>("error"); // a part of the reason
    QTest::newRow("file") << "file 10" << true << true << QByteArray("0123456789") << false << "";
    QTest::newRow("link to a file") << "link" << true << true << QByteArray("0123456789") << false << "";
    QTest::newRow("empty file") << "file 0" << true << true << QByteArray() << false << "";
    // Too much data is reported through more, with no bytes and an empty error. The next row
    // passes wholeOnly as false and gets the first 10 of the 11 bytes.
    QTest::newRow("over the bound, whole only") << "file 11" << true << false << QByteArray() << true << "";
    QTest::newRow("over the bound, cut") << "file 11" << false << true << QByteArray("0123456789") << true << "";
    QTest::newRow("folder") << "folder" << true << false << QByteArray() << false << "a folder";
    QTest::newRow("pipe") << "pipe" << true << false << QByteArray() << false << "a pipe";
    // This device never runs out of data, and the row allows a cut read, so only a check of the
    // file's kind can refuse it.
    QTest::newRow("device") << "/dev/zero" << false << false << QByteArray() << false << "a device";
    QTest::newRow("missing") << "missing" << true << false << QByteArray() << false << "No such file";
}

void TestServices::inputFiles()
{
    QFETCH(QString, entry);
    QFETCH(bool, wholeOnly);
    QTemporaryDir dir;
    QString path = dir.filePath("input.txt");
    // The number after "file " is a length cut from an 11-byte text: 10 just meets the bound given
    // to ReadInputFile, 11 passes it by one, and 0 gives an empty file.
    if (entry.startsWith("file "))
        QVERIFY(WriteFile(path, QByteArray("0123456789A").left(entry.mid(5).toInt())));
    else if (entry == "link")
        QVERIFY(WriteFile(dir.filePath("real.txt"), "0123456789") && QFile::link(dir.filePath("real.txt"), path));
    else if (entry == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (entry == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (entry.startsWith('/'))
        path = entry;
    const InputFile file = ReadInputFile(path, 10, wholeOnly);
    QTEST(file.ok, "ok");
    QTEST(file.bytes, "bytes");
    QTEST(file.more, "more");
    QFETCH(QString, error);
    // Only a part of the message is compared. An empty expectation matches any text, so the next
    // check is the one that demands an empty error.
    QVERIFY2(file.error.contains(error), qPrintable(file.error));
    // A reason is given exactly when the file was neither read nor found too long: a folder has
    // one, while an 11-byte file under a bound of 10 does not.
    QCOMPARE(file.error.isEmpty(), file.ok || file.more);
    QVERIFY(!file.stopped);
}

// A file of the program folder is read only as the regular file with one name the
// program wrote there.
void TestServices::programFiles_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("opened");
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("symbolic link to a private file") << "symbolic link" << false;
    // This entry passes a regular-file check and is no symbolic link; only its count of names, two
    // instead of one, tells it apart.
    QTest::newRow("second name of a private file") << "second name" << false;
    QTest::newRow("pipe") << "pipe" << false;
    QTest::newRow("missing") << "missing" << false;
}

void TestServices::programFiles()
{
    QFETCH(QString, entry);
    QFETCH(bool, opened);
    QTemporaryDir dir, elsewhere;
    const QString secret = elsewhere.filePath("secret.txt");
    QVERIFY(WriteFile(secret, "private"));
    const QString path = dir.filePath("tempreport.html");
    if (entry == "file")
        QVERIFY(WriteFile(path, "<html>report</html>"));
    else if (entry == "symbolic link")
        QVERIFY(QFile::link(secret, path));
    else if (entry == "second name")
        QCOMPARE(::link(QFile::encodeName(secret).constData(), QFile::encodeName(path).constData()), 0);
    else if (entry == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QFile file;
    // The result and the state of the QFile must agree, so a refused file may not be left open for
    // the caller to read.
    QCOMPARE(OpenProgramFile(path, file), opened);
    QCOMPARE(file.isOpen(), opened);
    if (opened)
        QCOMPARE(file.readAll(), QByteArray("<html>report</html>"));
}

#include "test_services.moc"
