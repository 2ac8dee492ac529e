// The HTML report: its exact lines, counts and ratios, escaping of outside text,
// the file it writes, and the decisions of "Save Report As".

#include "app/test_hooks.h"
#include "projects/html_report.h"
#include "base/list_items.h"
#include "base/statistics.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Input for one FillSites row, with the fields in the order of list columns 0, 1 and 2. The tests
// fill it with braces, so swapping two fields would silently swap the columns.
struct Site {
    QString website, number, link;
};
// Input for one FillResults row. site and status go to columns 0 and 1, but url goes to column 3,
// because column 2 gets a fixed text.
struct Result {
    QString site, status, url;
};
// Input for one FillErrors row: the error text for column 0 and the address for column 1.
struct Error {
    QString error, url;
};

// Appends rows and never clears the list, so ratios() can call it once per site and let the rows
// add up. Columns 3 and 4 get fixed texts that wholeReport() does not expect anywhere, so a report
// that printed those columns would fail there.
void FillSites(ListItems& List1, const QList<Site>& sites)
{
    for (const Site& s : sites) {
        // The row index returned here must be used for the other columns, since the list may
        // already hold rows from an earlier call.
        const int row = List1.add(s.website);
        List1.setSubItem(row, 1, s.number);
        List1.setSubItem(row, 2, s.link);
        List1.setSubItem(row, 3, "name");
        List1.setSubItem(row, 4, "description");
    }
}

// Appends like FillSites; counts() and ratios() call it once per status. The "001" in column 2
// appears in no expected report line, so a report that took the address from the wrong column
// would be noticed.
void FillResults(ListItems& List3, const QList<Result>& results)
{
    for (const Result& r : results) {
        const int row = List3.add(r.site);
        List3.setSubItem(row, 1, r.status);
        List3.setSubItem(row, 2, "001");
        List3.setSubItem(row, 3, r.url);
    }
}

void FillErrors(ListItems& lstErr, const QList<Error>& errors)
{
    for (const Error& e : errors) {
        const int row = lstErr.add(e.error);
        lstErr.setSubItem(row, 1, e.url);
    }
}

// A fixed moment, so that dates and times can be compared as exact text. Its one-digit month, day,
// minute and second and its afternoon hour show the regional differences: 3/5/24 2:07:09 PM in the
// US, 05.03.24 14:07:09 in Germany.
const QDateTime Now(QDate(2024, 3, 5), QTime(14, 7, 9));
// Passed explicitly to the writer, so the expected texts do not depend on the region set on the
// machine that runs the tests.
const QLocale US(QLocale::English, QLocale::UnitedStates);

// The report as the program writes it (TakeReportSource, then WriteReportFrom), read back
// from its file without the empty line that ends the file; fails the test when the
// write fails or that line is missing.
QString Report(const QString& domain, const ListItems& List1, const ListItems& List3, const ListItems& lstErr,
               const ScanStatistics& stats, const QDateTime& now, const QLocale& locale)
{
    // A folder of its own, deleted on return, so calling Report() leaves nothing in m_dir.
    // writeReplacesOldReport() relies on this when it lists the files there.
    QTemporaryDir dir;
    const QString path = dir.filePath("tempreport.html");
    QByteArray bytes;
    // The QVERIFY macros leave the enclosing function with a plain return, which does not compile
    // in a function that returns a QString. The lambda returns void, so they can be used here; a
    // failed check ends only the lambda, with the test already marked as failed.
    [&] {
        QVERIFY(dir.isValid());
        const ReportWriteResult written =
            WriteReportFrom(path, TakeReportSource(domain, List1, List3, lstErr, stats), {}, now, locale);
        QVERIFY2(written.ok, qPrintable(written.error));
        bytes = ReadFile(path);
        QVERIFY2(bytes.endsWith("\r\n\r\n"), "no empty line at the end");
    }();
    // Takes off only the CR LF of the closing empty line. The CR LF after the last report line
    // stays, because Lines() requires it.
    return QString::fromUtf8(bytes.chopped(2));
}

// The report's lines; fails the test when a line does not end in CR LF.
QStringList Lines(const QString& text)
{
    // In a lambda for the same reason as in Report(): the checks need a function that returns
    // void.
    [&] {
        QVERIFY2(text.endsWith("\r\n"), "the last line has no CR LF");
        QVERIFY2(!text.contains(QRegularExpression("[^\r]\n")), "a line ends without CR");
        QVERIFY2(!text.contains(QRegularExpression("\r[^\n]")), "a CR without LF");
    }();
    // Splitting "a\r\nb\r\n" gives "a", "b" and an empty text, as the separator also stands at the
    // end. The empty last entry is no report line and is dropped.
    QStringList lines = text.split("\r\n");
    lines.removeLast(); // after the last CR LF
    return lines;
}

