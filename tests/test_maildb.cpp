// The e-mail database routines (with and without the database file) and the e-mail
// extractor step: its address rules, counters, status texts, sound and site rows.

#include <QtTest>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>

#include "app/test_hooks.h"
#include "maildb/email_extractor.h"
#include "maildb/mod_database.h"
#include "base/code_page.h"
#include "support/scan_rig.h"
#include "support/files.h"

namespace {

// Checks the database routines and the extractor step against real files in a temporary folder
// that takes the place of the program folder. A typical test builds its state on disk with
// MakeDatabase and WriteFlatPage, calls the routine, then reads the tables back through Run, which
// opens its own connection, so results are seen from outside the code under test. Extractor tests
// also build a MailRig, whose scan has nothing left to visit, so one GetEmails(0) call carries it
// to its end. Tests share the folder and its two file names, so init() deletes those files before
// each test row, and cleanup() checks that no connection stayed open.
const QString kReader = QStringLiteral("test-maildb-reader");

// Runs one statement on the database file from outside the routines under test.
bool Run(const QString& path, const QString& sql, const QVariantList& values = {}, QStringList* column = nullptr)
{
    // Declared outside the inner block so that the result outlives the database handle. The block
    // itself matters: the handle and the query must be destroyed before removeDatabase(), or Qt
    // warns that the connection is still in use.
    bool ok = false;
    {
        // The connection has its own name, so it can't replace a connection opened by the
        // routines. Opening a missing file with SQLite creates it, which some tests use to get a
        // file holding one table of their choice.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kReader);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // Values are bound by position to the question marks, so quotes in them stay plain
            // text. A statement that names a missing table already fails here, and exec() is then
            // skipped.
            ok = query.prepare(sql);
            for (const QVariant& v : values)
                query.addBindValue(v);
            ok = ok && query.exec();
            // Gathers the first column of each row; any further columns are ignored.
            while (ok && column && query.next())
                *column << query.value(0).toString();
        }
        db.close();
    }
    // Takes the name out of Qt's connection list. cleanup() demands an empty list, so leaving it
    // registered would fail each test that uses this helper.
    QSqlDatabase::removeDatabase(kReader);
    return ok;
}

// A failed query gives a marker text instead of an empty list, so a broken or missing table can't
// pass for an empty one. Because the reader creates a missing file on opening, check that the file
// is absent without calling this first.
QStringList Column(const QString& sql)
{
    QStringList values;
    if (!Run(EmailDatabasePath(), sql, {}, &values))
        return {QStringLiteral("<query failed>")};
    return values;
}

// Sorting by rowid gives the rows in the order they were inserted, so tests can compare whole
// lists, duplicates included.
QStringList Websites() { return Column(QStringLiteral("SELECT website FROM websites ORDER BY rowid")); }
QStringList Emails() { return Column(QStringLiteral("SELECT email FROM emails ORDER BY rowid")); }

// A database file with the two tables and the given addresses in `emails`.
bool MakeDatabase(const QStringList& emails)
{
    // With an empty list the result is a database with both tables and no rows. A missing folder
    // or other failure gives false, which callers turn into a test failure with QVERIFY.
    if (!CreateEmailDatabase(EmailDatabasePath()))
        return false;
    // Rows go in by plain SQL and not through AddEmail, so lookup and delete tests don't depend on
    // that routine working.
    for (const QString& e : emails)
        if (!Run(EmailDatabasePath(), QStringLiteral("INSERT INTO emails (email) VALUES (?)"), {e}))
            return false;
    return true;
}

// Puts the text where GetEmails looks for the page, replacing the page of an earlier call. The
// added line break means an address at the very end of the text still has a line end after it.
bool WriteFlatPage(const QString& text)
{
    return WriteFile(AppPath() + QStringLiteral("/html20.txt"), EncodeAnsi(text + "\r\n"));
}

// A scan rig whose every "next page" ends the scan at once, without fetching: the
// step under test is the last one of its scan.
struct MailRig : Rig {
    // The texts sent to status panel 2, in order of arrival. Tests compare the first two, since
    // the next-page step may add more.
    QStringList panel2;
    // Counters as they stood when the extractor emptied panel 2, before any next-page step.
    qint32 pagesFoundAtEnd = -1;
    // Set at the first empty text on panel 2, so that a later clearing of the panel can't
    // overwrite pagesFoundAtEnd.
    bool ended = false;

