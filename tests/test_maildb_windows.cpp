// The export dialog, the main window's e-mail database controls and the List
// Builder, driven directly and offscreen. The List Builder's browser reaches only
// the test's own server on loopback, through the application proxy.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

#include "fixtures/http_server.h"
#include "maildb/form3.h"
#include "maildb/frm_export.h"
#include "maildb/mod_database.h"
#include "scan/net_endpoint.h"
#include "shell/file_dialog.h"
#include "shell/form1.h"
#include "shell/msg_box.h"
#include "shell/services.h"
#include "shell/settings_store.h"
#include "shell/web_browser.h"

namespace {

// Runs statements on the test database through a connection of its own.
QStringList Sql(const QString& statement, const QVariantList& values = {})
{
    static int serial = 0;
    const QString name = QStringLiteral("test_maildb_%1").arg(++serial);
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(EmailDatabasePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(statement);
            for (const QVariant& v : values)
                query.addBindValue(v);
            if (query.exec())
                while (query.next())
                    rows << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

void MakeDatabase(const QStringList& emails, const QStringList& websites = {})
{
    QFile::remove(EmailDatabasePath());
    Sql(QStringLiteral("CREATE TABLE emails (email TEXT)"));
    Sql(QStringLiteral("CREATE TABLE websites (website TEXT, Date DATETIME)"));
    for (const QString& e : emails)
        Sql(QStringLiteral("INSERT INTO emails (email) VALUES (?)"), {e});
    for (const QString& w : websites)
        Sql(QStringLiteral("INSERT INTO websites (website) VALUES (?)"), {w});
}

QStringList Emails() { return Sql(QStringLiteral("SELECT email FROM emails")); }
QStringList Websites() { return Sql(QStringLiteral("SELECT website FROM websites")); }

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A result page whose body links to the given hosts, one anchor per line.
QByteArray ResultPage(const QStringList& hosts, const QString& extra = {})
{
    QString html = QStringLiteral("<html><body>\n");
    for (const QString& h : hosts)
        html += QStringLiteral("<a href=\"http://%1/page.html\">%1</a><br>\n").arg(h);
    html += extra + QStringLiteral("</body></html>");
    return html.toUtf8();
}

QStringList Hosts(const QString& stem, int count)
{
    QStringList hosts;
    for (int i = 1; i <= count; ++i)
        hosts << QStringLiteral("www.%1%2.com").arg(stem).arg(i);
    return hosts;
}

struct Message {
    QString text;
    int buttons;
    QString title;
};

} // namespace

// Receives the addresses the window hands to the system's file browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestMaildbWindows : public QObject {
    Q_OBJECT
    HttpFixture fixture;
    QTemporaryDir programFolder;
    std::unique_ptr<QTemporaryDir> userStore, machineStore;
    QList<Message> messages;
    int answer = MsgResultOk;
    QString chosenFile;
    QList<FileDialogRequest> dialogs;

    static QString GooglePage(int start, const QString& terms)
    {
        return QStringLiteral("http://www.google.com/search?num=100&hl=en&lr=&ie=UTF-8&oe=UTF-8&safe=off&filter=0"
                              "&start=%1&sa=N&q=%2")
            .arg(start)
            .arg(terms);
    }
    static QString YahooPage(int b, const QString& terms)
    {
        return QStringLiteral("http://search.yahoo.com/search/dir?h=s&xargs=0&p=%1&b=%2").arg(terms).arg(b);
    }

    // Serves the pages of one search: the proxied browser asks for full addresses.
    void serve(const QString& host, const QList<QPair<QString, QByteArray>>& pages)
    {
        fixture.clearSites();
        for (const auto& [address, body] : pages)
            fixture.setPage(host, address, body, "HTTP/1.1 200 OK", {"Content-Type: text/html"});
        fixture.clearLog();
    }

    QStringList requestedAddresses() const
    {
        QStringList out;
        for (const QString& line : fixture.requestLines())
            if (line.contains(QLatin1Char('?'))) // result pages, not the engine's own favicon
                out << line.section(QLatin1Char(' '), 1, 1);
        return out;
    }

    // Loads the List Builder over a started main window and waits until its run ends.
    QPointer<Form3> runListBuilder(Form1& f, QStringList* texts = nullptr)
    {
        QPointer<Form3> w = new Form3(f);
        f.form3 = w;
        if (texts)
            connect(w->Text1, &QLineEdit::textChanged, w, [texts](const QString& t) { *texts << t; });
        w->Form_Load();
        const bool ended = QTest::qWaitFor([&w] { return !w || w->bListDone; }, 60000);
        Q_UNUSED(ended); // the caller checks the state itself
        QTest::qWait(50); // a deferred unload
        return w;
    }

private slots:
    void initTestCase()
    {
        SetMsgBoxHandlerForTests([this](const QString& text, int buttons, const QString& title) {
            messages << Message{text, buttons, title};
            return answer;
        });
        SetFileDialogHandlerForTests([this](const FileDialogRequest& r) {
            dialogs << r;
            return chosenFile;
        });
        SetAppPathForTests(programFolder.path());
        QVERIFY(fixture.start());
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fixture.port()));
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), fixture.port());
    }
    void cleanupTestCase()
    {
        SetMsgBoxHandlerForTests({});
        SetFileDialogHandlerForTests({});
        SetEndpointOverrideForTests({}, 0);
        QFile::remove(Form3::ScratchFile());
    }
    void init()
    {
        messages.clear();
        dialogs.clear();
        answer = MsgResultOk;
        chosenFile.clear();
        userStore.reset(new QTemporaryDir);
        machineStore.reset(new QTemporaryDir);
        SetSettingsFoldersForTests(userStore->path(), machineStore->path());
        QDir(Form3::ScratchFile()).removeRecursively(); // a folder left by a test
        QFile::remove(Form3::ScratchFile());
    }

    // ---- Export dialog ---------------------------------------------------------

    void exportWritesDelimitedFile_data()
    {
        QTest::addColumn<int>("choice"); // -1: none; -2: text typed into the box; -3: typed over "Tab"
        QTest::addColumn<bool>("space");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QByteArray>("expected");
        const QStringList three{"a@one.com", "b@two.org", "c@three.net"};
        QTest::newRow("empty table") << 0 << false << QStringList{} << QByteArray("\r\n");
        QTest::newRow("no choice") << -1 << false << three << QByteArray("a@one.com;b@two.org;c@three.net;\r\n");
        QTest::newRow("typed text") << -2 << false << three << QByteArray("a@one.com;b@two.org;c@three.net;\r\n");
        QTest::newRow("typed text, space")
            << -2 << true << three << QByteArray("a@one.com; b@two.org; c@three.net; \r\n");
        QTest::newRow("tab chosen, then text typed over it")
            << -3 << false << three << QByteArray("a@one.com;b@two.org;c@three.net;\r\n");
        QTest::newRow("semicolon") << 0 << false << three << QByteArray("a@one.com;b@two.org;c@three.net;\r\n");
        QTest::newRow("semicolon, space")
            << 0 << true << three << QByteArray("a@one.com; b@two.org; c@three.net; \r\n");
        QTest::newRow("tab") << 1 << false << three << QByteArray("a@one.com\tb@two.org\tc@three.net\t\r\n");
        QTest::newRow("tab, space") << 1 << true << three << QByteArray("a@one.com\tb@two.org\tc@three.net\t\r\n");
        QTest::newRow("lines")
            << 2 << false << three << QByteArray("a@one.com\r\nb@two.org\r\nc@three.net\r\n\r\n");
        QTest::newRow("lines, space")
            << 2 << true << three << QByteArray("a@one.com\r\nb@two.org\r\nc@three.net\r\n\r\n");
    }
    void exportWritesDelimitedFile()
    {
        QFETCH(int, choice);
        QFETCH(bool, space);
        QFETCH(QStringList, emails);
        QFETCH(QByteArray, expected);
        MakeDatabase(emails);
        ListItems list3;
        QPointer<frmExport> d = new frmExport(list3);
        d->Form_Load();
        if (choice == -2) {
            d->Combo1->setEditText(QStringLiteral("Tab Delimited (^t)")); // typed, not chosen
        } else if (choice == -3) {
            d->Combo1->setCurrentIndex(1);
            d->Combo1->lineEdit()->selectAll();
            QTest::keyClicks(d->Combo1->lineEdit(), QStringLiteral("|"));
            QCOMPARE(d->Combo1->currentText(), QStringLiteral("|"));
        } else
            d->Combo1->setCurrentIndex(choice);
        d->Check2->setChecked(space);
        chosenFile = programFolder.filePath(QStringLiteral("out.txt"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(ReadFile(chosenFile), expected);
        QCOMPARE(Emails(), emails);
        QVERIFY(messages.isEmpty());
        QTRY_VERIFY(d.isNull()); // unloaded after the export
    }

    void exportDialogOpensEmpty()
    {
        ListItems list3;
        frmExport d(list3);
        d.Form_Load();
        QCOMPARE(d.windowTitle(), QStringLiteral("Export Emails"));
        QCOMPARE(d.Label1->text(), QStringLiteral("Output Type:"));
        QCOMPARE(d.Combo1->currentIndex(), -1);
        QCOMPARE(d.Combo1->currentText(), QStringLiteral("Semi-Colon delimited (;)"));
        QCOMPARE(d.Combo1->count(), 3);
        QCOMPARE(d.Combo1->itemText(2), QStringLiteral("Line Feed Delimited (one per line)"));
        QVERIFY(!d.Check1->isChecked());
        QVERIFY(!d.Check2->isChecked());
        QCOMPARE(d.Command1->text(), QStringLiteral("Export"));
    }

    void exportProposesFileInProgramFolder()
    {
        MakeDatabase({"x@y.com"});
        ListItems list3;
        QPointer<frmExport> d = new frmExport(list3);
        d->Check1->setChecked(true);
        d->Command1_Click(); // cancelled: the handler answers with no file
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs[0].save);
        QCOMPARE(dialogs[0].fileName, QStringLiteral("export.txt"));
        QCOMPARE(dialogs[0].folder, programFolder.path());
        QVERIFY(messages.isEmpty());
        QCOMPARE(Emails(), QStringList{"x@y.com"});
        QVERIFY(!QFile::exists(programFolder.filePath(QStringLiteral("export.txt"))));
        QVERIFY(!d.isNull());
        delete d.data();
    }

    void exportDeleteWhenFinished_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unchecked") << false << int(MsgResultYes) << false << false;
        QTest::newRow("checked, No") << true << int(MsgResultNo) << true << false;
        QTest::newRow("checked, Yes") << true << int(MsgResultYes) << true << true;
    }
    void exportDeleteWhenFinished()
    {
        QFETCH(bool, check);
        QFETCH(int, reply);
        QFETCH(bool, asked);
        QFETCH(bool, deleted);
        MakeDatabase({"a@b.com", "c@d.com"});
        ListItems list3;
        list3.add(QStringLiteral("site.example"));
        frmExport* d = new frmExport(list3);
        d->Check1->setChecked(check);
        answer = reply;
        chosenFile = programFolder.filePath(QStringLiteral("kept.txt"));
        d->Command1_Click();
        QCOMPARE(ReadFile(chosenFile), QByteArray("a@b.com;c@d.com;\r\n"));
        QCOMPARE(messages.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(messages[0].text, QStringLiteral("Are you sure you want to delete all emails?"));
            QCOMPARE(messages[0].buttons, int(MsgYesNo));
            QCOMPARE(messages[0].title, QCoreApplication::applicationName());
        }
        QCOMPARE(Emails().isEmpty(), deleted);
        QCOMPARE(list3.count(), deleted ? 0 : 1);
    }

    void exportReplacesExistingFile()
    {
        MakeDatabase({"new@one.com"});
        chosenFile = programFolder.filePath(QStringLiteral("old.txt"));
        {
            QFile f(chosenFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an older and much longer export that must not survive\r\n");
        }
        ListItems list3;
        (new frmExport(list3))->Command1_Click();
        QCOMPARE(ReadFile(chosenFile), QByteArray("new@one.com;\r\n"));
        QVERIFY(messages.isEmpty());
    }

    void exportUnwritableFileDeletesNothing()
    {
        MakeDatabase({"keep@me.com"});
        ListItems list3;
        list3.add(QStringLiteral("row"));
        frmExport* d = new frmExport(list3);
        d->Check1->setChecked(true);
        answer = MsgResultYes;
        chosenFile = programFolder.filePath(QStringLiteral("no-such-folder/out.txt"));
        d->Command1_Click();
        QVERIFY(!QFile::exists(chosenFile));
        QVERIFY(messages.isEmpty());
        QCOMPARE(Emails(), QStringList{"keep@me.com"});
        QCOMPARE(list3.count(), 1);
    }

    void exportAfterIncompleteReadOffersNoDelete_data()
    {
        QTest::addColumn<QString>("database"); // "missing", "no table", "damaged"
        QTest::newRow("missing database") << "missing";
        QTest::newRow("no emails table") << "no table";
        QTest::newRow("reading breaks off part way") << "damaged";
    }
    void exportAfterIncompleteReadOffersNoDelete()
    {
        QFETCH(QString, database);
        QFile::remove(EmailDatabasePath());
        if (database == QLatin1String("no table")) {
            Sql(QStringLiteral("CREATE TABLE websites (website TEXT, Date DATETIME)"));
        } else if (database == QLatin1String("damaged")) {
            // Enough rows for several pages; the last page, one of the table's
            // leaves, is then overwritten, so the rows before it still read.
            MakeDatabase({});
            QStringList rows;
            for (int i = 0; i < 400; ++i)
                rows << QStringLiteral("user%1@%2.example").arg(i).arg(QString(60, QLatin1Char('d')));
            Sql(QStringLiteral("BEGIN"));
            for (const QString& r : rows)
                Sql(QStringLiteral("INSERT INTO emails (email) VALUES (?)"), {r});
            Sql(QStringLiteral("COMMIT"));
            QCOMPARE(Emails().size(), 400);
            const QStringList pageSize = Sql(QStringLiteral("PRAGMA page_size"));
            QCOMPARE(pageSize.size(), 1);
            QFile f(EmailDatabasePath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = pageSize[0].toInt();
            QVERIFY(f.size() >= 6 * size);
            QVERIFY(f.seek(f.size() - size));
            QCOMPARE(f.write(QByteArray(size, '\xff')), size);
        }
        ListItems list3;
        list3.add(QStringLiteral("row"));
        frmExport* d = new frmExport(list3);
        d->Check1->setChecked(true);
        answer = MsgResultYes;
        chosenFile = programFolder.filePath(QStringLiteral("partial.txt"));
        d->Command1_Click();
        const QByteArray written = ReadFile(chosenFile);
        QVERIFY(written.endsWith("\r\n"));
        if (database == QLatin1String("damaged"))
            QVERIFY2(written.startsWith("user0@"), written.left(40).constData()); // broke off after some rows
        else
            QCOMPARE(written, QByteArray("\r\n"));
        QVERIFY(messages.isEmpty()); // no offer to delete what was not all exported
        QCOMPARE(list3.count(), 1);
        QCOMPARE(QFile::exists(EmailDatabasePath()), database != QLatin1String("missing"));
    }

    void exportWithoutDatabaseWritesLineEndOnly()
    {
        QFile::remove(EmailDatabasePath());
        chosenFile = programFolder.filePath(QStringLiteral("none.txt"));
        ListItems list3;
        (new frmExport(list3))->Command1_Click();
        QCOMPARE(ReadFile(chosenFile), QByteArray("\r\n"));
        QVERIFY(!QFile::exists(EmailDatabasePath())); // an export creates no database
    }

    // ---- Main window controls --------------------------------------------------

    void mainWindowControls()
    {
        Form1 f;
        QCOMPARE(f.Command2->text(), QStringLiteral("Export Emails"));
        QCOMPARE(f.Command3->toolTip(), QStringLiteral("Delete all saved emails"));
        QVERIFY(!f.cmdResume->isEnabled());
        for (QWidget* w : std::initializer_list<QWidget*>{f.Command2, f.Command3, f.cmdViewDatabase, f.cmdResume,
                                                          f.txtSearch, f.Combo1, f.Combo2})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
    }

    void exportButtonOpensOneModelessDialog()
    {
        Form1 f;
        f.Command2->click();
        QVERIFY(f.exportDialog);
        QVERIFY(f.exportDialog->isVisible());
        QVERIFY(!f.exportDialog->isModal());
        frmExport* first = f.exportDialog;
        f.Command2_Click();
        QCOMPARE(f.exportDialog.data(), first);
        f.exportDialog->close();
        QTRY_VERIFY(f.exportDialog.isNull());
    }

    void deleteAllEmails_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Cancel") << int(MsgResultCancel) << false;
        QTest::newRow("OK") << int(MsgResultOk) << true;
    }
    void deleteAllEmails()
    {
        QFETCH(int, reply);
        QFETCH(bool, deleted);
        MakeDatabase({"one@a.com", "two@b.com"});
        Form1 f;
        f.list3.add(QStringLiteral("result"));
        f.stats.lStatLinksFound = 5;
        answer = reply;
        f.Command3->click();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Are you sure you want to delete all emails from the database?"));
        QCOMPARE(messages[0].buttons, int(MsgOkCancel));
        QCOMPARE(messages[0].title, QStringLiteral("Confirm"));
        QCOMPARE(Emails().size(), deleted ? 0 : 2);
        QCOMPARE(f.list3.count(), deleted ? 0 : 1);
        QCOMPARE(f.stats.lStatLinksFound, deleted ? 0 : 5); // this scan's "Links Found" goes with them
    }

    void viewDatabaseOpensProgramFolder()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        Form1 f;
        f.cmdViewDatabase->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toLocalFile(), programFolder.path());
    }

    void resumeDisablesItselfAndBeginsSite()
    {
        Form1 f;
        f.cmdResume->setEnabled(true);
        f.cmdResume->click();
        QVERIFY(!f.cmdResume->isEnabled());
        // With nothing queued the begin-site step moves straight on and closes the site's row.
        QCOMPARE(f.list3.count(), 1);
        f.engine.Halt();
    }

    void comboChoicesAreSaved_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("index");
        QTest::newRow("Combo2 ~500 Domains") << "Combo2" << 2;
        QTest::newRow("Combo2 ~10000 Domains") << "Combo2" << 5;
        QTest::newRow("Combo1 Yahoo Search") << "Combo1" << 1;
        QTest::newRow("Combo1 none") << "Combo1" << -1;
    }
    void comboChoicesAreSaved()
    {
        QFETCH(QString, combo);
        QFETCH(int, index);
        Form1 f;
        auto* box = combo == QLatin1String("Combo1") ? f.Combo1 : f.Combo2;
        if (index < 0) {
            box->setCurrentIndex(0); // a choice first, so that clearing it is a change
            QCOMPARE(GetUserSetting(combo), QStringLiteral("0"));
        }
        box->setCurrentIndex(index);
        QCOMPARE(GetUserSetting(combo), QString::number(index));
    }

    void startupRestoresComboChoices()
    {
        SaveUserSetting(QStringLiteral("Combo1"), QStringLiteral("1"));
        SaveUserSetting(QStringLiteral("Combo2"), QStringLiteral("3"));
        Form1 f;
        f.LoadSettings();
        QCOMPARE(f.Combo1->currentText(), QStringLiteral("Yahoo Search"));
        QCOMPARE(f.Combo2->currentIndex(), 3);
        QCOMPARE(GetUserSetting(QStringLiteral("Combo2")), QStringLiteral("3"));
    }

    // ---- List Builder: reading a result line -------------------------------------

    void domainFromLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QString>("domain");
        QTest::newRow("www dropped") << "http://www.example.com/a/b.html\">Example</a>" << QStringList{} << "example.com";
        QTest::newRow("bare domain kept") << "http://example.org\">x</a>" << QStringList{} << "example.org";
        QTest::newRow("quotes and blanks removed") << "http://www.ex ample.net'/\">" << QStringList{} << "example.net";
        QTest::newRow("cut at >") << "http://www.shop.com>Shop" << QStringList{} << "shop.com";
        QTest::newRow("upper COM") << "http://www.BIG.COM/" << QStringList{} << "BIG.COM";
        QTest::newRow("capital Com") << "http://www.big.Com/" << QStringList{} << "big.Com";
        QTest::newRow("mixed cOm refused") << "http://www.big.cOm/" << QStringList{} << "";
        QTest::newRow("gov with .com in line") << "http://www.agency.gov/\">see x.com</a>" << QStringList{} << "agency.gov";
        QTest::newRow("gov alone refused") << "http://www.agency.gov/\">agency</a>" << QStringList{} << "";
        QTest::newRow("other top level refused") << "http://www.site.info/ x.com" << QStringList{} << "";
        QTest::newRow("three labels after reduction") << "http://www.shop.example.com/" << QStringList{} << "";
        QTest::newRow("co.uk refused") << "http://www.shop.co.uk/ x.com" << QStringList{} << "";
        QTest::newRow("google in following text") << "http://www.fine.com/\">via Google.com</a>" << QStringList{} << "";
        QTest::newRow("yahoo host") << "http://dir.yahoo.com/x" << QStringList{} << "";
        QTest::newRow("image host") << "http://www.fine.com/ <img src=us.YIMG.com/i.gif>" << QStringList{} << "";
        QTest::newRow("not at line start") << " http://www.example.com/" << QStringList{} << "";
        QTest::newRow("scheme in capitals") << "HTTP://www.example.com/" << QStringList{} << "";
        QTest::newRow("empty") << "" << QStringList{} << "";
        QTest::newRow("no known ending") << "http://www.example.de/" << QStringList{} << "";
        const QStringList known{"a.com", "example.com", "b.net"};
        QTest::newRow("already known") << "http://www.example.com/" << known << "";
        QTest::newRow("known ignoring case") << "http://www.EXAMPLE.Com/" << known << "";
        QTest::newRow("piece of a known one is new") << "http://www.ample.com/" << known << "ample.com";
        QTest::newRow("known one is a piece of it") << "http://www.myexample.com/" << known << "myexample.com";
        QTest::newRow("two known ones run together") << "http://www.comb.net/" << known << "comb.net";
        QTest::newRow("angle bracket") << "http://www.a<b.com/" << QStringList{} << "";
        QTest::newRow("mailto") << "http://mailto:x.com/" << QStringList{} << "";
        QTest::newRow("ttp:.com") << "http://www.ttp:.com/" << QStringList{} << "";
        QTest::newRow("port refused") << "http://www.example.com:8080/" << QStringList{} << "";
    }
    void domainFromLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, known);
        QFETCH(QString, domain);
        const QStringList skip{"yahoo.com", "google.com", "yimg.com"};
        QCOMPARE(Form3::DomainFromLine(line, QSet<QString>(known.begin(), known.end()), skip), domain);
    }

    // ---- List Builder: inputs ------------------------------------------------------

    void inputsFromMainWindow_data()
    {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<int>("engineChoice"); // -1: none, -2: typed text
        QTest::addColumn<int>("countChoice");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("firstAddress");
        QTest::newRow("defaults") << "Google Search" << -1 << -1 << "Google" << 100
                                  << GooglePage(0, "Google+Search");
        QTest::newRow("Google 200") << "red shoes" << 0 << 1 << "Google" << 200 << GooglePage(0, "red+shoes");
        QTest::newRow("Yahoo 500") << "a  b&c" << 1 << 2 << "Yahoo" << 500 << YahooPage(1, "a++b%26c");
        QTest::newRow("query characters encoded")
            << "c++ #1 a=b?" << 0 << 0 << "Google" << 100 << GooglePage(0, "c%2B%2B+%231+a%3Db%3F");
        QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("caf\u00e9 /x") << 0 << 0 << "Google" << 100
                                            << GooglePage(0, "caf%C3%A9+%2Fx");
        QTest::newRow("unreserved kept") << "a-b_c.d~e" << 0 << 0 << "Google" << 100 << GooglePage(0, "a-b_c.d~e");
        QTest::newRow("typed yahoo") << "x" << -2 << 5 << "Google" << 10000 << GooglePage(0, "x");
        QTest::newRow("1000") << "x" << 1 << 3 << "Yahoo" << 1000 << YahooPage(1, "x");
        QTest::newRow("5000") << "x" << 0 << 4 << "Google" << 5000 << GooglePage(0, "x");
        QTest::newRow("100") << "x" << 0 << 0 << "Google" << 100 << GooglePage(0, "x");
    }
    void inputsFromMainWindow()
    {
        QFETCH(QString, terms);
        QFETCH(int, engineChoice);
        QFETCH(int, countChoice);
        QFETCH(QString, engine);
        QFETCH(int, target);
        QFETCH(QString, firstAddress);
        MakeDatabase({}, {"old.com"});
        Form1 f;
        f.txtSearch->setText(terms);
        if (engineChoice == -2)
            f.Combo1->setEditText(QStringLiteral("yahoo search"));
        else
            f.Combo1->setCurrentIndex(engineChoice);
        f.Combo2->setCurrentIndex(countChoice);
        auto* w = new Form3(f);
        QCOMPARE(w->windowTitle(), QStringLiteral("List Builder - Finding matching websites..."));
        QCOMPARE(w->Text1->text(), QStringLiteral("Status..."));
        w->Form_Load();
        QCOMPARE(w->strEngine, engine);
        QCOMPARE(w->lDomainTarget, target);
        QCOMPARE(w->lResultStart, 1);
        QCOMPARE(w->ResultPageAddress(w->lResultStart), firstAddress);
        QVERIFY(Websites().isEmpty()); // the start empties the table
        delete w;
    }

    void pagingAddresses()
    {
        Form1 f;
        f.txtSearch->setText(QStringLiteral("t"));
        Form3 w(f);
        w.strSearchTerms = QStringLiteral("t");
        w.strEngine = QStringLiteral("Yahoo");
        QCOMPARE(w.ResultPageAddress(21), YahooPage(21, "t"));
        QCOMPARE(w.ResultPageAddress(41), YahooPage(41, "t"));
        w.strEngine = QStringLiteral("Google");
        QCOMPARE(w.ResultPageAddress(101), GooglePage(100, "t"));
        QCOMPARE(w.ResultPageAddress(201), GooglePage(200, "t"));
    }

    // ---- List Builder: whole runs through the browser ------------------------------

    void googleRunWithEnoughDomainsStartsScan()
    {
        const QString terms = QStringLiteral("blue+widgets");
        // Page 1: 15 new hosts, a repeat, an engine link, a mixed-case scheme; page 2: 10 more; page 3: none new.
        QStringList first = Hosts("alpha", 15);
        first << QStringLiteral("www.alpha1.com") << QStringLiteral("www.google.com");
        const QByteArray page1 = ResultPage(first, QStringLiteral("<p>HTTP://www.Capital.com/x</p>\n"));
        serve(QStringLiteral("www.google.com"),
              {{GooglePage(0, terms), page1},
               {GooglePage(100, terms), ResultPage(Hosts("beta", 10))},
               {GooglePage(200, terms), ResultPage(Hosts("alpha", 3))}});
        MakeDatabase({}, {"stale.com"});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(QStringLiteral("blue widgets"));
        f.Combo1->setCurrentIndex(0);
        f.cmdResume->setEnabled(true);
        f.list3.clear();
        const qint32 pagesFoundBefore = f.stats.lStatPagesFound;
        QStringList texts;
        QPointer<Form3> w = runListBuilder(f, &texts);
        QVERIFY(!w || w->bListDone);
        QVERIFY(w.isNull()); // unloaded after starting the scan
        QCOMPARE(requestedAddresses(),
                 (QStringList{GooglePage(0, terms), GooglePage(100, terms), GooglePage(200, terms)}));
        QStringList expected;
        for (int i = 1; i <= 15; ++i)
            expected << QStringLiteral("alpha%1.com").arg(i);
        expected << QStringLiteral("Capital.com");
        for (int i = 1; i <= 10; ++i)
            expected << QStringLiteral("beta%1.com").arg(i);
        QCOMPARE(Websites(), expected);
        QCOMPARE(f.stats.lStatPagesFound - pagesFoundBefore, 26);
        QVERIFY(texts.contains(QStringLiteral("Extracted 0 unique results.")));
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted 26 results."));
        // The begin-site procedure ran: it disabled Resume and closed the empty site's row.
        QVERIFY(!f.cmdResume->isEnabled());
        QCOMPARE(f.list3.count(), 1);
        QVERIFY(!QFile::exists(Form3::ScratchFile()));
        f.engine.Halt();
    }

    void yahooRunPagesByTwenty()
    {
        // The engine receives the terms encoded: "&" would otherwise start another field.
        const QString terms = QStringLiteral("cats+%26+dogs");
        serve(QStringLiteral("search.yahoo.com"),
              {{YahooPage(1, terms), ResultPage(Hosts("one", 5))},
               {YahooPage(21, terms), ResultPage(Hosts("two", 5))},
               {YahooPage(41, terms), ResultPage({})}});
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(QStringLiteral("cats & dogs"));
        f.Combo1->setCurrentIndex(1);
        QPointer<Form3> w = runListBuilder(f);
        QVERIFY(!w || w->bListDone);
        QCOMPARE(requestedAddresses(),
                 (QStringList{YahooPage(1, terms), YahooPage(21, terms), YahooPage(41, terms)}));
        QCOMPARE(Websites().size(), 10);
        delete w.data();
    }

    void targetTestedAfterWholePage()
    {
        const QString terms = QStringLiteral("many");
        serve(QStringLiteral("www.google.com"),
              {{GooglePage(0, terms), ResultPage(Hosts("p", 60))},
               {GooglePage(100, terms), ResultPage(Hosts("q", 60))},
               {GooglePage(200, terms), ResultPage(Hosts("r", 60))}});
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(terms);
        f.Combo2->setCurrentIndex(0);
        QStringList texts;
        QPointer<Form3> w = runListBuilder(f, &texts);
        QVERIFY(!w || w->bListDone);
        QCOMPARE(requestedAddresses().size(), 2);
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted 120 results."));
        QCOMPARE(Websites().size(), 120);
        QVERIFY(w.isNull());
        f.engine.Halt();
    }

    void notEnoughResults_data()
    {
        QTest::addColumn<int>("domains");
        QTest::addColumn<int>("sites");
        QTest::addColumn<QString>("panel3");
        QTest::addColumn<bool>("staysLoaded");
        QTest::addColumn<bool>("beginsSite");
        QTest::newRow("none, two sites") << 0 << 2 << "Trying next search" << true << false;
        QTest::newRow("none, one site") << 0 << 1 << "Add more search terms" << false << false;
        QTest::newRow("none, no site") << 0 << 0 << "Add more search terms" << false << false;
        QTest::newRow("exactly 20") << 20 << 0 << "Add more search terms" << false << false;
        QTest::newRow("21") << 21 << 0 << "" << false << true;
    }
    void notEnoughResults()
    {
        QFETCH(int, domains);
        QFETCH(int, sites);
        QFETCH(QString, panel3);
        QFETCH(bool, staysLoaded);
        QFETCH(bool, beginsSite);
        const QString terms = QStringLiteral("few");
        serve(QStringLiteral("www.google.com"),
              {{GooglePage(0, terms), ResultPage(Hosts("s", domains))},
               {GooglePage(100, terms), ResultPage({})}});
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        for (int i = 1; i <= sites; ++i)
            f.list1.add(QStringLiteral("site%1.example").arg(i));
        f.list3.clear();
        f.cmdResume->setEnabled(true);
        f.txtSearch->setText(terms);
        QStringList texts;
        QPointer<Form3> w = runListBuilder(f, &texts);
        QVERIFY(!w || w->bListDone);
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted %1 results.").arg(domains));
        QCOMPARE(requestedAddresses().size(), domains ? 2 : 1);
        QCOMPARE(!w.isNull(), staysLoaded);
        if (w)
            QVERIFY(w->isHidden());
        QCOMPARE(f.cmdResume->isEnabled(), !beginsSite);
        auto panel = [&f](int n) {
            return f.findChild<QLabel*>(QStringLiteral("StatusBar1_Panel%1").arg(n))->text();
        };
        if (!beginsSite) {
            QCOMPARE(panel(1), QStringLiteral("Stopped"));
            QCOMPARE(panel(2), QStringLiteral("Not enough results"));
            QCOMPARE(panel(3), panel3);
            QCOMPARE(f.list3.count(), 0);
        }
        // A finished run ignores later pages.
        if (w) {
            const int before = Websites().size();
            w->WebBrowser1_DocumentComplete(QString());
            QCOMPARE(Websites().size(), before);
        }
        f.engine.Halt();
        delete w.data();
    }

    void leftoverScratchFileIsReadAndDeleted()
    {
        const QString terms = QStringLiteral("left");
        {
            QFile scratch(Form3::ScratchFile());
            QVERIFY(scratch.open(QIODevice::WriteOnly));
            scratch.write("\r\nhttp://www.leftover.com/\r\n");
        }
        serve(QStringLiteral("www.google.com"),
              {{GooglePage(0, terms), ResultPage({"www.fresh.net"})}, {GooglePage(100, terms), ResultPage({})}});
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(terms);
        QPointer<Form3> w = runListBuilder(f);
        QVERIFY(!w || w->bListDone);
        QCOMPARE(Websites(), (QStringList{"leftover.com", "fresh.net"}));
        QVERIFY(!QFile::exists(Form3::ScratchFile()));
        delete w.data();
    }

    void unwritableScratchFileStillHarvestsThePage()
    {
        const QString terms = QStringLiteral("noscratch");
        QVERIFY(QDir().mkpath(Form3::ScratchFile())); // a folder where the file would go
        serve(QStringLiteral("www.google.com"),
              {{GooglePage(0, terms), ResultPage({"www.one.com", "www.two.org"})},
               {GooglePage(100, terms), ResultPage({})}});
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(terms);
        QPointer<Form3> w = runListBuilder(f);
        QVERIFY(!w || w->bListDone);
        QCOMPARE(Websites(), (QStringList{"one.com", "two.org"}));
        QCOMPARE(requestedAddresses(), (QStringList{GooglePage(0, terms), GooglePage(100, terms)}));
        delete w.data();
    }

    void framesOfAResultPageAreNotResultPages()
    {
        const QString terms = QStringLiteral("framed");
        const QString frame = QStringLiteral("http://www.framehost.com/frame.html");
        serve(QStringLiteral("www.google.com"),
              {{GooglePage(0, terms),
                ResultPage({"www.top1.com", "www.top2.net"}, QStringLiteral("<iframe src=\"%1\"></iframe>\n").arg(frame))},
               {GooglePage(100, terms), ResultPage({})}});
        fixture.setPage(QStringLiteral("www.framehost.com"), frame, ResultPage({"www.inner1.com", "www.inner2.org"}),
                        "HTTP/1.1 200 OK", {"Content-Type: text/html"});
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(terms);
        QPointer<Form3> w = runListBuilder(f);
        QVERIFY(!w || w->bListDone);
        QVERIFY(fixture.requestLines().contains(QStringLiteral("GET %1 HTTP/1.1").arg(frame))); // the frame did load
        // Its address is part of the result page; its own links are not results.
        QCOMPARE(Websites(), (QStringList{"top1.com", "top2.net", "framehost.com"}));
        QCOMPARE(requestedAddresses(), (QStringList{GooglePage(0, terms), GooglePage(100, terms)}));
        delete w.data();
    }

    void failedResultPageEndsTheRun()
    {
        const QString terms = QStringLiteral("broken");
        serve(QStringLiteral("www.google.com"), {{GooglePage(0, terms), ResultPage({"www.first.com"})}});
        // The second page's connection closes without an answer: the engine shows its
        // error page instead.
        fixture.setRaw(QStringLiteral("www.google.com"), GooglePage(100, terms), QByteArray());
        MakeDatabase({});
        Form1 f;
        f.Form_Load();
        f.txtSearch->setText(terms);
        QStringList texts;
        QPointer<Form3> w = runListBuilder(f, &texts);
        QVERIFY(!w || w->bListDone);
        // The error page is the document shown for that address, so it is taken like a
        // result page (what it links to is the engine's business), and the run ends
        // instead of waiting for a page that never comes.
        QVERIFY2(texts.last().startsWith(QStringLiteral("Finished! Extracted ")), qPrintable(texts.last()));
        QCOMPARE(Websites().value(0), QStringLiteral("first.com"));
        QCOMPARE(requestedAddresses().mid(0, 2), (QStringList{GooglePage(0, terms), GooglePage(100, terms)}));
        delete w.data();
    }

    void onlyTheShownDocumentStartsAnExtraction()
    {
        const QString page = QStringLiteral("http://www.results.com/list?page=1");
        serve(QStringLiteral("www.results.com"), {{page, ResultPage({"www.shown1.com", "www.shown2.com"})}});
        fixture.setPage(QStringLiteral("www.google.com"), GooglePage(100, QString()), ResultPage({}), "HTTP/1.1 200 OK",
                        {"Content-Type: text/html"});
        MakeDatabase({});
        Form1 f;
        QPointer<Form3> w = new Form3(f); // a finished run unloads it
        w->strEngine = QStringLiteral("Google");
        w->bListDone = true; // the page comes up without a run
        QSignalSpy loaded(w->WebBrowser1, &WebBrowser::DocumentComplete);
        QVERIFY(w->WebBrowser1->Navigate(page));
        QVERIFY(loaded.wait(30000));
        QCOMPARE(w->WebBrowser1->LocationURL(), page);
        w->bListDone = false;
        QStringList texts;
        connect(w->Text1, &QLineEdit::textChanged, w, [&texts](const QString& t) { texts << t; });

        // A document other than the one shown: a frame, or a page navigated away from.
        w->WebBrowser1_DocumentComplete(QStringLiteral("http://www.framehost.com/frame.html"));
        QCOMPARE(texts, QStringList());
        QCOMPARE(Websites(), QStringList());
        QCOMPARE(w->lResultStart, 1);

        w->WebBrowser1_DocumentComplete(w->WebBrowser1->LocationURL());
        QCOMPARE(Websites(), (QStringList{"shown1.com", "shown2.com"}));
        QVERIFY(w);
        QCOMPARE(w->lResultStart, 101); // moved on to the next result page
        QVERIFY(QTest::qWaitFor([&w] { return !w || w->bListDone; }, 30000));
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted 2 results."));
        QTRY_VERIFY(w.isNull()); // too few results and no sites to go on with: unloaded
    }

    void countFileLines()
    {
        Form1 f;
        Form3 w(f);
        w.strCountFile = programFolder.filePath(QStringLiteral("count.txt"));
        QFile file(w.strCountFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one\r\ntwo\rthree\r\n");
        file.close();
        QCOMPARE(w.CountFileLines(), 3);
        w.strCountFile = programFolder.filePath(QStringLiteral("missing.txt"));
        QCOMPARE(w.CountFileLines(), 0);
    }
};

QTEST_MAIN(TestMaildbWindows)
#include "test_maildb_windows.moc"