// The ten lines that open every report. The domain is put in as it is, so callers must pass one
// that needs no escaping. Tests that look at single lines use these positions: index 2 is the
// title, 5 the heading, 6 the date and 7 the time.
QStringList Header(const QString& domain, const QString& dateTime, const QString& date, const QString& time)
{
    return {"<html>", "<head>", "<title>Reciprocal Links to " + domain + " - " + dateTime + "</title>", "</head>",
            "<body>", "<h1>" + domain + "</h1>", "Date: " + date + "<BR>", "Time: " + time + "<BR><BR>", "<hr>",
            "<b>Site Statistics</b><BR><BR>"};
}

} // namespace

// Qt Test runs the private slots as tests, in the order of their declaration. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row. The tests
// share the folder m_dir and the program folder set through SetAppPathForTests, and cleanup()
// resets both so that no test depends on what another left behind.
class TestHtmlReport : public QObject {
    Q_OBJECT

private:
    // Created once with the test object and kept until the end of the run; only its contents are
    // removed between tests.
    QTemporaryDir m_dir;
    // Only builds a path inside m_dir; it neither creates nor checks anything. The name may
    // contain subfolders, as in "folder/tempreport.html".
    QString p(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase();
    void cleanup();

    void wholeReport();
    void emptyLists();
    void counts_data();
    void counts();
    void ratios_data();
    void ratios();
    void regionalDateAndTime_data();
    void regionalDateAndTime();
    void escapedText_data();
    void escapedText();
    void hrefValue_data();
    void hrefValue();
    void hostileRows();
    void hostileDomain();

    void reportPathInProgramFolder();
    void writeEndsWithEmptyLine();
    void writeReplacesOldReport();
    void writeFailureKeepsOldReport();

    void targetName_data();
    void targetName();
    void saveAsNothingChosen_data();
    void saveAsNothingChosen();
    void saveAsNewFile();
    void saveAsOverwrite_data();
    void saveAsOverwrite();
    void saveAsWithoutReport();
    void saveAsCopyFails_data();
    void saveAsCopyFails();
};

// Runs once before the tests. If the temporary folder could not be made, the failure here makes Qt
// Test skip all of them, so none works with an invalid path.
void TestHtmlReport::initTestCase() { QVERIFY(m_dir.isValid()); }

// Runs after each test function and after each data row, even when the test failed, so every row
// starts with an empty folder.
void TestHtmlReport::cleanup()
{
    // Takes back the folder that a test may have set, so ReportPath() in a later test does not
    // depend on it.
    SetAppPathForTests({});
    QDir dir(m_dir.path());
    // Hidden entries are included so that these leftovers go too. Leaving out "." and ".." is
    // essential: they count as folders, and the loop would otherwise delete m_dir itself and its
    // parent recursively.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // QFile::remove does not delete folders, and some tests make folders with file-like names
        // such as "tempreport.html" and "folder.htm".
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// ---- the report's text -----------------------------------------------------------

void TestHtmlReport::wholeReport()
{
    ListItems List1, List3, lstErr;
    // The second site has no link address, which must give an empty cell, <td></td>, and not drop
    // the column.
    FillSites(List1, {{"www.alpha.com", "2", "http://www.mysite.com/"}, {"beta.org", "1", ""}});
    FillResults(List3, {{"www.alpha.com", "Direct Link", "http://www.alpha.com/links.html"},
                        {"www.alpha.com", "Indirect Link", "http://www.alpha.com/more.html"},
                        {"beta.org", "None Found", "beta.org"}});
    FillErrors(lstErr, {{"404 Not Found", "http://beta.org/gone.html"}});
    ScanStatistics stats;
    // With two sites this gives the average 7 / 2 = 3.50 pages per site.
    stats.lStatPagesScanned = 7;
    stats.lStatLinksFound = 2;
    stats.lStatPagesFound = 99; // not part of the report
    // Differs clearly from the 7 above, so the line "Number of pages scanned: 7" would fail if the
    // report took this counter instead.
    stats.lHistPagesScanned = 1000;

    // Each list entry is one report line. Where two literals follow each other without a comma
    // they form a single line, so an added comma would split the line and shift all that follow.
    // The percentages come from the rows: two link rows over two sites is 100.00%, one "None
    // Found" row over two sites is 50.00%.
    const QStringList expected =
        Header("www.mysite.com", "3/5/24 2:07:09 PM", "3/5/24", "2:07:09 PM")
        + QStringList{"Number of sites: 2<BR>",
                      "Number of pages scanned: 7<BR>",
                      "Number of reciprocal links found: 2<BR>",
                      "Number of direct links: 1<BR>",
                      "Number of indirect links: 1<BR>",
                      "Number of non-linking sites: 1<BR>",
                      "Number of error pages: 1<BR>",
                      "<hr>",
                      "<b>Percentages/Averages</b><BR><BR>",
                      "Percentage of sites with reciprocal links: 100.00%<BR>",
                      "Percentage of non-linking sites: 50.00%<BR>",
                      "Average number of pages scanned per site: 3.50<BR>",
                      "<HR>",
                      "<b>Individual Sites</b><BR><BR>",
                      "<table border=1>",
                      "<th>Site</th><th>Links Expected</th>",
                      "<tr><td><a target=_blank href=http://www.alpha.com>www.alpha.com</a></td><td>2</td>"
                      "<td>http://www.mysite.com/</td></tr>",
                      "<tr><td><a target=_blank href=http://beta.org>beta.org</a></td><td>1</td><td></td></tr>",
                      "</table>",
                      "<HR>",
                      "<b>Individual Site Results</b><BR><BR>",
                      "<table border=1>",
                      "<th>Site</th><th>Status</th><th>Linking URL</th>",
                      "<tr><td><a target=_blank href=http://www.alpha.com>www.alpha.com</a></td><td>Direct Link</td>"
                      "<td><a target=_blank href=http://www.alpha.com/links.html>http://www.alpha.com/links.html</a>"
                      "</td></tr>",
                      "<tr><td><a target=_blank href=http://www.alpha.com>www.alpha.com</a></td><td>Indirect Link</td>"
                      "<td><a target=_blank href=http://www.alpha.com/more.html>http://www.alpha.com/more.html</a>"
                      "</td></tr>",
                      "<tr><td><a target=_blank href=http://beta.org>beta.org</a></td><td>None Found</td>"
                      "<td><a target=_blank href=http://beta.org>beta.org</a></td></tr>",
                      "</table>",
                      "<HR>",
                      "<b>Error Pages</b><BR><BR>",
                      "<table border=1>",
                      "<th>Error</th><th>URL</th>",
                      "<tr><td>404 Not Found</td><td><a target=_blank href=http://beta.org/gone.html>"
                      "http://beta.org/gone.html</a></td></tr>",
                      "</table>",
                      "</body>",
                      "</html>"};
    const QString text = Report("www.mysite.com", List1, List3, lstErr, stats, Now, US);
    const QStringList lines = Lines(text);
    // Comparing line by line makes a failure show the first line that differs. qMin keeps at()
    // within the shorter list, and the comparison of the sizes afterwards catches missing or extra
    // lines at the end.
    for (int i = 0; i < qMin(lines.size(), expected.size()); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    QCOMPARE(lines.size(), expected.size());
}

// With no sites the ratios must come out as 0.00 without a division by zero, and each table must
// still have its heading row and closing tag. The empty domain leaves two blanks in a row in the
// title.
void TestHtmlReport::emptyLists()
{
    ListItems List1, List3, lstErr;
    ScanStatistics stats;
    const QStringList lines = Lines(Report("", List1, List3, lstErr, stats, Now, US));
    const QStringList expected =
        Header("", "3/5/24 2:07:09 PM", "3/5/24", "2:07:09 PM")
        + QStringList{"Number of sites: 0<BR>",
                      "Number of pages scanned: 0<BR>",
                      "Number of reciprocal links found: 0<BR>",
                      "Number of direct links: 0<BR>",
                      "Number of indirect links: 0<BR>",
                      "Number of non-linking sites: 0<BR>",
                      "Number of error pages: 0<BR>",
                      "<hr>",
                      "<b>Percentages/Averages</b><BR><BR>",
                      "Percentage of sites with reciprocal links: 0.00%<BR>",
                      "Percentage of non-linking sites: 0.00%<BR>",
                      "Average number of pages scanned per site: 0.00<BR>",
                      "<HR>",
                      "<b>Individual Sites</b><BR><BR>",
                      "<table border=1>",
                      "<th>Site</th><th>Links Expected</th>",
                      "</table>",
                      "<HR>",
                      "<b>Individual Site Results</b><BR><BR>",
                      "<table border=1>",
                      "<th>Site</th><th>Status</th><th>Linking URL</th>",
                      "</table>",
                      "<HR>",
                      "<b>Error Pages</b><BR><BR>",
                      "<table border=1>",
                      "<th>Error</th><th>URL</th>",
                      "</table>",
                      "</body>",
                      "</html>"};
    QCOMPARE(lines, expected);
}

void TestHtmlReport::counts_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("direct");
    QTest::addColumn<int>("indirect");
    QTest::addColumn<int>("nonLinking");
    // Only the whole status text counts. "None Found (Timeout)" begins with a counted status and
    // "Redirect Link" resembles one, yet neither is counted, so five rows give only two direct
    // links.
    QTest::newRow("scan mix") << QStringList{"Direct Link", "Direct Link", "None Found (Timeout)", "Missing 001",
                                             "Redirect Link"}
                              << 2 << 0 << 0;
    // "Domain Link" falls into none of the three counts, so the counts need not add up to the
    // number of rows: 2 + 1 out of 4 here.
    QTest::newRow("project rows") << QStringList{"Indirect Link", "Indirect Link", "None Found", "Domain Link"} << 0
                                  << 2 << 1;
    // The comparison neither ignores case nor trims: "Direct Link " with a blank at its end is not
    // a direct link.
    QTest::newRow("case and blanks matter") << QStringList{"direct link", "Direct Link ", " None Found",
                                                           "INDIRECT LINK", "None found"}
                                            << 0 << 0 << 0;
    QTest::newRow("none") << QStringList{} << 0 << 0 << 0;
}

// Checks the same numbers twice, first straight from CountReportStatuses and then in the finished
// report, so it also fails if the report prints a count on the wrong line.
void TestHtmlReport::counts()
{
    QFETCH(QStringList, statuses);
    QFETCH(int, direct);
    QFETCH(int, indirect);
    QFETCH(int, nonLinking);
    ListItems List1, List3, lstErr;
    for (const QString& s : statuses)
        FillResults(List3, {{"site.com", s, "http://site.com/"}});
    const ReportCounts counts = CountReportStatuses(List3);
    QCOMPARE(counts.direct, direct);
    QCOMPARE(counts.indirect, indirect);
    QCOMPARE(counts.nonLinking, nonLinking);
    ScanStatistics stats;
    const QStringList lines = Lines(Report("d", List1, List3, lstErr, stats, Now, US));
    QVERIFY(lines.contains(QString("Number of direct links: %1<BR>").arg(direct)));
    QVERIFY(lines.contains(QString("Number of indirect links: %1<BR>").arg(indirect)));
    QVERIFY(lines.contains(QString("Number of non-linking sites: %1<BR>").arg(nonLinking)));
}

void TestHtmlReport::ratios_data()
{
    QTest::addColumn<int>("sites");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("pagesScanned");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("linking");
    QTest::addColumn<QString>("nonLinking");
    QTest::addColumn<QString>("average");
    const QStringList threeDirect{"Direct Link", "Direct Link", "Direct Link"};
    // The percentage is link rows over sites, not distinct linking sites, so it can exceed 100: 3
    // rows / 2 sites = 150.00. The average is 9 / 2 = 4.50.
    QTest::newRow("link rows over sites") << 2 << threeDirect << 9 << US << "150.00" << "0.00" << "4.50";
    QTest::newRow("German decimal comma")
        << 2 << threeDirect << 9 << QLocale(QLocale::German, QLocale::Germany) << "150,00" << "0,00" << "4,50";
    // Values are rounded, not cut off: 1 / 3 gives 33.33, but 2 / 3 gives 66.67. The average is 10
    // / 3 = 3.33.
    QTest::newRow("thirds round") << 3 << QStringList{"Direct Link", "None Found", "None Found"} << 10 << US
                                  << "33.33" << "66.67" << "3.33";
    // 2469 / 2 = 1234.5, which is large enough to show the separator for thousands as well as the
    // two decimals.
    QTest::newRow("digit grouping") << 2 << QStringList{} << 2469 << US << "0.00" << "0.00" << "1,234.50";
    QTest::newRow("German grouping") << 2 << QStringList{} << 2469 << QLocale(QLocale::German, QLocale::Germany)
                                     << "0,00" << "0,00" << "1.234,50";
    // Without sites all three values are zero, even with link rows and scanned pages present. The
    // German row below shows that this zero is formatted for the region too, as 0,00.
    QTest::newRow("no sites") << 0 << threeDirect << 12 << US << "0.00" << "0.00" << "0.00";
    QTest::newRow("no sites, German") << 0 << QStringList{"None Found"} << 5
                                      << QLocale(QLocale::German, QLocale::Germany) << "0,00" << "0,00" << "0,00";
}

void TestHtmlReport::ratios()
{
    QFETCH(int, sites);
    QFETCH(QStringList, statuses);
    QFETCH(int, pagesScanned);
    QFETCH(QLocale, locale);
    QFETCH(QString, linking);
    QFETCH(QString, nonLinking);
    QFETCH(QString, average);
    ListItems List1, List3, lstErr;
    // Only the number of sites matters for the ratios; the result rows below all name site0.com
    // and are still counted one by one.
    for (int i = 0; i < sites; ++i)
        FillSites(List1, {{QString("site%1.com").arg(i), "1", ""}});
    for (const QString& s : statuses)
        FillResults(List3, {{"site0.com", s, "http://site0.com/"}});
    ScanStatistics stats;
    stats.lStatPagesScanned = pagesScanned;
    const QStringList lines = Lines(Report("d", List1, List3, lstErr, stats, Now, locale));
    const int at = lines.indexOf("<b>Percentages/Averages</b><BR><BR>");
    QVERIFY(at > 0);
    // The parentheses around the list are needed: the macro would otherwise take the commas inside
    // the braces as separators between its arguments.
    QCOMPARE(lines.mid(at + 1, 3),
             (QStringList{"Percentage of sites with reciprocal links: " + linking + "%<BR>",
                          "Percentage of non-linking sites: " + nonLinking + "%<BR>",
                          "Average number of pages scanned per site: " + average + "<BR>"}));
    // Counts are plain decimal whatever the region.
    QVERIFY(lines.contains(QString("Number of pages scanned: %1<BR>").arg(pagesScanned)));
}

void TestHtmlReport::regionalDateAndTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("US afternoon") << US << Now << "3/5/24" << "2:07:09 PM";
    // Five seconds past midnight: the 12-hour clock must write 12 and AM, not 0. The date shows a
    // two-digit month and day.
    QTest::newRow("US morning") << US << QDateTime(QDate(2023, 12, 31), QTime(0, 0, 5)) << "12/31/23"
                                << "12:00:05 AM";
    // German dates pad day and month with zeros and put the day first, and the time uses 24 hours.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << Now << "05.03.24" << "14:07:09";
    // Characters outside ASCII are written as references.
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << Now << "2024/03/05"
                              << "14&#26178;07&#20998;09&#31186;";
}

void TestHtmlReport::regionalDateAndTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, now);
    QFETCH(QString, date);
    QFETCH(QString, time);
    ListItems List1, List3, lstErr;
    ScanStatistics stats;
    const QStringList lines = Lines(Report("my.com", List1, List3, lstErr, stats, now, locale));
    // Guards the fixed indexes below, since at() must not be called beyond the end of the list.
    QVERIFY(lines.size() > 8);
    QCOMPARE(lines.at(2), "<title>Reciprocal Links to my.com - " + date + " " + time + "</title>");
    QCOMPARE(lines.at(6), "Date: " + date + "<BR>");
    QCOMPARE(lines.at(7), "Time: " + time + "<BR><BR>");
}

