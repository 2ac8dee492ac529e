// Project files: the exact bytes, Save and Open round trips, odd and broken lines,
// the older single-byte files, safe replacing of the file, and the names Save offers.

#include "app/test_hooks.h"
#include "projects/project_file.h"
#include "base/list_items.h"
#include "support/every_point.h"
#include "support/files.h"
#include "support/freeze_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// These tests pin the project file format and the operations around it. Expected bytes and records
// are built by the helpers in the anonymous namespace, then pushed through the writer, the reader
// or both and compared whole, so one wrong field fails the row. Tests that touch the disk work in
// a temporary folder made before each test and removed after it. The later tests cover list
// transfer, proposed file names and the closing question. ProjectData needs its metatype here
// because the data tables carry it in QVariant columns.
Q_DECLARE_METATYPE(ProjectData)

namespace {

// Arguments left out become null strings, which compare equal to the empty strings read back from
// a file, so Site("a.com", "1") matches the line "a.com|1|||".
SiteRecord Site(const QString& website, const QString& number, const QString& link = {}, const QString& name = {},
                const QString& description = {})
{
    return {website, number, link, name, description};
}

// The colour is fixed to the list default because a result line holds five fields and no colour. A
// record with another colour would not equal what the reader returns.
ResultRecord Result(int icon, const QString& site, const QString& status, const QString& no, const QString& url)
{
    return {icon, site, status, no, url, ListItems::DefaultColor};
}

// Sets all three texts, so even an empty one is present rather than unset. Cases where a text line
// is absent from the file start from a plain ProjectData instead.
ProjectData Project(const QString& domain, const QVector<SiteRecord>& sites, const QString& html1,
                    const QString& html2, const QString& html3, const QVector<ResultRecord>& results)
{
    ProjectData d;
    d.domain = domain;
    d.sites = sites;
    d.html1 = html1;
    d.html2 = html2;
    d.html3 = html3;
    d.results = results;
    return d;
}

// What a short, ordinary project looks like on disk.
ProjectData OrdinaryProject()
{
    return Project("mysite.com",
                   {Site("a.com", "1"), Site("b.org/links.html", "2", "http://b.org", "B Org", "A fine site")},
                   "<html>\r\n<body>", "", "</body>\r\n</html>",
                   {Result(2, "b.org/links.html", "Direct Link", "001", "b.org/links.html"),
                    Result(1, "a.com", "None Found", "000", "a.com")});
}

// The on-disk form of OrdinaryProject(), kept by hand as a second source so that writer and reader
// are checked against fixed bytes and not only against each other. Empty trailing site fields keep
// their bars, a line break inside a text becomes "|||", a text line is present even when empty,
// and an empty line ends the file.
const QByteArray OrdinaryBytes = "mysite.com\r\n"
                                 "a.com|1|||\r\n"
                                 "b.org/links.html|2|http://b.org|B Org|A fine site\r\n"
                                 "HTML01:<html>|||<body>\r\n"
                                 "HTML02:\r\n"
                                 "HTML03:</body>|||</html>\r\n"
                                 "RESULT:2|b.org/links.html|Direct Link|001|b.org/links.html\r\n"
                                 "RESULT:1|a.com|None Found|000|a.com\r\n"
                                 "\r\n";

} // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// "_data", and calls init() and cleanup() around every row. A new test must be declared here, or
// it is not run.
class TestProjectFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void writesExactBytes();
    void escapedForms_data();
    void escapedForms();
    void roundTrip_data();
    void roundTrip();
    void ordinaryFileReadsAndWritesBackUnchanged();
    void oddLines_data();
    void oddLines();
    void brokenLines_data();
    void brokenLines();
    void singleByteFiles_data();
    void singleByteFiles();
    void unreadableFile();
    void readingStopsWhenTheYieldSaysSo();
    void longLinesYieldAsTheyAreRead_data();
    void longLinesYieldAsTheyAreRead();
    void longLinesKeepEveryMarkerAndBar_data();
    void longLinesKeepEveryMarkerAndBar();

    void saveWritesTheFile();
    void saveReplacesWholeFile();
    void saveFailureReported();
    void saveWriteFailureKeepsOldFile();

    void takeAndFillLists();
    void newEmptiesTheLists();

    void projectFolder();
    void proposedName_data();
    void proposedName();
    void saveDialogName_data();
    void saveDialogName();
    void mayClose_data();
    void mayClose();

private:
    // Full path of a name in the current folder. It dereferences m_dir, so it may be used only
    // between init() and cleanup().
    QString p(const QString& name) const { return m_dir->filePath(name); }
    // Held by pointer so that each test can get a new folder; resetting it deletes the old one
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A fresh folder for each test and row lets the save tests compare the complete folder listing
// without finding files left by another test.
void TestProjectFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProjectFile::cleanup()
{
    // Undone here and not in projectFolder(), because a failing check returns from the test at
    // once while cleanup() still runs. The path is reset before the folder it may point to is
    // deleted.
    SetAppPathForTests(QString());
    m_dir.reset();
}

void TestProjectFile::writesExactBytes() { QCOMPARE(WriteProject(OrdinaryProject()), OrdinaryBytes); }