    MailRig()
    {
        host.maxPages = 0;
        host.audioFinished = 0; // only the extractor's sound is of interest
        // The callback holds a pointer to this rig, so a rig must stay where it was built and not
        // be copied. A test that assigns its own onStatus loses panel2 and pagesFoundAtEnd unless
        // it calls this one from the new callback.
        host.onStatus = [this](int panel, const QString& text) {
            if (panel != 2)
                return;
            panel2 << text;
            if (text.isEmpty() && !ended) {
                ended = true;
                pagesFoundAtEnd = engine.pagesFound();
            }
        };
    }
    // `foundCount`: the scan's running total so far.
    void startScan(qint32 foundCount = 0)
    {
        // The current site is set to the number of entries in List1, past the last one: with one
        // listed site the index is 1. Sites must therefore be added before this call, as the count
        // is taken here once.
        engine.SetStateForTests({.iCurrentSite = List1.count(), .lFoundCount = foundCount});
    }
    // The scan moved on to its next page: with nothing left, that ends it with a row.
    bool movedOn() const { return host.reports == 1 && List3.count() == 1; }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name without that ending, which then runs once per row and
// reads its values with QFETCH.
class TestMailDb : public QObject {
    Q_OBJECT
    QTemporaryDir programFolder;
    QTcpServer trap; // any connection a fault would open lands here, not on the network

private slots:
    // Runs once before the tests, and a failure here stops them from running at all. The folder is
    // checked before it is used as the program folder, because EmailDatabasePath() and AppPath()
    // are built on it from then on.
    void initTestCase()
    {
        QVERIFY(programFolder.isValid());
        SetAppPathForTests(programFolder.path());
        // listen() without a port lets the system pick a free one, so it has to come before
        // serverPort() is read in the next step.
        QVERIFY(trap.listen(QHostAddress::LocalHost));
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), trap.serverPort());
    }
    void cleanupTestCase()
    {
        SetEndpointOverrideForTests({}, 0);
        SetAppPathForTests({});
    }
    // Runs before each test row, not just before each test. The results of the removals are
    // ignored because a file that isn't there is the normal case.
    void init()
    {
        QFile::remove(EmailDatabasePath());
        // QFile::remove can't delete a folder, so a folder of this name goes first. When the path
        // is a plain file this does nothing and the next line deletes it.
        QDir(AppPath() + QStringLiteral("/html20.txt")).removeRecursively(); // a folder left by a test
        QFile::remove(AppPath() + QStringLiteral("/html20.txt"));
    }
    // Runs after each test row, including failed ones, so a leaked connection is reported at the
    // row that caused it.
    void cleanup()
    {
        // Every routine closes what it opened.
        QVERIFY2(QSqlDatabase::connectionNames().isEmpty(),
                 qPrintable(QSqlDatabase::connectionNames().join(',')));
        QVERIFY(!trap.hasPendingConnections());
    }

    // --- database file -------------------------------------------------------

    void databasePath() { QCOMPARE(EmailDatabasePath(), programFolder.path() + "/spider.mdb"); }

    void createEmailDatabase()
    {
        QVERIFY(CreateEmailDatabase(EmailDatabasePath()));
        QStringList columns;
        // The two queries add to the same list, so it holds the one column of `emails` followed by
        // the two of `websites`, each as name and declared type.
        QVERIFY(Run(EmailDatabasePath(), "SELECT name || ':' || type FROM pragma_table_info('emails')", {}, &columns));
        QVERIFY(Run(EmailDatabasePath(), "SELECT name || ':' || type FROM pragma_table_info('websites')", {},
                    &columns));
        QCOMPARE(columns, QStringList({"email:TEXT", "website:TEXT", "Date:DATETIME"}));

        // A second call keeps what the file holds.
        QVERIFY(Run(EmailDatabasePath(), "INSERT INTO emails (email) VALUES ('kept@site.example')"));
        QVERIFY(CreateEmailDatabase(EmailDatabasePath()));
        QCOMPARE(Emails(), QStringList{"kept@site.example"});

        // A missing parent folder makes the call fail, and the folder is not created on the way.
        QVERIFY(!CreateEmailDatabase(programFolder.path() + "/no such folder/spider.mdb"));
        QVERIFY(!QFileInfo::exists(programFolder.path() + "/no such folder"));
    }

    void shippedDatabaseHasTheRoutinesSchema()
    {
        // The program never creates its database, so the empty one that ships must
        // be exactly what the routines expect.
        const QString shipped = QFINDTESTDATA("../resources/spider.mdb");
        // QFINDTESTDATA gives an empty string when it finds nothing, so this stops the test before
        // the empty path reaches SQLite.
        QVERIFY2(!shipped.isEmpty(), "resources/spider.mdb is missing");
        const QString made = programFolder.filePath("made.mdb");
        QVERIFY(CreateEmailDatabase(made));
        // The sql column holds the text of each CREATE statement as it was written, so even a
        // change of spacing or letter case in one of the two files fails the comparison. Sorting
        // by name makes the order of creation irrelevant.
        const QString schemaSql = "SELECT type || ' ' || name || ': ' || sql FROM sqlite_master ORDER BY name";
        QStringList shippedSchema, madeSchema;
        QVERIFY(Run(shipped, schemaSql, {}, &shippedSchema));
        QVERIFY(Run(made, schemaSql, {}, &madeSchema));
        QCOMPARE(shippedSchema, madeSchema);
        // Comparing the two files alone would miss a change made to both, so the schema is also
        // pinned to fixed text.
        QCOMPARE(shippedSchema, QStringList({"table emails: CREATE TABLE emails (email TEXT)",
                                             "table websites: CREATE TABLE websites (website TEXT, Date DATETIME)"}));
        QStringList rows;
        // Both counts come back as one text, \"0 0\" when neither table has a row.
        QVERIFY(Run(shipped, "SELECT (SELECT count(*) FROM emails) || ' ' || (SELECT count(*) FROM websites)", {},
                    &rows));
        QCOMPARE(rows, QStringList{"0 0"});

        // A copy of it serves every routine.
        QVERIFY(QFile::copy(shipped, EmailDatabasePath()));
        // The copy takes over the permissions of its source. If the source is read-only, the
        // inserts and deletes below would fail without this.
        QFile::setPermissions(EmailDatabasePath(), QFile::ReadOwner | QFile::WriteOwner);
        QString email = "joe@site.example";
        QVERIFY(!EmailExists(email));
        QVERIFY(AddEmail(email));
        QVERIFY(EmailExists(email));
        QString site = "http://www.site.example/";
        AddWebsite(site);
        QCOMPARE(Websites(), QStringList{"www.site.example/"});
        QVERIFY(DeleteAllWebsites());
        QVERIFY(DeleteAllEmails());
        QCOMPARE(Emails(), QStringList());
        QCOMPARE(Websites(), QStringList());
    }

    // --- AddEmail ------------------------------------------------------------

    void addEmail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "joe@site.example";
        // AddEmail doesn't look for duplicates: this row ends with the same address stored twice.
        // A caller that wants each address once has to ask EmailExists first.
        QTest::newRow("same as a held one") << "held@site.example";
        // Joined into the SQL text, this value would close the string and run a DELETE. Finding
        // both rows afterwards shows that it was passed as a value.
        QTest::newRow("quote kept as text") << "o'brien@site.example'); DELETE FROM emails;--";
    }
    void addEmail()
    {
        QFETCH(QString, address);
        QVERIFY(MakeDatabase({"held@site.example"}));
        QVERIFY(AddEmail(address));
        QCOMPARE(Emails(), QStringList({"held@site.example", address}));
        // The lookup works on a copy because the form of EmailExists that takes a changeable
        // string trims it in place.
        QString lookedUp = address;
        QVERIFY(EmailExists(lookedUp));
        QCOMPARE(Websites(), QStringList());
    }

    void addEmailWithoutUsableDatabase_data()
    {
        QTest::addColumn<QByteArray>("fileBytes"); // empty: no file
        QTest::addColumn<bool>("withTables");
        // The three rows cover a missing file, a file that SQLite rejects, and a valid database
        // without the table. In the third, withTables stands for the `websites` table alone.
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("not a database") << QByteArray(4096, 'x') << false;
        QTest::newRow("no emails table") << QByteArray() << true;
    }
    void addEmailWithoutUsableDatabase()
    {
        QFETCH(QByteArray, fileBytes);
        QFETCH(bool, withTables);
        if (withTables) {
            // Run creates the file on opening it, so this leaves a valid database in which only
            // `emails` is missing.
            QVERIFY(Run(EmailDatabasePath(), "CREATE TABLE websites (website TEXT, Date DATETIME)"));
        } else if (!fileBytes.isEmpty()) {
            QVERIFY(WriteFile(EmailDatabasePath(), fileBytes));
        }
        QVERIFY(!AddEmail(QStringLiteral("joe@site.example")));
        // The file exists afterwards exactly when it existed before. For the missing file both
        // conditions are false, so the routine must not let SQLite create one on opening.
        QCOMPARE(QFile::exists(EmailDatabasePath()), withTables || !fileBytes.isEmpty());
        if (!fileBytes.isEmpty()) {
            QFile file(EmailDatabasePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), fileBytes); // neither replaced nor repaired
        }
        if (withTables) {
            QStringList tables;
            QVERIFY(Run(EmailDatabasePath(), "SELECT name FROM sqlite_master", {}, &tables));
            QCOMPARE(tables, QStringList{"websites"}); // no table made on the fly
        }
    }

    void routinesLeaveAForeignFileAlone_data()
    {
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::newRow("text file") << QByteArray("not a database\r\n").repeated(300);
        // SQLite takes a file of zero bytes as a valid empty database, so creating tables in it
        // would succeed. This row catches a routine that does so, since the file must still be
        // empty at the end.
        QTest::newRow("empty file") << QByteArray();
    }
    void routinesLeaveAForeignFileAlone()
    {
        // A file of that name that is not the database is neither replaced nor given tables.
        QFETCH(QByteArray, fileBytes);
        QVERIFY(WriteFile(EmailDatabasePath(), fileBytes));
        QString site = "http://www.site.example/";
        AddWebsite(site);
        QVERIFY(!AddEmail(QStringLiteral("joe@site.example")));
        // An unreadable database counts as \"already known\", the opposite of the result for an
        // empty but usable table.
        QVERIFY(EmailExists(QStringLiteral("joe@site.example")));
        DeleteAllEmails();
        QVERIFY(!DeleteAllWebsites());
        QFile file(EmailDatabasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBytes);
    }

    // --- AddWebsite ----------------------------------------------------------

    void addWebsite_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stored");
        QTest::newRow("scheme and trailing slash") << "http://www.site.example/" << "www.site.example/";
        // The scheme is matched without regard to case, while the rest of the address keeps its
        // capitals.
        QTest::newRow("scheme in capitals") << "HTTP://WWW.Site.Example/" << "WWW.Site.Example/";
        QTest::newRow("path kept") << "http://site.example/a/b.html" << "site.example/a/b.html";
        QTest::newRow("blanks trimmed after the scheme goes") << "  http://site.example  " << "site.example";
        QTest::newRow("cut schemes") << "ttp://a.example tp://b.example p://c.example ://d.example"
                                     << "a.example b.example c.example d.example";
        QTest::newRow("another scheme loses its tail") << "ftp://site.example" << "fsite.example";
        QTest::newRow("one pass per piece, in order") << "hthttp://tp://a.example" << "ha.example";
        QTest::newRow("scheme in the middle") << "site.example/?u=http://x.example" << "site.example/?u=x.example";
        QTest::newRow("quote kept as text") << "o'brien.example/'); DROP TABLE websites;--"
                                            << "o'brien.example/'); DROP TABLE websites;--";
    }
    void addWebsite()
    {
        QFETCH(QString, address);
        QFETCH(QString, stored);
        QVERIFY(MakeDatabase({}));
        // One second of slack on each side keeps the window wide enough for the stored time, which
        // has no fraction of a second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(AddWebsite(address));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        // The argument itself is changed to the stored form, so callers must not expect their
        // original address back.
        QCOMPARE(address, stored);
        QCOMPARE(Websites(), QStringList{stored});
        const QStringList dates = Column("SELECT Date FROM websites");
        QCOMPARE(dates.size(), 1);
        // The column is read as text and must have this exact layout. It is taken as local time,
        // to match the two limits read from currentDateTime().
        const QDateTime date = QDateTime::fromString(dates[0], "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(date.isValid(), qPrintable(dates[0]));
        // The milliseconds of the lower limit are dropped before comparing: a limit of
        // 10:00:04.700 becomes 10:00:04.000, so a row stamped 10:00:04 is accepted.
        QVERIFY(date >= before.addMSecs(-before.time().msec()) && date <= after);
    }

    void addWebsiteTwiceGivesTwoRows()
    {
        QVERIFY(MakeDatabase({}));
        QString first = "http://www.site.example/";
        // Copied before the first call, because AddWebsite strips the scheme from its argument and
        // the second call would otherwise get a different input.
        QString second = first;
        AddWebsite(first);
        AddWebsite(second);
        QCOMPARE(Websites(), QStringList({"www.site.example/", "www.site.example/"}));
    }

    void addWebsiteWithoutDatabase()
    {
        QString address = "HTTP://www.site.example/";
        // The result is true although nothing could be stored, unlike AddEmail, so it doesn't tell
        // a caller whether a row was written. The address is stripped all the same.
        QVERIFY(AddWebsite(address));
        QCOMPARE(address, "www.site.example/");
        QVERIFY(!QFile::exists(EmailDatabasePath())); // never created by the routines
    }

    // --- EmailExists ---------------------------------------------------------

    void emailExists_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("held") << "joe@site.example" << true << "joe@site.example";
        QTest::newRow("not held") << "ann@site.example" << false << "ann@site.example";
        QTest::newRow("trailing full stop dropped") << "joe@site.example." << true << "joe@site.example";
        QTest::newRow("only one full stop dropped") << "joe@site.example.." << false << "joe@site.example.";
        QTest::newRow("blanks trimmed") << "  joe@site.example  " << true << "joe@site.example";
        // The full stop is tested before the blanks are trimmed. The last character here is a
        // blank, so the full stop survives the test and remains after trimming.
        QTest::newRow("full stop before a blank kept") << "joe@site.example. " << false << "joe@site.example.";
        QTest::newRow("apostrophe") << "o'brien@site.example" << true << "o'brien@site.example";
        QTest::newRow("quote does not widen the query") << "x' OR '1'='1" << false << "x' OR '1'='1";
        // The comparison ignores case but the argument keeps its capitals, so an address must not
        // be taken as lower-cased after a lookup.
        QTest::newRow("letter case ignored") << "JOE@Site.Example" << true << "JOE@Site.Example";
        QTest::newRow("part of a held address") << "oe@site.example" << false << "oe@site.example";
        QTest::newRow("empty") << "" << false << "";
    }
    void emailExists()
    {
        QFETCH(QString, address);
        QFETCH(bool, exists);
        QFETCH(QString, normalised);
        QVERIFY(MakeDatabase({"joe@site.example", "o'brien@site.example"}));
        // Kept from before the first call, which may change `address`, so that the second form
        // gets the same untrimmed input.
        const QString original = address;
        QCOMPARE(EmailExists(address), exists);
        QCOMPARE(address, normalised);
        // The read-only form answers the same and leaves its argument alone.
        QCOMPARE(EmailExists(static_cast<const QString&>(original)), exists);
        QCOMPARE(Emails(), QStringList({"joe@site.example", "o'brien@site.example"}));
    }

    void emailExistsWithoutUsableDatabase_data()
    {
        QTest::addColumn<QByteArray>("fileBytes"); // empty: no file
        QTest::addColumn<bool>("withTables");
        QTest::newRow("missing file") << QByteArray() << false;
        QTest::newRow("not a database") << QByteArray(4096, 'x') << false;
        QTest::newRow("no emails table") << QByteArray() << true;
    }
    void emailExistsWithoutUsableDatabase()
    {
        QFETCH(QByteArray, fileBytes);
        QFETCH(bool, withTables);
        if (withTables) {
            QVERIFY(Run(EmailDatabasePath(), "CREATE TABLE websites (website TEXT, Date DATETIME)"));
        } else if (!fileBytes.isEmpty()) {
            QVERIFY(WriteFile(EmailDatabasePath(), fileBytes));
        }
        QString address = "nobody@site.example.";
        // This answer keeps the extractor from counting addresses it has no place to store, as
        // getEmailsWithoutDatabaseCountsNothing shows.
        QVERIFY(EmailExists(address)); // treated as already known
        // The argument is tidied even when the lookup can't be made.
        QCOMPARE(address, "nobody@site.example");
        QCOMPARE(QFile::exists(EmailDatabasePath()), withTables || !fileBytes.isEmpty());
        if (!fileBytes.isEmpty()) {
            QFile file(EmailDatabasePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), fileBytes);
        }
    }

    // --- DeleteAllEmails / DeleteAllWebsites ---------------------------------

    void deleteAllEmails_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QStringList>("emails");
        QTest::newRow("rows") << true << QStringList({"a@site.example", "b@site.example"});
        QTest::newRow("empty table") << true << QStringList();
        QTest::newRow("missing file") << false << QStringList();
    }
    void deleteAllEmails()
    {
        QFETCH(bool, withFile);
        QFETCH(QStringList, emails);
        if (withFile) {
            QVERIFY(MakeDatabase(emails));
            // A row in the other table shows that the deletion is limited to `emails`.
            QVERIFY(Run(EmailDatabasePath(), "INSERT INTO websites (website) VALUES ('www.site.example/')"));
        }
        ScanStatistics stats;
        // The four counters get different values, so resetting or swapping the wrong one shows up
        // below.
        stats.lStatPagesScanned = 3;
        stats.lStatPagesFound = 4;
        stats.lStatLinksFound = 5;
        stats.lHistLinksFound = 6;
        QSignalSpy redisplays(&stats, &ScanStatistics::changed);

        // A missing file still counts as success here, while DeleteAllWebsites reports false in
        // the same case.
        QVERIFY(DeleteAllEmails(&stats));

        QCOMPARE(stats.lStatLinksFound, 0);
        QCOMPARE(stats.lStatPagesScanned, 3);
        QCOMPARE(stats.lStatPagesFound, 4);
        QCOMPARE(stats.lHistLinksFound, 6);
        QCOMPARE(redisplays.count(), 0); // the display keeps its value until its next refresh
        QCOMPARE(QFile::exists(EmailDatabasePath()), withFile);
        if (withFile) {
            QCOMPARE(Emails(), QStringList());
            QCOMPARE(Websites(), QStringList{"www.site.example/"});
        }
    }

    void deleteAllWebsites_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("database") << true;
        QTest::newRow("missing file") << false;
    }
    void deleteAllWebsites()
    {
        QFETCH(bool, withFile);
        if (withFile) {
            QVERIFY(MakeDatabase({"a@site.example"}));
            for (const char* site : {"www.one.example/", "www.two.example/"})
                QVERIFY(Run(EmailDatabasePath(), "INSERT INTO websites (website) VALUES (?)", {QString(site)}));
        }
        ListItems List2;
        List2.add("site.example/a.html");
        List2.add("site.example/b.html");
        ScanStatistics stats;
        stats.lStatPagesScanned = 3;
        stats.lStatPagesFound = 4;
        stats.lStatLinksFound = 5;
        QSignalSpy redisplays(&stats, &ScanStatistics::changed);

        // The result tells only whether the table was emptied. It is false without a file, even
        // though the queue and page counters are cleared.
        QCOMPARE(DeleteAllWebsites(&List2, &stats), withFile);

        // The queue and counters go either way: a new search starts after this.
        QCOMPARE(List2.count(), 0);
        QCOMPARE(stats.lStatPagesScanned, 0);
        QCOMPARE(stats.lStatPagesFound, 0);
        QCOMPARE(stats.lStatLinksFound, 5);
        QCOMPARE(redisplays.count(), 0);
        QCOMPARE(QFile::exists(EmailDatabasePath()), withFile);
        if (withFile) {
            QCOMPARE(Websites(), QStringList());
            QCOMPARE(Emails(), QStringList{"a@site.example"});
        }
    }

    void deleteAllWebsitesDuringScanForgetsTheQueue()
    {
        // A queued page of the address's site makes the site known; once the queue is
        // cleared mid-scan, the extractor records the site again.
        QVERIFY(MakeDatabase({}));
        QVERIFY(WriteFlatPage("mail joe@site.example now"));
        MailRig rig;
        rig.startScan();
        rig.List2.add("www.site.example/contact.html");
        rig.engine.GetEmails(0);
        QCOMPARE(rig.engine.foundCount(), 1);
        QCOMPARE(Websites(), QStringList());

        // Another address of the same site: the first one is stored and known now.
        QVERIFY(WriteFlatPage("mail ann@site.example now"));
        // A new rig is needed because the first scan has ended. The database carries over, so a
        // new address is used: joe's would be skipped as known before its site was looked at.
        MailRig again;
        again.startScan();
        again.List2.add("www.site.example/contact.html");
        QVERIFY(DeleteAllWebsites(&again.List2, &again.stats));
        QCOMPARE(again.List2.count(), 0);
        again.engine.GetEmails(0);
        QCOMPARE(again.engine.foundCount(), 1);
        QCOMPARE(Websites(), QStringList{"www.site.example/"});
    }

    // --- IsValidEmail / EchoEmail -------------------------------------------

    void isValidEmail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "joe@site.example" << true;
        QTest::newRow("allowed punctuation") << "jo-e_x.y@my-si_te.example.org" << true;
        QTest::newRow("capitals and digits") << "JOE99@SITE.COM" << true;
        // The text is searched for an address and need not consist of one alone.
        QTest::newRow("other characters around one match") << "<mailto:joe@site.example>&x" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no at sign") << "joe.site.example" << false;
        QTest::newRow("no full stop after the at") << "joe@localhost" << false;
        QTest::newRow("nothing after the last full stop") << "joe@site." << false;
        QTest::newRow("nothing before the at") << "@site.example" << false;
        // Exactly one match is required, so a text with two good addresses is as invalid as a text
        // with none.
        QTest::newRow("two matches") << "joe@site.example ann@other.example" << false;
        QTest::newRow("characters outside the pattern skipped") << "joe+tag@site.example" << true;
        QTest::newRow("two matches around a comma") << "a@b.cc,d@e.ff" << false;
    }
    void isValidEmail()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const QString before = text;
        QCOMPARE(IsValidEmail(text), valid);
        QCOMPARE(text, before);
    }

    void echoEmail()
    {
        // The blanks and the full stop in the last text would show any trimming of the kind
        // EmailExists does.
        for (const QString& text : {QString(), QString("joe@site.example"), QString(" x. ")})
            QCOMPARE(EchoEmail(text), text);
    }

    // --- GetEmails -----------------------------------------------------------

    void getEmails_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("held");   // addresses already in `emails`
        QTest::addColumn<QString>("listedSite"); // a site of List1, or empty
        QTest::addColumn<int>("found");
        QTest::addColumn<QStringList>("websites");
        QTest::addColumn<QStringList>("added"); // rows the step adds to `emails`

        const QStringList none;
        const QStringList site{"www.site.example/"};
        const QStringList joe{"joe@site.example"};
        QTest::newRow("no at sign") << "<p>Nothing here</p>" << none << "" << 0 << none << none;
        QTest::newRow("mailto link") << "<a href=\"mailto:joe@site.example\">write</a>" << none << "" << 1 << site
                                     << joe;
        // The address in the link is stored at once, so the lookup for the visible text finds it
        // and the count stays at 1.
        QTest::newRow("same address twice counts once")
            << "<a href=\"mailto:joe@site.example\">joe@site.example</a>" << none << "" << 1 << site << joe;
        QTest::newRow("at written %40") << "write to joe%40site.example today" << none << "" << 1 << site << joe;
        QTest::newRow("address between entities") << "&lt;joe@site.example&gt;" << none << "" << 1 << site << joe;
        QTest::newRow("already in the database")
            << "<a href=\"mailto:joe@site.example\">write</a>" << joe << "" << 0 << none << none;
        // The address is already held, so a count of 0 proves that it was cut out exactly. With
        // the bracket still attached, the lookup would miss and the count would be 1.
        QTest::newRow("stop characters bound both parts") << "x=(joe@site.example)" << joe << "" << 0 << none << none;
        QTest::newRow("comma before the local part is not looked up")
            << "mail x,joe@site.example" << joe << "" << 0 << none << none;
        // One character both ends an address and starts the next, so the search must not consume
        // more than the address it has just taken.
        QTest::newRow("addresses one stop character apart")
            << "joe@site.example,ann@other.example;bo@third.example" << none << "" << 3
            << QStringList({"www.site.example/", "www.other.example/", "www.third.example/"})
            << QStringList({"joe@site.example", "ann@other.example", "bo@third.example"});
        QTest::newRow("address after a comma")
            << "joe@site.example, ann@other.example" << none << "" << 2
            << QStringList({"www.site.example/", "www.other.example/"})
            << QStringList({"joe@site.example", "ann@other.example"});
        QTest::newRow("one line per address")
            << "joe@site.example\r\nann@other.example" << none << "" << 2
            << QStringList({"www.site.example/", "www.other.example/"})
            << QStringList({"joe@site.example", "ann@other.example"});
        // Cutting the first address off by its text would take the second one's
        // local part with it.
        QTest::newRow("repeated local part")
            << "ab@site.example ab@other.example" << none << "" << 2
            << QStringList({"www.site.example/", "www.other.example/"})
            << QStringList({"ab@site.example", "ab@other.example"});
        // An \"@\" with a single character before it on the line yields nothing, though the same
        // address is found when text precedes it, two rows below.
        QTest::newRow("one character at line start is lost") << "j@site.example" << none << "" << 0 << none << none;
        QTest::newRow("two characters at line start") << "jo@site.example" << none << "" << 1 << site
                                                      << QStringList{"jo@site.example"};
        QTest::newRow("one character after a blank") << "mail j@site.example" << none << "" << 1 << site
                                                      << QStringList{"j@site.example"};
        QTest::newRow("hyphens kept") << "mail jo-e@my-site.example" << none << "" << 1
                                      << QStringList{"www.my-site.example/"} << QStringList{"jo-e@my-site.example"};
        QTest::newRow("hyphens kept in the lookup")
            << "mail jo-e@my-site.example" << QStringList{"jo-e@my-site.example"} << "" << 0 << none << none;
        // The held address differs only by its hyphens. Counting the new one shows that hyphens
        // aren't dropped before the lookup.
        QTest::newRow("address without hyphens is another one")
            << "mail jo-e@my-site.example" << QStringList{"joe@mysite.example"} << "" << 1
            << QStringList{"www.my-site.example/"} << QStringList{"jo-e@my-site.example"};
        QTest::newRow("ampersand left out of address and site")
            << "mail joe@site.example&x=1" << none << "" << 1 << site << joe;
        QTest::newRow("closing full stop left out of address and site")
            << "write to joe@site.example." << none << "" << 1 << site << joe;
        // With the "@" at position p > 40 the first p - 40 characters go, leaving 39.
        QTest::newRow("long local part cut before the at")
            << "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn@site.example"
            << QStringList{"BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn@site.example"} << "" << 0 << none << none;
        // The local part has 49 characters, so the \"@\" is at position 50 and the first 10 go.
        // Those are \"abcdefghij\", which also ends the local part, so removing them by text
        // instead of by position would damage the end as well.
        QTest::newRow("long local part cut by position")
            << "abcdefghij01234567890123456789012345678abcdefghij@site.example" << none << "" << 1 << site
            << QStringList{"01234567890123456789012345678abcdefghij@site.example"};
        QTest::newRow("long local part counted")
            << "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn@site.example" << none << "" << 1 << site
            << QStringList{"BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn@site.example"};
        QTest::newRow("invalid address") << "user@localhost is down" << none << "" << 0 << none << none;
        QTest::newRow("site already listed") << "mail joe@site.example now" << none << "site.example/" << 1 << none
                                             << joe;
    }
    void getEmails()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, held);
        QFETCH(QString, listedSite);
        QFETCH(int, found);
        QFETCH(QStringList, websites);
        QFETCH(QStringList, added);

        QVERIFY(MakeDatabase(held));
        QVERIFY(WriteFlatPage(page));
        MailRig rig;
        // The site has to be listed before startScan(), which places the scan behind the last
        // entry of List1.
        if (!listedSite.isEmpty())
            rig.addSite(listedSite);
        rig.startScan();

        rig.engine.GetEmails(0);

        QCOMPARE(rig.engine.foundCount(), found);
        // The engine's page counter rises with each counted address, while lStatPagesFound below
        // follows the new website rows. With a site already listed the two differ: 1 against 0.
        QCOMPARE(rig.pagesFoundAtEnd, found);
        QCOMPARE(rig.stats.lStatLinksFound, found);
        QCOMPARE(rig.stats.lHistLinksFound, found);
        QCOMPARE(rig.stats.lStatPagesFound, int(websites.size()));
        QCOMPARE(Websites(), websites);
        QCOMPARE(Emails(), held + added);
        // One sound is expected per counted address, so the list repeats the name `found` times
        // and is empty for 0.
        QCOMPARE(rig.host.sounds, QStringList(found, "foundemail.wav"));
        QCOMPARE(rig.panel2.mid(0, 2), QStringList({"Getting Emails", ""}));
        QVERIFY(rig.movedOn());
    }

    void getEmailsCountsAnAddressOnlyOnItsFirstPage()
    {
        QVERIFY(MakeDatabase({}));
        QVERIFY(WriteFlatPage("mail joe@site.example now"));
        MailRig first;
        first.startScan();
        first.engine.GetEmails(0);
        QCOMPARE(first.engine.foundCount(), 1);

        // A later page with the same address and a new one.
        QVERIFY(WriteFlatPage("mail joe@site.example or ann@other.example"));
        MailRig later;
        later.startScan();
        later.engine.GetEmails(0);
        // The second rig starts with fresh counters and an empty queue, so joe's address can be
        // recognised only through the database.
        QCOMPARE(later.engine.foundCount(), 1);
        QCOMPARE(later.stats.lStatLinksFound, 1);
        QCOMPARE(Emails(), QStringList({"joe@site.example", "ann@other.example"}));
        QCOMPARE(Websites(), QStringList({"www.site.example/", "www.other.example/"}));
        QVERIFY(later.movedOn());
    }

    void getEmailsShowsTheCount()
    {
        QVERIFY(MakeDatabase({}));
        QVERIFY(WriteFlatPage("joe@site.example, ann@other.example"));
        MailRig rig;
        QStringList panel3;
        // This replaces the rig's own callback, so panel2 and pagesFoundAtEnd stay unset in this
        // test.
        rig.host.onStatus = [&](int panel, const QString& text) {
            if (panel == 3)
                panel3 << text;
        };
        rig.startScan(7); // the scan's running total carries on
        rig.engine.GetEmails(0);
        QCOMPARE(panel3.mid(0, 2), QStringList({"Found 8 emails", "Found 9 emails"}));
    }

    void getEmailsWithoutSound()
    {
        QVERIFY(MakeDatabase({}));
        QVERIFY(WriteFlatPage("mail joe@site.example"));
        MailRig rig;
        // Turning the sound off must not affect the counting, which is checked alongside it.
        rig.host.audioEmail = 0;
        rig.startScan();
        rig.engine.GetEmails(0);
        QCOMPARE(rig.engine.foundCount(), 1);
        QCOMPARE(rig.host.sounds, QStringList());
    }

    void getEmailsWhenNotScanning()
    {
        QVERIFY(MakeDatabase({}));
        QVERIFY(WriteFlatPage("mail joe@site.example"));
        MailRig rig;
        // Without startScan() the step announces itself and then stops. Panel 2 isn't cleared,
        // nothing is counted and no next page is requested.
        rig.engine.GetEmails(0);
        QCOMPARE(rig.panel2, QStringList{"Getting Emails"});
        QCOMPARE(rig.engine.foundCount(), 0);
        QCOMPARE(Websites(), QStringList());
        QCOMPARE(rig.host.reports, 0);
        QCOMPARE(rig.List3.count(), 0);
    }

    void getEmailsStopsWhenStopped()
    {
        QVERIFY(MakeDatabase({}));
        QVERIFY(WriteFlatPage("joe@site.example, ann@other.example, bob@third.example"));
        MailRig rig;
        // The rig's callback is kept and called from the new one, so panel2 is still filled for
        // the check at the end.
        auto base = rig.host.onStatus;
        rig.host.onStatus = [&](int panel, const QString& text) {
            base(panel, text);
            // Stop is pressed while the extractor yields after its first address.
            if (panel == 3 && text == "Found 1 emails")
                QTimer::singleShot(0, &rig.engine, [&] { rig.engine.cmdStop_Click(); });
        };
        rig.startScan();
        rig.engine.GetEmails(0);
        // The first address is finished, with its count and its site row, before the stop takes
        // effect. The other two on the page are never counted.
        QCOMPARE(rig.engine.foundCount(), 1);
        QCOMPARE(Websites(), QStringList{"www.site.example/"});
        QCOMPARE(rig.panel2.last(), "");
        QCOMPARE(rig.host.reports, 1); // from the stop
        QCOMPARE(rig.List3.count(), 0); // no next page was asked for
    }

    void getEmailsWithoutDatabaseCountsNothing()
    {
        QVERIFY(WriteFlatPage("mail joe@site.example"));
        MailRig rig;
        rig.startScan();
        rig.engine.GetEmails(0);
        // With no file, EmailExists answers true for the address, so it is passed over. The tables
        // aren't read here, because the reader would create the file whose absence is checked at
        // the end.
        QCOMPARE(rig.engine.foundCount(), 0);
        QCOMPARE(rig.stats.lStatLinksFound, 0);
        QVERIFY(rig.movedOn());
        QVERIFY(!QFile::exists(EmailDatabasePath()));
    }

    void getEmailsWithoutReadablePageFileMovesOn_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("missing") << false;
        QTest::newRow("a folder in its place") << true;
    }
    void getEmailsWithoutReadablePageFileMovesOn()
    {
        QFETCH(bool, folderInItsPlace);
        const QString pageFile = AppPath() + QStringLiteral("/html20.txt");
        // The folder inside has an \"@\" in its name, so reading the folder's entries as page text
        // would turn up an address. init() clears the whole tree before the next test.
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(pageFile + "/inner@site.example"));
        QVERIFY(MakeDatabase({}));
        MailRig rig;
        rig.startScan();
        rig.engine.GetEmails(0);
        QCOMPARE(rig.engine.foundCount(), 0);
        QCOMPARE(Emails(), QStringList());
        QCOMPARE(rig.panel2.mid(0, 2), QStringList({"Getting Emails", ""}));
        QVERIFY(rig.movedOn());
    }
};

// Starts the tests with a QCoreApplication, so no display is needed but timers and sockets still
// work. The .moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestMailDb)
#include "test_maildb.moc"