void TestHtmlReport::escapedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "www.site.com/a-b_c.html?x=1" << "www.site.com/a-b_c.html?x=1";
    QTest::newRow("markup") << "<script>alert(1)</script>" << "&lt;script&gt;alert(1)&lt;/script&gt;";
    QTest::newRow("quotes") << "\"'" << "&quot;&#39;";
    // The input is taken as plain text, never as ready HTML, so an "&amp;" already in it is
    // escaped again and a browser shows exactly the original characters.
    QTest::newRow("ampersand") << "a&b&amp;" << "a&amp;b&amp;amp;";
    // Line breaks become references, so a value from outside cannot split a report line in two.
    QTest::newRow("line break") << "one\r\ntwo" << "one&#13;&#10;two";
    // Put together from parts because a literal with a zero inside would end there when converted
    // to QString. The zero becomes a reference to U+FFFD, the replacement character.
    QTest::newRow("zero") << QString("a") + QChar(0) + "b" << "a&#65533;b";
    // The literal is split because "c" is a hexadecimal digit: written in one piece, the escape
    // \xbc would swallow the following "c".
    QTest::newRow("non-ASCII") << QString::fromUtf8("b\xc3\xbc" "cher") << "b&#252;cher";
    // QString stores this one character as two UTF-16 units. They must give a single reference to
    // the whole code point, not one for each half.
    QTest::newRow("outside the BMP") << QString::fromUtf8("\xf0\x9f\x94\x97") << "&#128279;";
    QTest::newRow("empty") << "" << "";
}