// The forms that carry "|" and line breaks, pinned so that files stay readable by
// every version that reads them.
void TestProjectFile::escapedForms_data()
{
    QTest::addColumn<ProjectData>("data");
    QTest::addColumn<QByteArray>("bytes");

    // Site fields escape with percent codes: the bar becomes %7C and the line break %0D%0A, so the
    // field can neither split nor end its line.
    QTest::newRow("bar in a site field")
        << Project("d", {Site("s.com", "1", "s.com/?a=1|2", "S|T", "one\r\ntwo")}, "", "", "", {})
        << QByteArray("d\r\ns.com|1|s.com/?a=1%7C2|S%7CT|one%0D%0Atwo\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\n\r\n");
    // Texts use character references instead. A CR LF pair becomes "|||", so a real bar has to be
    // written as &#124;, and a lone LF or CR gets its own code so that it does not come back as a
    // pair.
    QTest::newRow("bar and lone line breaks in a text")
        << Project("d", {}, "a|b\r\nc\nd\re", "", "", {})
        << QByteArray("d\r\nHTML01:a&#124;b|||c&#10;d&#13;e\r\nHTML02:\r\nHTML03:\r\n\r\n");
    // Only an "&" that begins one of the format's own escapes is escaped itself: "&#124;" becomes
    // "&#38;#124;", while "&amp;" and "&#169;" stay as typed because the reader leaves them alone.
    QTest::newRow("text already holding an escape")
        << Project("d", {}, "&#124; &amp; &#169;", "", "", {})
        << QByteArray("d\r\nHTML01:&#38;#124; &amp; &#169;\r\nHTML02:\r\nHTML03:\r\n\r\n");
    // The same rule for fields: "%7c" would be read as a bar, so its percent sign becomes %25 and
    // the field is stored as "%257c". "%20" and the "%25" before "c" are left untouched, which
    // keeps ordinary encoded URLs unchanged.
    QTest::newRow("field already holding an escape")
        << Project("d", {Site("s.com/%7c", "1", "x.com/a%20b%25c")}, "", "", "", {})
        << QByteArray("d\r\ns.com/%257c|1|x.com/a%20b%25c||\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\n\r\n");
    QTest::newRow("result fields")
        << Project("d", {}, "", "", "", {Result(2, "s|1", "Direct Link", "001", "s.com/a|b")})
        << QByteArray("d\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\nRESULT:2|s%7C1|Direct Link|001|s.com/a%7Cb\r\n\r\n");
    // A line's kind is told by how it starts, so only the website, the first field, needs its
    // marker's colon escaped. "RESULT:y" in the link field stays as it is.
    QTest::newRow("site starting with a marker")
        << Project("d", {Site("RESULT:x/", "1", "RESULT:y"), Site("HTML02:z", "2")}, "", "", "", {})
        << QByteArray("d\r\nRESULT%3Ax/|1|RESULT:y||\r\nHTML02%3Az|2|||\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\n\r\n");
    // The reader removes a line's own marker wherever it occurs in that line, so html1 must escape
    // each "HTML01:" it holds. "HTML01:b" is left alone inside html2, whose line loses only
    // "HTML02:". Text that already looks like the escaped colon gets one more level, "&#38;#58;".
    QTest::newRow("texts holding their own markers")
        << Project("d", {}, "HTML01:a HTML01&#58;", "HTML01:b", "HTML03:", {})
        << QByteArray("d\r\nHTML01:HTML01&#58;a HTML01&#38;#58;\r\nHTML02:HTML01:b\r\nHTML03:HTML03&#58;\r\n\r\n");
    // In a result line "RESULT:" is escaped in any field and at any position, for the same
    // removal. "RESULT%3A" becomes "RESULT%253A", so that it comes back as typed and not as a
    // marker.
    QTest::newRow("result fields holding the marker")
        << Project("d", {}, "", "", "", {Result(2, "RESULT:s", "x RESULT:", "001", "RESULT%3A")})
        << QByteArray("d\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\nRESULT:2|RESULT%3As|x RESULT%3A|001|RESULT%253A\r\n\r\n");
    // The domain line is not split into fields, so its bar is stored as it is; only the line break
    // has to be escaped.
    QTest::newRow("line break in the domain")
        << Project("my|site\r\n.com", {}, "", "", "", {})
        << QByteArray("my|site%0D%0A.com\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\n\r\n");
}

// Checks both directions: the writer must give exactly these bytes, and the reader must turn them
// back into the same record.
void TestProjectFile::escapedForms()
{
    QFETCH(ProjectData, data);
    QFETCH(QByteArray, bytes);
    QCOMPARE(WriteProject(data), bytes);
    const ProjectReadResult read = ReadProject(bytes);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.data, data);
}