void TestHtmlReport::escapedText()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(ReportHtmlText(text), escaped);
}

void TestHtmlReport::hrefValue_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("value");
    QTest::newRow("no scheme") << "www.site.com" << "http://www.site.com";
    QTest::newRow("http kept") << "http://site.com/a.html" << "http://site.com/a.html";
    QTest::newRow("scheme in capitals") << "HTTP://SITE.COM" << "HTTP://SITE.COM";
    QTest::newRow("https kept") << "https://site.com/" << "https://site.com/";
    // Neither "?", "=" nor "&" calls for quotes. The ampersand is still escaped, as in any other
    // text.
    QTest::newRow("query stays unquoted") << "http://site.com/p.php?id=5&x=y" << "http://site.com/p.php?id=5&amp;x=y";
    QTest::newRow("script scheme made harmless") << "javascript:alert(1)" << "http://javascript:alert(1)";
    QTest::newRow("file scheme made harmless") << "file:///etc/passwd" << "http://file:///etc/passwd";
    // An attribute value without quotes ends at the first blank, so the rest of the address would
    // become further attributes. The quotes are part of the returned value; the report only writes
    // href= before it.
    QTest::newRow("blank needs quotes") << "site.com/a b.html" << "\"http://site.com/a b.html\"";
    QTest::newRow("breaking out of the tag") << "x.com/\"><script>alert(1)</script>"
                                             << "\"http://x.com/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\"";
    QTest::newRow("single quote") << "x.com/it's" << "\"http://x.com/it&#39;s\"";
    // The character is escaped and would not end the tag, but it still makes the value quoted. The
    // decision follows the characters of the address, not those of the escaped result.
    QTest::newRow("greater-than alone") << "x.com/a>b" << "\"http://x.com/a&gt;b\"";
    // The backtick is not escaped; it only causes the quotes.
    QTest::newRow("backtick") << "x.com/`" << "\"http://x.com/`\"";
    QTest::newRow("line break") << "x.com/\nonmouseover=alert(1)" << "\"http://x.com/&#10;onmouseover=alert(1)\"";
    QTest::newRow("empty") << "" << "\"\"";
}

void TestHtmlReport::hrefValue()
{
    QFETCH(QString, address);
    QFETCH(QString, value);
    QCOMPARE(ReportHrefValue(address), value);
}

// Puts markup into each column that the report prints except the status, and compares whole table
// rows, so a single column written without escaping makes the test fail.
void TestHtmlReport::hostileRows()
{
    ListItems List1, List3, lstErr;
    FillSites(List1, {{"evil.com/\"><script>alert(1)</script>", "1<b>", "<i>link</i>"}});
    // Quotes are decided for each address on its own: in this row the site link has none, while
    // the linking address needs them.
    FillResults(List3, {{"evil.com", "Direct Link", "http://evil.com/?q=\"><img src=x onerror=alert(1)>"}});
    FillErrors(lstErr, {{"<blink>Timeout</blink>", "evil.com/' onclick='x"}});
    ScanStatistics stats;
    const QStringList lines = Lines(Report("mine.com", List1, List3, lstErr, stats, Now, US));

    const QString site = "<tr><td><a target=_blank href=\"http://evil.com/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"
                         "evil.com/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a></td><td>1&lt;b&gt;</td>"
                         "<td>&lt;i&gt;link&lt;/i&gt;</td></tr>";
    const QString result = "<tr><td><a target=_blank href=http://evil.com>evil.com</a></td><td>Direct Link</td>"
                           "<td><a target=_blank href=\"http://evil.com/?q=&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">"
                           "http://evil.com/?q=&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</a></td></tr>";
    const QString error = "<tr><td>&lt;blink&gt;Timeout&lt;/blink&gt;</td><td><a target=_blank "
                          "href=\"http://evil.com/&#39; onclick=&#39;x\">evil.com/&#39; onclick=&#39;x</a></td></tr>";
    QVERIFY(lines.contains(site));
    QVERIFY(lines.contains(result));
    QVERIFY(lines.contains(error));
    // No markup from outside text survives anywhere in the report.
    const QString text = lines.join('\n');
    // Looks for raw pieces only, as the escaped words may stay in the text. "1<b>" is used instead
    // of "<b>" because the report itself writes <b> for its headings, and "onclick='" is found
    // only if the quote was left unescaped.
    for (const char* tag : {"<script", "<img", "<blink", "<i>", "1<b>", "onclick='"})
        QVERIFY2(!text.contains(tag), tag);
}