void TestProjectFile::roundTrip_data()
{
    QTest::addColumn<ProjectData>("data");

    QTest::newRow("ordinary") << OrdinaryProject();
    QTest::newRow("nothing at all") << Project("", {}, "", "", "", {});
    QTest::newRow("empty site fields") << Project("d", {Site("", ""), Site(" ", " ", " ", " ", " ")}, "", "", "", {});
    QTest::newRow("texts with line breaks")
        << Project("d", {}, "line one\r\nline two\r\n", "\r\n\r\n<a>\r\n", "a\r\rb\n\nc\r\n\nd", {});
    // Real bars next to each other must not be taken for the "|||" that stands for a line break,
    // nor merge with one beside them, as in "|", CR LF, "|".
    QTest::newRow("texts with bars")
        << Project("d", {}, "|||", "a||||b", "|\r\n|", {Result(1, "s", "None Found", "000", "s")});
    QTest::newRow("fields with bars and line breaks")
        << Project("d|x", {Site("a|b", "1|2", "|", "||", "x\r\ny|z\nw\r")}, "", "", "",
                   {Result(2, "a|b", "Direct|Link", "0|1", "a\r\nb"), Result(0, "", "", "", "")});
    // Decoding must take off exactly one level. A field "%257C" has to come back as "%257C";
    // decoded once too often it would turn into "%7C" or a bar.
    QTest::newRow("escape-like text everywhere")
        << Project("%0D%0A%25", {Site("%7C", "%257C", "%25257c", "%%7C", "%")}, "&#124;&#38;#124;&#10;", "&&#13;",
                   "&#38;", {Result(1, "%7C", "%0A", "%25", "%250D")});
    QTest::newRow("markers inside fields")
        << Project("HTML01:", {Site("a.com", "1", "RESULT:x", "HTML02:y", "")}, "", "", "",
                   {Result(2, "s", "Direct Link", "001", "s.com/HTML01:")});
    // Every marker at the start of every field, and escape-like text after each stem.
    const QStringList markers = {"RESULT:", "HTML01:", "HTML02:", "HTML03:", "RESULT%3A", "HTML01&#58;",
                                 "HTML02%253A", "HTML03&#38;#58;", "RESULT%25%3A"};
    for (const QString& m : markers) {
        // The marker goes in through %s because several of them contain "%", which would be taken
        // as a conversion if they were part of the format string.
        QTest::addRow("fields starting with %s", qPrintable(m))
            << Project(m + "d", {Site(m + "a", m + "1", m + "l", m + "n", m + "e"), Site(m, m)}, m + "1", m + "2",
                       m + "3" + m, {Result(2, m + "s", m, m + "0", m + "u" + m)});
    }
    QTest::newRow("characters beyond ASCII")
        << Project("bücher.de", {Site("日本.jp", "3", "", "Ünïcödé", "€ and ✓")}, "Grüße\r\n", "", "😀", {});
    // The reader drops a byte order mark at the start of a file, so a domain that itself begins
    // with that character must still have it after the round trip.
    QTest::newRow("domain starting with a byte order mark")
        << Project(QString(QChar(0xFEFF)) + "d", {Site(QString(QChar(0xFEFF)), "1")}, "", "", "", {});
    // The two ends of the signed 16-bit range the icon may take; 40000 is refused in
    // brokenLines().
    QTest::newRow("large icon numbers")
        << Project("d", {}, "", "", "", {Result(32767, "s", "x", "1", "u"), Result(-32768, "s", "y", "2", "v")});
}

void TestProjectFile::roundTrip()
{
    QFETCH(ProjectData, data);
    const QByteArray bytes = WriteProject(data);

    // Every record keeps to its line: one domain line, the sites, three texts, the
    // results and the final empty line, and no other line break anywhere.
    const qsizetype lines = 1 + data.sites.size() + 3 + data.results.size() + 1;
    QCOMPARE(bytes.count("\r\n"), lines);
    QCOMPARE(bytes.count('\r'), lines);
    QCOMPARE(bytes.count('\n'), lines);
    QVERIFY(bytes.endsWith("\r\n\r\n"));

    const ProjectReadResult read = ReadProject(bytes);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.data, data);
    // Writing what was read must give the same bytes, so opening and saving a project without
    // changes does not alter the file.
    QCOMPARE(WriteProject(read.data), bytes);
}

void TestProjectFile::ordinaryFileReadsAndWritesBackUnchanged()
{
    const ProjectReadResult read = ReadProject(OrdinaryBytes);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.data, OrdinaryProject());
    QCOMPARE(WriteProject(read.data), OrdinaryBytes);
}

void TestProjectFile::oddLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ProjectData>("expected");

    // Each row starts again from a default ProjectData, whose texts are unset. Unset means the
    // file has no such line, which is different from a line with nothing after its marker.
    ProjectData d;
    d.domain = "dom";
    d.sites = {Site("a.com", "4")};
    QTest::newRow("site with two fields, no texts") << QByteArray("dom\r\na.com|4\r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.sites = {Site("a.com", "1", "l", "n", "e")};
    QTest::newRow("six fields: the first five count") << QByteArray("dom\r\na.com|1|l|n|e|extra|more\r\n") << d;

    d = ProjectData();
    d.sites = {Site("a.com", "1", "l")};
    // The first line is the domain even when it is empty; blank lines are skipped only after it.
    // The lone "HTML02:" line makes html2 present and empty, while html1 and html3 stay unset.
    d.html2 = "";
    QTest::newRow("empty domain, empty and one-blank lines skipped, lone text")
        << QByteArray("\r\n\r\n \r\na.com|1|l\r\n\r\nHTML02:\r\n \r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.html1 = "a  b";
    // Removing the marker at all three places leaves "a " and " b", hence the two blanks in the
    // expected text.
    QTest::newRow("text holding its own marker loses it") << QByteArray("dom\r\nHTML01:a HTML01: bHTML01:\r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.html1 = "x\r\n|y";
    d.html3 = "HTML01:";
    // Bars are taken three at a time from the left, so "x||||y" is x, a line break, one bar, y.
    // The second HTML01 line replaces the first, it does not add to it.
    QTest::newRow("four bars, other marker kept, last line wins")
        << QByteArray("dom\r\nHTML01:old\r\nHTML03:HTML01:\r\nHTML01:x||||y\r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.results = {Result(2, "x", "Direct Link", "001", "x/RESULT")};
    // A marker is taken out in one pass: "x/RESULT:RESULT" becomes "x/RESULT". Unescaped markers
    // inside a field are therefore lost on reading, which is why the writer escapes them.
    QTest::newRow("site line starting with a marker is that marker's line")
        << QByteArray("dom\r\nRESULT:2|x|Direct Link|001|x/RESULT:RESULT\r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.sites = {Site("html01:a.com", "1")};
    QTest::newRow("markers are case-sensitive") << QByteArray("dom\r\nhtml01:a.com|1\r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.results = {Result(2, "s", "Direct Link", "001", "u"), Result(1, "t", "None Found", "000", "v")};
    QTest::newRow("result: blanks around the icon, extra fields ignored")
        << QByteArray("dom\r\nRESULT: 2 |s|Direct Link|001|u\r\nRESULT:1|t|None Found|000|v|w|z\r\n") << d;

    d = ProjectData();
    d.domain = "dom";
    d.sites = {Site("a.com", "1"), Site("b.com", "2")};
    d.html1 = "h";
    // LF, CR and CR LF each end a line, even mixed in one file, and the last line counts without a
    // line end.
    QTest::newRow("LF and CR line ends, no final line end")
        << QByteArray("dom\na.com|1\rHTML01:h\r\nb.com|2") << d;

    d = ProjectData();
    d.domain = "dom";
    d.sites = {Site("z.com", "1")};
    d.results = {Result(2, "s", "Direct Link", "001", "u")};
    QTest::newRow("records in any order") << QByteArray("dom\r\nRESULT:2|s|Direct Link|001|u\r\nz.com|1\r\n") << d;
}

void TestProjectFile::oddLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ProjectData, expected);
    const ProjectReadResult read = ReadProject(bytes);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.data, expected);
}

void TestProjectFile::brokenLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty file") << QByteArray() << 0 << "The project file is empty.";
    QTest::newRow("only a byte order mark") << QByteArray("\xEF\xBB\xBF") << 0 << "The project file is empty.";
    // The skipped empty line still counts, so the number in the message is the one a text editor
    // shows: domain 1, a.com 2, empty 3, justahost 4.
    QTest::newRow("site line without a bar")
        << QByteArray("dom\r\na.com|1|||\r\n\r\njustahost\r\nb.com|1\r\n") << 4
        << "Line 4 of the project file cannot be read: a site line needs at least two fields separated by \"|\".";
    QTest::newRow("result line with four fields")
        << QByteArray("dom\r\nHTML01:\r\nRESULT:2|s|Direct Link|001\r\n") << 3
        << "Line 3 of the project file cannot be read: a result line needs five fields separated by \"|\".";
    QTest::newRow("result line whose icon is no number")
        << QByteArray("dom\nRESULT:1|s|x|000|u\nRESULT:two|s|Direct Link|001|u\n") << 3
        << "Line 3 of the project file cannot be read: the first field of a result line must be a number.";
    // 40000 is a valid number but lies above 32767, and it gets the same message as text that is
    // no number.
    QTest::newRow("icon beyond 16 bits")
        << QByteArray("dom\r\nRESULT:40000|s|Direct Link|001|u\r\n") << 2
        << "Line 2 of the project file cannot be read: the first field of a result line must be a number.";
    // The length is given because the literal contains zero bytes, where the plain constructor
    // would stop. The first line passes, since anything is accepted as a domain; the second fails
    // for want of a bar.
    QTest::newRow("corrupt binary data")
        << QByteArray("\x00\x01\x02\r\n\xFF\xFE\x00garbage\r\n", 17) << 2
        << "Line 2 of the project file cannot be read: a site line needs at least two fields separated by \"|\".";
}

void TestProjectFile::brokenLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, error);
    const ProjectReadResult read = ReadProject(bytes);
    QVERIFY(!read.ok);
    QCOMPARE(read.line, line);
    QCOMPARE(read.error, error);
}

void TestProjectFile::singleByteFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("description");

    QTest::newRow("Windows-1252") << QByteArray("caf\xE9.com\r\ns.com|1|||Caf\xE9 \x80 \x93ok\x94\r\n") << "café.com"
                                  << "Café € “ok”";
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.com\r\ns.com|1|||\xE2\x82\xAC\r\n") << "café.com" << "€";
    // The literal is split after the mark because "d" is a hex digit: in one piece, the escape
    // \xBF would swallow it.
    QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xEF\xBB\xBF" "dom\r\ns.com|1|||d\r\n") << "dom"
                                                << "d";
    // One invalid byte makes the whole file single-byte, including parts that were valid UTF-8.
    // The pair C3 A9 on the first line then reads as "Ã©" instead of "é".
    QTest::newRow("one bad byte late in the file")
        << QByteArray("caf\xC3\xA9\r\ns.com|1|||x\xFF\r\n") << "cafÃ©" << "xÿ";
    // The text is decoded a megabyte at a time: a character across two pieces, and a bad
    // byte in a later piece that makes the whole file single-byte.
    const QByteArray head("caf\xC3\xA9\r\nHTML01:");
    // Builds a file whose description starts exactly `at` bytes from the one-megabyte mark. Head
    // and site take 14 + 12 = 26 bytes, so for -1 the filler is 1048576 - 1 - 26 = 1048549 bytes:
    // the first byte of "€" ends the first piece and its other two open the second. With 100, the
    // bad byte lies at offset 101 of the second piece, after the first was already decoded as
    // UTF-8.
    const auto padded = [&head](qsizetype at, const QByteArray& description) {
        const QByteArray site("\r\ns.com|1|||");
        return head + QByteArray((qsizetype(1) << 20) + at - head.size() - site.size(), 'a') + site + description
               + "\r\n";
    };
    QTest::newRow("UTF-8 character across two pieces") << padded(-1, "\xE2\x82\xAC") << "café" << "€";
    QTest::newRow("one bad byte in a later piece") << padded(100, "x\xFF") << "cafÃ©" << "xÿ";
}