// The domain is written in two places, the title and the heading, and both must be escaped. A raw
// </title> would end the title early.
void TestHtmlReport::hostileDomain()
{
    ListItems List1, List3, lstErr;
    ScanStatistics stats;
    const QStringList lines =
        Lines(Report("</title><script>x()</script> & co", List1, List3, lstErr, stats, Now, US));
    const QString D = "&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt; &amp; co";
    QCOMPARE(lines.at(2), "<title>Reciprocal Links to " + D + " - 3/5/24 2:07:09 PM</title>");
    QCOMPARE(lines.at(5), "<h1>" + D + "</h1>");
}

// ---- the report file -------------------------------------------------------------

void TestHtmlReport::reportPathInProgramFolder()
{
    // ReportPath() builds on the program folder, so the folder must be set before the call.
    SetAppPathForTests(m_dir.path());
    QCOMPARE(ReportPath(), m_dir.path() + "/tempreport.html");
}

// Checks the bytes of the file itself, because Report() cuts off the closing empty line. In the
// ASCII check each byte is cast to uchar: where char is signed, a byte above 0x7F would be
// negative and pass the comparison.
void TestHtmlReport::writeEndsWithEmptyLine()
{
    ListItems List1, List3, lstErr;
    FillSites(List1, {{QString::fromUtf8("b\xc3\xbc" "cher.de"), "1", ""}});
    ScanStatistics stats;
    // Lets ReportPath() point into m_dir. Reading through p() below then also proves that the file
    // was written at that place.
    SetAppPathForTests(m_dir.path());
    const ReportWriteResult written =
        WriteReportFrom(ReportPath(), TakeReportSource("mine.com", List1, List3, lstErr, stats), {}, Now, US);
    QVERIFY(written.ok);
    QVERIFY(!written.stopped);
    QVERIFY(written.error.isEmpty());
    const QByteArray bytes = ReadFile(p("tempreport.html"));
    QVERIFY(bytes.startsWith("<html>\r\n<head>\r\n<title>Reciprocal Links to mine.com - 3/5/24 2:07:09 PM</title>\r\n"));
    QVERIFY(bytes.endsWith("</body>\r\n</html>\r\n\r\n"));
    // Outside text leaves the file plain ASCII.
    for (const char c : bytes)
        QVERIFY(uchar(c) < 0x80);
    QVERIFY(bytes.contains("\r\n<tr><td><a target=_blank href=http://b&#252;cher.de>b&#252;cher.de</a></td><td>1</td>"
                           "<td></td></tr>\r\n</table>\r\n"));
}