// The domain comes from the start of the file and the description from its end, so together they
// show that one encoding was used throughout.
void TestProjectFile::singleByteFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, domain);
    QFETCH(QString, description);
    const ProjectReadResult read = ReadProject(bytes);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.data.domain, domain);
    QCOMPARE(read.data.sites.size(), 1);
    QCOMPARE(read.data.sites[0].description, description);
}

// A long read runs the yield now and then; once it says stop, nothing comes back, not
// even the sites read before the stop.
void TestProjectFile::readingStopsWhenTheYieldSaysSo()
{
    QByteArray bytes("mysite.example\r\n");
    for (int i = 0; i < 100000; ++i)
        bytes += "partner" + QByteArray::number(i) + ".example/links.html|1|http://p.example/|Partner|About it\r\n";
    // The stop comes at the turn that starts the line after the first half of the
    // sites; every point a turn, so that there is one there on any machine.
    const TurnAtEveryPoint everyPoint;
    int line = 0;
    SetProjectLineHookForTests([&line](int n) { line = n; });
    // The hook writes to the local `line` through a reference, so it must be gone before that
    // variable is. The guard is declared later and therefore runs first, also when a failing check
    // leaves the test early.
    const auto noHook = qScopeGuard([] { SetProjectLineHookForTests({}); });
    constexpr int kStopLine = 1 + 50000;
    int asked = 0;
    int stopAt = 0;
    const ProjectReadResult read = ReadProject(bytes, [&] {
        ++asked;
        // Records the number of the first call that says stop, and every later call would say stop
        // too. Since `asked` keeps counting, a call after the stop would make it larger than
        // `stopAt`.
        if (stopAt == 0 && line >= kStopLine)
            stopAt = asked;
        return stopAt == 0;
    });
    QVERIFY(stopAt > 0);
    QCOMPARE(asked, stopAt); // not asked again after the stop
    QCOMPARE(line, kStopLine);
    QVERIFY(read.stopped);
    QVERIFY(!read.ok);
    // A stop is neither success nor a broken file: `ok` is false, yet there is no message to show.
    // Callers have to look at `stopped` to tell the two apart.
    QVERIFY(read.error.isEmpty());
    QVERIFY(read.data.sites.isEmpty());

    asked = 0;
    // The counter is always above zero after the increment, so this yield says go on each time. It
    // shows that a read that yields but is not stopped returns all the sites.
    const ProjectReadResult whole = ReadProject(bytes, [&asked] { return ++asked > 0; });
    QVERIFY(whole.ok && !whole.stopped);
    QVERIFY(asked > 0);
    QCOMPARE(whole.data.sites.size(), 100000);
}

// A line of many megabytes (a Page Builder text, a site) is read with the yield running
// inside it as well, and comes back whole; a stop inside it gives nothing and ends the
// read there, also when the next line is a long one.
void TestProjectFile::longLinesYieldAsTheyAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("longLine"); // its number in the file
    QTest::newRow("24 MB Page Builder text, saved by the program") << "text" << 3;
    QTest::newRow("49 MB site line") << "site" << 2;
    QTest::newRow("two Page Builder texts of 8 MB") << "two texts" << 3;
}

void TestProjectFile::longLinesYieldAsTheyAreRead()
{
    QFETCH(QString, kind);
    QFETCH(int, longLine);
    ProjectData data;
    data.domain = QStringLiteral("mysite.example");
    data.html2 = QStringLiteral("<p>links</p>");
    // A null string still makes the text present, and it compares equal to the empty text that
    // comes back from the file.
    data.html3 = QString();
    data.results.append({2, QStringLiteral("a.example"), QStringLiteral("Direct Link"), QStringLiteral("001"),
                         QStringLiteral("a.example/links.html"), ListItems::DefaultColor});
    if (kind != QLatin1String("site")) {
        const bool two = kind == QLatin1String("two texts");
        QString text;
        for (int i = 0; text.size() < ((two ? 8 : 24) << 20); ++i)
            text += QStringLiteral("<p><a href=\"http://p%1.example/\">Partner | %1</a> &amp; more</p>\r\n").arg(i);
        data.html1 = text;
        if (two)
            data.html2 = text + QStringLiteral("<p>second</p>");
        data.sites.append({QStringLiteral("a.example"), QStringLiteral("1"), {}, {}, {}});
    } else {
        data.html1 = QStringLiteral("<p>before</p>");
        data.sites.append({QStringLiteral("big.example/") + QString((49 << 20) - 200, QLatin1Char('x')),
                           QStringLiteral("1"), QStringLiteral("http://big.example/"), QStringLiteral("Big"),
                           QStringLiteral("its description")});
    }
    const QString path = p(QStringLiteral("long.prj"));
    QVERIFY(SaveProjectFile(path, data));
    QVERIFY(QFileInfo(path).size() <= kMaxProjectBytes);
    {
        // The inner block releases this copy of the file before the timed read. The loop steps
        // past longLine - 1 line ends, so `start` is where the long line begins; the size check
        // then guards against the test quietly running on a short line.
        const QByteArray file = ReadFile(path);
        qsizetype start = 0;
        for (int n = 1; n < longLine; ++n)
            start = file.indexOf('\n', start) + 1;
        QVERIFY(file.indexOf('\n', start) - start > (4 << 20)); // the line is a long one
    }

    // With the program's time slices. Generous: a slice is 10 ms; a whole long line at
    // once took a second or more. The time the machine kept this thread waiting is left
    // out.
    constexpr qint64 kLongestGapMs = 1000;
    ProgramClock clock;
    qint64 longest = 0;
    qint64 lastTurn = 0;
    // Measures the time from one turn to the next, or from the start of the clock for the first
    // turn, and keeps the longest. The clock starts just before the read, so that setup is not
    // counted.
    const AutomationYield yield = [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
        return true;
    };
    clock.start();
    ProjectReadResult read = ReadProjectFile(path, yield);
    // The stretch from the last turn to the end of the read has no turn to close it, so it is
    // measured here; without this line a long unyielding finish would go unnoticed.
    longest = std::max(longest, clock.elapsed() - lastTurn);
    QVERIFY2(longest < kLongestGapMs, qPrintable(QStringLiteral("%1 ms without a yield").arg(longest)));
    QVERIFY(read.ok);
    QVERIFY(read.data == data); // every text whole
    read = {};

    // A stop inside the long line, as it is taken apart: at its second turn, the first
    // being the one every line starts with. Every point a turn, so that there is one
    // there on any machine.
    const TurnAtEveryPoint everyPoint;
    int line = 0;
    SetProjectLineHookForTests([&line](int n) { line = n; });
    const auto noHook = qScopeGuard([] { SetProjectLineHookForTests({}); });
    int asked = 0;
    int turnsInLine = 0;
    int stopAt = 0;
    read = ReadProjectFile(path, [&] {
        ++asked;
        // The order of the conditions matters: turns are counted only while the long line is being
        // read and only until the stop. The second such turn is the first one that comes from
        // inside the line.
        if (stopAt == 0 && line == longLine && ++turnsInLine == 2)
            stopAt = asked;
        return stopAt == 0;
    });
    QVERIFY2(stopAt > 0, "no turn inside the long line");
    QCOMPARE(asked, stopAt); // not asked again after the stop
    QCOMPARE(line, longLine); // no later line begun
    QVERIFY(read.stopped && !read.ok);
    QVERIFY(read.data.sites.isEmpty() && !read.data.html1);
}

// Long lines are searched a stretch at a time; a marker or a bar is found wherever it
// stands, also where it crosses from one stretch into the next.
void TestProjectFile::longLinesKeepEveryMarkerAndBar_data()
{
    QTest::addColumn<int>("before"); // characters of a second marker or a bar before a stretch's end
    // A marker has 7 characters. With 3 before the end, "HTM" lies in one stretch and "L01:" in
    // the next; 7 puts it just inside the first stretch, 0 just behind it, and -1 and 8 lie one
    // step beyond those edges.
    for (int before : {-1, 0, 1, 3, 6, 7, 8})
        QTest::newRow(qPrintable(QStringLiteral("%1 before").arg(before))) << before;
}

void TestProjectFile::longLinesKeepEveryMarkerAndBar()
{
    QFETCH(int, before);
    // The removal's first stretch ends 64K characters after the marker at the start, the
    // bar search's 16K characters after the field's start.
    const int removal = 7 + (1 << 16) - before;
    // The length of a field and so the position of the bar that ends it: 16384 for 0, where the
    // bar is the first character of the second stretch, and 16383 for 1, where it is the last of
    // the first.
    const int field = (1 << 14) - before;
    const QString text = QString(removal - 7, QLatin1Char('a')) + QStringLiteral("tail");
    // "RESULT:2|s|Direct Link|001|" is 27 characters long, so this filler puts the second
    // "RESULT:" at the same offset in its line as the second "HTML01:" in the text line.
    const QString url = QString(removal - 27, QLatin1Char('u')) + QStringLiteral("end");
    const QString site = QString(field, QLatin1Char('w'));
    const QString second = QString(field, QLatin1Char('n'));
    QByteArray bytes = "dom\r\nHTML01:" + QString(removal - 7, QLatin1Char('a')).toLatin1() + "HTML01:tail\r\n";
    bytes += "RESULT:2|s|Direct Link|001|" + QString(removal - 27, QLatin1Char('u')).toLatin1() + "RESULT:end\r\n";
    // The second field is as long as the first, so its bar also falls on a stretch edge counted
    // from that field's own start. The short "l" behind it shows that this bar was found too.
    bytes += site.toLatin1() + "|" + second.toLatin1() + "|l\r\n";
    const ProjectReadResult read = ReadProject(bytes, [] { return true; });
    QVERIFY2(read.ok, qPrintable(read.error));
    QVERIFY(read.data.html1 == text);
    QCOMPARE(read.data.results.size(), 1);
    QVERIFY(read.data.results[0].url == url);
    QCOMPARE(read.data.sites.size(), 1);
    QVERIFY(read.data.sites[0].website == site);
    QVERIFY(read.data.sites[0].number == second);
    QCOMPARE(read.data.sites[0].link, QStringLiteral("l"));
}