// The old file must be replaced as a whole, with no remains and no helper files. Hidden files are
// listed as well, so a temporary file would be noticed. The "\r\n" is added to the expected text
// because Report() has removed it.
void TestHtmlReport::writeReplacesOldReport()
{
    ListItems List1, List3, lstErr;
    ScanStatistics stats;
    const QString path = p("tempreport.html");
    // 5000 bytes are more than the report of empty lists needs, so if the file were only written
    // over from its start, some of these x would remain at the end.
    QVERIFY(WriteFile(path, QByteArray(5000, 'x')));
    QVERIFY(WriteReportFrom(path, TakeReportSource("d", List1, List3, lstErr, stats), {}, Now, US).ok);
    // The same bytes as a report written where no file stood.
    QCOMPARE(ReadFile(path), (Report("d", List1, List3, lstErr, stats, Now, US) + "\r\n").toUtf8());
    // Nothing is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tempreport.html"});
}

void TestHtmlReport::writeFailureKeepsOldReport()
{
    ListItems List1, List3, lstErr;
    ScanStatistics stats;
    // Taken once and used for both writes, as neither attempt depends on the other.
    const ReportSource source = TakeReportSource("d", List1, List3, lstErr, stats);
    // The program folder is gone (a plain file stands at its place).
    QVERIFY(WriteFile(p("folder"), "a file"));
    // A path below a plain file cannot be opened or created, so the write must fail. It has to
    // report this as an error, not as a stop, and leave the plain file as it was.
    ReportWriteResult written = WriteReportFrom(p("folder/tempreport.html"), source, {}, Now, US);
    QVERIFY(!written.ok);
    QVERIFY(!written.stopped);
    QVERIFY(!written.error.isEmpty());
    QCOMPARE(ReadFile(p("folder")), QByteArray("a file"));
    // The report's name is taken by a folder: it stays a folder.
    QVERIFY(QDir(m_dir.path()).mkpath("tempreport.html"));
    // A file cannot take the place of this folder. The result must again carry an error text.
    written = WriteReportFrom(p("tempreport.html"), source, {}, Now, US);
    QVERIFY(!written.ok);
    QVERIFY(!written.error.isEmpty());
    QVERIFY(QFileInfo(p("tempreport.html")).isDir());
}

// ---- Save Report As --------------------------------------------------------------

void TestHtmlReport::targetName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("target");
    QTest::newRow("no extension") << "/tmp/report" << "/tmp/report.htm";
    // Another extension is kept and ".htm" is added after it; nothing is replaced.
    QTest::newRow("other extension") << "/tmp/report.txt" << "/tmp/report.txt.htm";
    QTest::newRow("htm") << "/tmp/report.htm" << "/tmp/report.htm";
    QTest::newRow("HTML in capitals") << "/tmp/REPORT.HTML" << "/tmp/REPORT.HTML";
    // ".htm" is searched for anywhere in the path, in capitals or not, and not just at the end.
    // The next row shows that a folder name containing it is enough to leave the file name without
    // an extension.
    QTest::newRow("anywhere in the name") << "/tmp/a.htmlish" << "/tmp/a.htmlish";
    QTest::newRow("the whole path counts") << "/tmp/site.htm.d/report" << "/tmp/site.htm.d/report";
    QTest::newRow("htm without the dot") << "/tmp/reporthtm" << "/tmp/reporthtm.htm";
}

void TestHtmlReport::targetName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, target);
    QCOMPARE(ReportTargetName(chosen), target);
}

void TestHtmlReport::saveAsNothingChosen_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cancelled") << "";
    // A single blank counts as no choice, just like the empty text of a cancelled dialog.
    QTest::newRow("one blank") << " ";
}

void TestHtmlReport::saveAsNothingChosen()
{
    QFETCH(QString, chosen);
    QVERIFY(WriteFile(p("tempreport.html"), "report"));
    int asked = 0;
    int errors = 0;
    // The callbacks count their calls: with nothing chosen there must be neither a question nor a
    // message. The file list below also shows that no file named only ".htm" was made.
    QCOMPARE(SaveReportAs(chosen, p("tempreport.html"), [&](const QString&) { ++asked; return true; },
                          [&](const QString&) { ++errors; }),
             SaveReportOutcome::NothingChosen);
    QCOMPARE(asked, 0);
    QCOMPARE(errors, 0);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tempreport.html"});
}

void TestHtmlReport::saveAsNewFile()
{
    QVERIFY(WriteFile(p("tempreport.html"), "<html>report</html>\r\n\r\n"));
    int asked = 0;
    int errors = 0;
    // The question callback would answer no, so Copied also shows that a new name needs no
    // permission.
    QCOMPARE(SaveReportAs(p("saved"), p("tempreport.html"), [&](const QString&) { ++asked; return false; },
                          [&](const QString&) { ++errors; }),
             SaveReportOutcome::Copied);
    QCOMPARE(asked, 0);
    QCOMPARE(errors, 0);
    QCOMPARE(ReadFile(p("saved.htm")), QByteArray("<html>report</html>\r\n\r\n"));
    // The copy exists only under the name with the added extension, not under the typed one as
    // well.
    QVERIFY(!QFileInfo::exists(p("saved")));
}