void TestProjectFile::unreadableFile()
{
    const ProjectReadResult missing = ReadProjectFile(p("missing.prj"));
    QVERIFY(!missing.ok);
    QCOMPARE(missing.line, 0);
    QVERIFY2(missing.error.startsWith("The project file cannot be read: "), qPrintable(missing.error));

    QVERIFY(QDir(m_dir->path()).mkdir("folder.prj"));
    // Only the presence of a message is checked, while the missing file above also has its opening
    // words pinned.
    const ProjectReadResult folder = ReadProjectFile(p("folder.prj"));
    QVERIFY(!folder.ok);
    QVERIFY(!folder.error.isEmpty());

    QVERIFY(WriteFile(p("good.prj"), OrdinaryBytes));
    const ProjectReadResult good = ReadProjectFile(p("good.prj"));
    QVERIFY2(good.ok, qPrintable(good.error));
    QCOMPARE(good.data, OrdinaryProject());
}

void TestProjectFile::saveWritesTheFile()
{
    QString error;
    QVERIFY2(SaveProjectFile(p("new.prj"), OrdinaryProject(), &error), qPrintable(error));
    QCOMPARE(ReadFile(p("new.prj")), OrdinaryBytes);
    // The listing includes hidden files, so it would show any temporary file left beside the saved
    // one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.prj"});
}

void TestProjectFile::saveReplacesWholeFile()
{
    // An old file longer than the new text: nothing of its tail may remain.
    QVERIFY(WriteFile(p("old.prj"), QByteArray(5000, 'x')));
    QVERIFY(SaveProjectFile(p("old.prj"), OrdinaryProject()));
    QCOMPARE(ReadFile(p("old.prj")), OrdinaryBytes);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.prj"});
}

void TestProjectFile::saveFailureReported()
{
    // The name is taken by a folder, then the folder of the name is a plain file.
    QVERIFY(QDir(m_dir->path()).mkdir("taken.prj"));
    QString error;
    // A folder under the wanted name must make the save fail and must still be there afterwards.
    QVERIFY(!SaveProjectFile(p("taken.prj"), OrdinaryProject(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(p("taken.prj")).isDir());

    QVERIFY(WriteFile(p("plain"), "plain file"));
    // Cleared so that the check below cannot pass on the message left by the first failure.
    error.clear();
    QVERIFY(!SaveProjectFile(p("plain/x.prj"), OrdinaryProject(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadFile(p("plain")), QByteArray("plain file"));

    const QString message = SaveProjectFailedMessage(p("plain/x.prj"), error);
    QVERIFY(message.contains(QDir::toNativeSeparators(p("plain/x.prj"))));
    QVERIFY(message.contains(error));
}

void TestProjectFile::saveWriteFailureKeepsOldFile()
{
#ifdef Q_OS_UNIX
    // A write that breaks off half way: the process may write no more than 64 bytes
    // into any file, so the new text cannot be written beside the old one.
    const QByteArray old = "old.com\r\nHTML01:\r\nHTML02:\r\nHTML03:\r\n\r\n";
    QVERIFY(WriteFile(p("kept.prj"), old));
    ProjectData big = OrdinaryProject();
    big.html1 = QString(4096, QLatin1Char('h'));

    struct rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write return an error, which is the failure the test wants.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = SaveProjectFile(p("kept.prj"), big, &error);
    // The limit holds for the whole process, so it is lifted before any check can return from the
    // test; otherwise later tests could not write their files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    // The old content must survive in full, and the listing after it shows that no half-written
    // file stays behind.
    QCOMPARE(ReadFile(p("kept.prj")), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.prj"});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestProjectFile::takeAndFillLists()
{
    // Rows count from 1. Column 0 is the row's text and the others are sub-items: website, number,
    // link, name and description in List1; site, status, number and URL in List3.
    ListItems List1, List3;
    int r = List1.add("a.com");
    List1.setSubItem(r, 1, "3");
    List1.setSubItem(r, 2, "link");
    List1.setSubItem(r, 3, "name");
    List1.setSubItem(r, 4, "desc");
    r = List1.add("b.com");
    List1.setSubItem(r, 1, "1");
    r = List3.add("a.com");
    List3.setSubItem(r, 1, "Direct Link");
    List3.setSubItem(r, 2, "001");
    List3.setSubItem(r, 3, "a.com/links");
    List3.setSmallIcon(r, 2);
    // A colour other than the default, to show where it gets lost: TakeProject() carries it in the
    // record, but the file has no place for it.
    List3.setForeColor(r, 16711680);

    const ProjectData taken = TakeProject("dom", List1, "one\r\ntwo", "g", "", List3);
    QCOMPARE(taken.domain, QString("dom"));
    QCOMPARE(taken.sites, (QVector<SiteRecord>{Site("a.com", "3", "link", "name", "desc"), Site("b.com", "1")}));
    QCOMPARE(taken.html1, std::optional<QString>("one\r\ntwo"));
    QCOMPARE(taken.html3, std::optional<QString>(""));
    QCOMPARE(taken.results, (QVector<ResultRecord>{{2, "a.com", "Direct Link", "001", "a.com/links", 16711680}}));

    // Through the file and back into lists that held other rows: the rows come back
    // in the list's default colour.
    const ProjectReadResult read = ReadProject(WriteProject(taken));
    QVERIFY(read.ok);
    ListItems other1, other3;
    // The stale rows show that filling replaces what a list held, in List3 also when it had more
    // rows than the project brings.
    other1.add("stale");
    other3.add("stale");
    other3.add("stale too");
    FillProjectLists(read.data, other1, other3);
    QCOMPARE(other1.count(), 2);
    QCOMPARE(other3.count(), 1);
    for (int row = 1; row <= 2; ++row)
        for (int col = 0; col <= 4; ++col)
            QCOMPARE(col == 0 ? other1.text(row) : other1.subItem(row, col),
                     col == 0 ? List1.text(row) : List1.subItem(row, col));
    QCOMPARE(other3.text(1), QString("a.com"));
    QCOMPARE(other3.subItem(1, 1), QString("Direct Link"));
    QCOMPARE(other3.subItem(1, 2), QString("001"));
    QCOMPARE(other3.subItem(1, 3), QString("a.com/links"));
    QCOMPARE(other3.smallIcon(1), 2);
    QCOMPARE(other3.foreColor(1), int(ListItems::DefaultColor));
}

void TestProjectFile::newEmptiesTheLists()
{
    ListItems List1, List2, List3, lstErr;
    List1.add("a.com");
    List2.add("a.com/page");
    List3.add("a.com");
    lstErr.add("Timeout");
    // lstErr is not among the lists handed over, so its row stays, whereas the other three must
    // end up empty.
    NewProject(List1, List2, List3);
    QCOMPARE(List1.count(), 0);
    QCOMPARE(List2.count(), 0);
    QCOMPARE(List3.count(), 0);
    QCOMPARE(lstErr.count(), 1);
}

void TestProjectFile::projectFolder()
{
    SetAppPathForTests(m_dir->path());
    QCOMPARE(ProjectFolder(), p("Project Files"));
    // Asking for the folder's path must not create it; only EnsureProjectFolder() does, and
    // calling that again on an existing folder still succeeds.
    QVERIFY(!QFileInfo::exists(ProjectFolder()));
    QVERIFY(EnsureProjectFolder());
    QVERIFY(QFileInfo(ProjectFolder()).isDir());
    QVERIFY(EnsureProjectFolder());
}

void TestProjectFile::proposedName_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "" << "Unnamed.prj";
    QTest::newRow("dots and a path") << "a.b.c/d" << "abc.prj";
    QTest::newRow("plain domain") << "mysite.com" << "mysitecom.prj";
    QTest::newRow("scheme, www and path") << "http://www.site.com/links/page.html" << "wwwsitecom.prj";
    QTest::newRow("secure scheme in capitals") << "HTTPS://Shop.Example.org" << "ShopExampleorg.prj";
    // The scheme is removed wherever it stands, which leaves "a.comb" and then "acomb".
    QTest::newRow("scheme in the middle") << "a.comhttp://b" << "acomb.prj";
    // A slash in first place does not cut the name, so the result can still hold one.
    // SaveDialogName() deals with that case.
    QTest::newRow("slash first is kept") << "/x.com" << "/xcom.prj";
    // "Unnamed" stands in for an empty domain only, not for one that becomes empty once its dots
    // are removed.
    QTest::newRow("only dots") << "..." << ".prj";
    QTest::newRow("one blank") << " " << " .prj";
}

void TestProjectFile::proposedName()
{
    QFETCH(QString, domain);
    QFETCH(QString, name);
    QCOMPARE(ProposedProjectName(domain), name);
}

void TestProjectFile::saveDialogName_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("name");
    QTest::newRow("usable") << "www.site.com/x" << "wwwsitecom.prj";
    QTest::newRow("empty domain") << "" << "Unnamed.prj";
    // The small "u" tells the two fallbacks apart: "Unnamed.prj" is the proposal for an empty
    // domain, "unnamed.prj" replaces a proposal that holds a slash, a backslash or a control
    // character.
    QTest::newRow("slash left in it") << "/x.com" << "unnamed.prj";
    QTest::newRow("backslash") << "a\\b.com" << "unnamed.prj";
    QTest::newRow("control character") << "a\tb.com" << "unnamed.prj";
}

void TestProjectFile::saveDialogName()
{
    QFETCH(QString, domain);
    QFETCH(QString, name);
    QCOMPARE(SaveDialogName(domain), name);
}

void TestProjectFile::mayClose_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeded");
    QTest::addColumn<bool>("close");
    QTest::newRow("nothing to save") << true << int(SaveAnswer::NotAsked) << false << true;
    // NotAsked with unsaved changes keeps the window open, so the caller has to ask and then
    // decide again with the answer.
    QTest::newRow("unsaved, not asked yet") << false << int(SaveAnswer::NotAsked) << false << false;
    QTest::newRow("No") << false << int(SaveAnswer::No) << false << true;
    QTest::newRow("Yes, saved") << false << int(SaveAnswer::Yes) << true << true;
    // Choosing Yes is not enough to close: if the save was cancelled or failed, closing would lose
    // the changes. The save result matters for this answer alone; No closes without it.
    QTest::newRow("Yes, cancelled or failed") << false << int(SaveAnswer::Yes) << false << false;
}

void TestProjectFile::mayClose()
{
    QFETCH(bool, saved);
    QFETCH(int, answer);
    QFETCH(bool, saveSucceeded);
    QFETCH(bool, close);
    QCOMPARE(MayCloseAfterSaveQuestion(saved, SaveAnswer(answer), saveSucceeded), close);
}

// Runs under a QCoreApplication, without a GUI platform, so nothing in these tests may create a
// widget.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "test_project_file.moc"