void TestHtmlReport::saveAsOverwrite_data()
{
    QTest::addColumn<bool>("answer");
    // The outcome is kept as an int, so the table and QFETCH work with a built-in type; the test
    // casts the result to int in the same way.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("OK replaces") << true << int(SaveReportOutcome::Copied) << QByteArray("new report");
    QTest::newRow("Cancel keeps") << false << int(SaveReportOutcome::Declined) << QByteArray("old file");
}

void TestHtmlReport::saveAsOverwrite()
{
    QFETCH(bool, answer);
    QFETCH(int, outcome);
    QFETCH(QByteArray, content);
    QVERIFY(WriteFile(p("tempreport.html"), "new report"));
    // The typed name gets ".htm", and it is that longer name that exists.
    QVERIFY(WriteFile(p("mine.htm"), "old file"));
    QStringList questions;
    int errors = 0;
    // The question is collected as text, so comparing the list proves both its exact wording, with
    // two blanks after the first sentence, and that it was asked just once.
    const auto result = SaveReportAs(p("mine"), p("tempreport.html"),
                                     [&](const QString& q) { questions << q; return answer; },
                                     [&](const QString&) { ++errors; });
    QCOMPARE(int(result), outcome);
    QCOMPARE(questions, QStringList{"File already exists.  Are you sure you want to overwrite it?"});
    QCOMPARE(errors, 0);
    QCOMPARE(ReadFile(p("mine.htm")), content);
}

void TestHtmlReport::saveAsWithoutReport()
{
    // No scan has stopped yet and no earlier report lies in the program folder.
    QVERIFY(WriteFile(p("mine.htm"), "old file"));
    int asked = 0;
    int errors = 0;
    // The target exists, so the question is asked even though there is no report to copy. The
    // missing report then gives NoReport without an error message, although the answer was yes.
    QCOMPARE(SaveReportAs(p("mine.htm"), p("tempreport.html"), [&](const QString&) { ++asked; return true; },
                          [&](const QString&) { ++errors; }),
             SaveReportOutcome::NoReport);
    QCOMPARE(asked, 1);
    QCOMPARE(errors, 0);
    // The target is not thrown away for nothing.
    QCOMPARE(ReadFile(p("mine.htm")), QByteArray("old file"));
    // With a new name there is no question, so asked stays at 1 from the first call. No empty file
    // may be left at the target either.
    QCOMPARE(SaveReportAs(p("other.htm"), p("tempreport.html"), [&](const QString&) { ++asked; return true; },
                          [&](const QString&) { ++errors; }),
             SaveReportOutcome::NoReport);
    QVERIFY(!QFileInfo::exists(p("other.htm")));
    QCOMPARE(asked, 1);
    QCOMPARE(errors, 0);
}

void TestHtmlReport::saveAsCopyFails_data()
{
    QTest::addColumn<QString>("chosen");
    // Names what already stands at or above the target and must survive the failed copy; it is
    // empty when there is nothing to check.
    QTest::addColumn<QString>("kept");
    QTest::newRow("folder missing") << "missing/report.htm" << "";
    QTest::newRow("under a plain file") << "plain/report.htm" << "plain";
    // A folder with the target's name does not count as an existing file, so no overwrite question
    // comes up, only the failed copy.
    QTest::newRow("target is a folder") << "folder.htm" << "folder.htm";
}

void TestHtmlReport::saveAsCopyFails()
{
    QFETCH(QString, chosen);
    QFETCH(QString, kept);
    // All three obstacles are set up for every row, and the row only picks the path. "missing" is
    // never created, which is what makes the first row fail.
    QVERIFY(WriteFile(p("tempreport.html"), "report"));
    QVERIFY(WriteFile(p("plain"), "plain file"));
    QVERIFY(QDir(m_dir.path()).mkpath("folder.htm"));
    QStringList messages;
    int asked = 0;
    QCOMPARE(SaveReportAs(p(chosen), p("tempreport.html"), [&](const QString&) { ++asked; return true; },
                          [&](const QString& m) { messages << m; }),
             SaveReportOutcome::Failed);
    QCOMPARE(asked, 0);
    QCOMPARE(messages.size(), 1);
    // The message must hold a number and a text that starts with a visible character. The text
    // itself may differ between systems, so only its form is checked; the next check rules out the
    // number 0, which would name no real error.
    QVERIFY2(QRegularExpression("^Error: \\d+ - \\S.*$").match(messages.first()).hasMatch(),
             qPrintable(messages.first()));
    QVERIFY(!messages.first().startsWith("Error: 0 "));
    if (kept == "plain")
        QCOMPARE(ReadFile(p("plain")), QByteArray("plain file"));
    if (kept == "folder.htm")
        QVERIFY(QFileInfo(p("folder.htm")).isDir());
    // A failed copy must leave the source report unchanged, so that the user can save it again
    // elsewhere.
    QCOMPARE(ReadFile(p("tempreport.html")), QByteArray("report"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHtmlReport)
#include "test_html_report.moc"
