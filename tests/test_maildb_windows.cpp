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
#include <memory>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "windows/form3.h"
#include "windows/frm_export.h"
#include "maildb/mod_database.h"
#include "controls/file_dialog.h"
#include "windows/form1.h"
#include "controls/msg_box.h"
#include "base/settings_store.h"
#include "controls/web_browser.h"
#include "support/email_db.h"
#include "support/result_pages.h"
#include "support/scan_rig.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/settings_stores.h"
#include "support/window_hooks.h"
#include "support/patience.h"

namespace {

// One message box as the handler saw it. Tests compare these fields, and an empty record list
// means that no question was put to the user.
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
    // Must stay a slot under this name: QDesktopServices finds the handler through the meta-object
    // by the string "open", so a rename would still compile and fail at run time.
    void open(const QUrl& url) { urls << url; }
};

// Runs the windows without a user: message boxes and file dialogs are answered by handlers
// installed once in initTestCase(), which capture this object and read its members at the moment
// of the call. A test therefore sets answer and chosenFile before it triggers the action, then
// inspects messages and dialogs. init() resets these between data rows, so no row depends on the
// one before.
class TestMaildbWindows : public QObject {
    Q_OBJECT
    HttpFixture fixture;
    QTemporaryDir programFolder;
    TempSettingsStores settingsStores;
    QList<Message> messages;
    // Returned for any message box a test provokes; init() puts it back to OK, so a test that
    // wants another reply has to set it itself.
    int answer = MsgResultOk;
    // The path the file dialog handler hands back. While it is empty the dialog counts as
    // cancelled, so a test that expects a file must set it first.
    QString chosenFile;
    QList<FileDialogRequest> dialogs;

    // Serves the pages of one search: the proxied browser asks for full addresses.
    void serve(const QString& host, const QList<QPair<QString, QByteArray>>& pages)
    {
        // Pages from an earlier search would otherwise still answer. Since this drops all sites,
        // pages registered with setPage() or setRaw() have to follow the call to serve(), not
        // precede it.
        fixture.clearSites();
        for (const auto& [address, body] : pages)
            fixture.setPage(host, address, body, "HTTP/1.1 200 OK", {"Content-Type: text/html"});
        // Cleared last, so the log a test reads afterwards starts with the requests of its own
        // run.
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

    // The List Builder over a scan rig, handed what the main window hands it.
    static QPointer<Form3> newListBuilder(Rig& rig)
    {
        // The callbacks hold the rig by reference, so the rig must outlive the window. The window
        // can delete itself at the end of a run; the QPointer then turns null, and callers test it
        // before use.
        return new Form3(rig.List1, rig.List2, rig.stats, [&rig] { rig.engine.cmdDoSearch_Click(); },
                         [&rig](int panel, const QString& text) { rig.host.SetStatusText(panel, text); });
    }

    // Starts a run of a new List Builder and waits until it ends.
    QPointer<Form3> runListBuilder(Rig& rig, const ListBuilderRequest& request, QStringList* texts = nullptr)
    {
        // The text recorder is connected before Form_Load() starts the run, so the first status
        // texts are caught as well. The list behind texts must live as long as the window does.
        QPointer<Form3> w = newListBuilder(rig);
        if (texts)
            connect(w->Text1, &QLineEdit::textChanged, w, [texts](const QString& t) { *texts << t; });
        w->Form_Load(request);
        // The window may be deleted while events are processed, so the null test has to come
        // before run is read.
        const bool ended = QTest::qWaitFor([&w] { return !w || w->run.bListDone; }, kPatienceMs);
        Q_UNUSED(ended); // the caller checks the state itself
        // The wait can end as soon as bListDone is set, while the window's deletion is still
        // queued. Delivering it here settles whether the returned pointer is null, which callers
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a deferred unload
        return w;
    }

private slots:
    void initTestCase()
    {
        // Both handlers return at once, so code under test that asks something carries on in the
        // same call, and a test can check the outcome right after the click.
        SetMsgBoxHandlerForTests([this](const QString& text, int buttons, const QString& title) {
            messages << Message{text, buttons, title};
            return answer;
        });
        SetFileDialogHandlerForTests([this](const FileDialogRequest& r) {
            dialogs << r;
            return chosenFile;
        });
        SetAppPathForTests(programFolder.path());
        // The server has to be running before the browser and the scan engine are pointed at it;
        // if it fails to start, QVERIFY leaves the function before either call.
        QVERIFY(fixture.start());
        BrowseThrough(fixture);
        ScanThrough(fixture);
    }
    void cleanupTestCase()
    {
        ClearWindowHooks();
        SetEndpointOverrideForTests({}, 0);
        QFile::remove(ListBuilderRun::ScratchFile());
    }
    // Qt Test runs this before each data row as well as before each plain test function, so counts
    // such as messages.size() refer to a single row.
    void init()
    {
        messages.clear();
        dialogs.clear();
        answer = MsgResultOk;
        chosenFile.clear();
        settingsStores.renew();
        QFile::remove(ListBuilderRun::ScratchFile());
    }

    // ---- Export dialog ---------------------------------------------------------

    void exportWritesDelimitedFile_data()
    {
        // In the expected bytes the delimiter follows each address, the last one too, and one more
        // CRLF closes the file. Two addresses with semicolons thus give "a;b;" and CRLF, and the
        // line format ends with two CRLFs. The space option changes the semicolon format alone;
        // tab and line rows are the same with and without it.
        QTest::addColumn<int>("choice"); // -1: none; -2: text typed into the box; -3: typed over "Tab"
        QTest::addColumn<bool>("space");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QByteArray>("expected");
        const QStringList three{"a@one.com", "b@two.org", "c@three.net"};
        // No addresses still leave a file, holding just the closing CRLF.
        QTest::newRow("empty table") << 0 << false << QStringList{} << QByteArray("\r\n");
        // With no item chosen the export falls back to semicolons.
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
        // Created on the heap because the dialog unloads itself after an export; the QPointer lets
        // the end of the test watch for that.
        QPointer<frmExport> d = new frmExport(list3);
        d->Form_Load();
        if (choice == -2) {
            // setEditText() leaves the current index at -1. The text reads like a tab choice, yet
            // the row expects semicolons: text that was not picked from the list does not select a
            // format.
            d->Combo1->setEditText(QStringLiteral("Tab Delimited (^t)")); // typed, not chosen
        } else if (choice == -3) {
            // Picks the tab item, then replaces its text with real key strokes. The expected
            // result is semicolons, so an item chosen earlier must not count once its text has
            // been typed over.
            d->Combo1->setCurrentIndex(1);
            d->Combo1->lineEdit()->selectAll();
            QTest::keyClicks(d->Combo1->lineEdit(), QStringLiteral("|"));
            QCOMPARE(d->Combo1->currentText(), QStringLiteral("|"));
        } else
            d->Combo1->setCurrentIndex(choice);
        d->Check2->setChecked(space);
        chosenFile = programFolder.filePath(QStringLiteral("out.txt"));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        // The file is complete when the click returns; the unloading comes later through the event
        // loop, hence the waiting check at the end.
        QCOMPARE(ReadFile(chosenFile), expected);
        // Check2 is the space option. Check1, which asks for deletion, was left alone, so the
        // table must be unchanged and no question asked.
        QCOMPARE(Emails(), emails);
        QVERIFY(messages.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), kPatienceMs); // unloaded after the export
    }

    void exportDialogOpensEmpty()
    {
        ListItems list3;
        // May live on the stack because nothing is exported here, so the dialog does not delete
        // itself.
        frmExport d(list3);
        d.Form_Load();
        QCOMPARE(d.windowTitle(), QStringLiteral("Export Emails"));
        QCOMPARE(d.Label1->text(), QStringLiteral("Output Type:"));
        // The box shows the semicolon text although no item is selected. The two checks belong
        // together: the visible default and the fallback used for index -1 have to agree.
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
        // Ticked so that a cancelled dialog is tested with deletion requested: the cancel must end
        // the action before the question and before the delete.
        d->Check1->setChecked(true);
        d->Command1_Click(); // cancelled: the handler answers with no file
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs[0].save);
        QCOMPARE(dialogs[0].fileName, QStringLiteral("export.txt"));
        QCOMPARE(dialogs[0].folder, programFolder.path());
        QVERIFY(messages.isEmpty());
        QCOMPARE(Emails(), QStringList{"x@y.com"});
        QVERIFY(!QFile::exists(programFolder.filePath(QStringLiteral("export.txt"))));
        // A cancel leaves the dialog open for another try, so the test has to delete it itself.
        QVERIFY(!d.isNull());
        delete d.data();
    }

    void exportDeleteWhenFinished_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("deleted");
        // The prepared reply is Yes, so if the dialog asked despite the empty check box, the
        // deletion would show up in the checks as well as the recorded question.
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
        // A row to lose: deleting the addresses also has to empty this list, which the dialog
        // holds from its caller.
        list3.add(QStringLiteral("site.example"));
        // A plain pointer suffices because it is not used after Command1_Click(), when the dialog
        // may already be on its way out.
        frmExport* d = new frmExport(list3);
        d->Check1->setChecked(check);
        answer = reply;
        chosenFile = programFolder.filePath(QStringLiteral("kept.txt"));
        d->Command1_Click();
        // Checked for all three rows: the reply decides about the table, while the file is written
        // either way.
        QCOMPARE(ReadFile(chosenFile), QByteArray("a@b.com;c@d.com;\r\n"));
        QCOMPARE(messages.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(messages[0].text, QStringLiteral("Are you sure you want to delete all emails?"));
            // This question uses Yes and No, whereas the main window's delete button asks with OK
            // and Cancel, so the replies that confirm differ too.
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
        // The new content is 14 bytes, much shorter than this text. If the file were opened
        // without truncation, the tail of the old export would remain behind the new line.
        QVERIFY(WriteFile(chosenFile, "an older and much longer export that must not survive\r\n"));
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
        // Deletion is ticked and would be confirmed, so the only thing that keeps the address is
        // that a failed write ends the export before the question.
        answer = MsgResultYes;
        // The folder does not exist, so opening the file for writing fails.
        chosenFile = programFolder.filePath(QStringLiteral("no-such-folder/out.txt"));
        d->Command1_Click();
        QVERIFY(!QFile::exists(chosenFile));
        QVERIFY(messages.isEmpty());
        QCOMPARE(Emails(), QStringList{"keep@me.com"});
        QCOMPARE(list3.count(), 1);
    }

    void exportAfterIncompleteReadOffersNoDelete_data()
    {
        // Three ways in which reading can fall short: no file, a file without the table, and a
        // table that breaks off. In each case the check box is ticked and Yes is ready, so an
        // offered delete would destroy addresses that never reached the file.
        QTest::addColumn<QString>("database"); // "missing", "no table", "damaged"
        QTest::newRow("missing database") << "missing";
        QTest::newRow("no emails table") << "no table";
        QTest::newRow("reading breaks off part way") << "damaged";
    }
    void exportAfterIncompleteReadOffersNoDelete()
    {
        QFETCH(QString, database);
        // The "missing" row needs nothing beyond this; the other two build their own database from
        // here.
        QFile::remove(EmailDatabasePath());
        if (database == QLatin1String("no table")) {
            Sql(QStringLiteral("CREATE TABLE websites (website TEXT, Date DATETIME)"));
        } else if (database == QLatin1String("damaged")) {
            // Enough rows for several pages; the last page, one of the table's
            // leaves, is then overwritten, so the rows before it still read.
            MakeDatabase({});
            // Long addresses fill pages quickly: "user0@", 60 letters and ".example" make 74
            // characters, so 400 rows take more than 29,000 bytes.
            QStringList rows;
            for (int i = 0; i < 400; ++i)
                rows << QStringLiteral("user%1@%2.example").arg(i).arg(QString(60, QLatin1Char('d')));
            // One transaction around the inserts spares SQLite a commit to disk for each of the
            // 400 rows.
            Sql(QStringLiteral("BEGIN"));
            for (const QString& r : rows)
                Sql(QStringLiteral("INSERT INTO emails (email) VALUES (?)"), {r});
            Sql(QStringLiteral("COMMIT"));
            QCOMPARE(Emails().size(), 400);
            // Read from the database rather than assumed, because the write below must cover
            // exactly one page.
            const QStringList pageSize = Sql(QStringLiteral("PRAGMA page_size"));
            QCOMPARE(pageSize.size(), 1);
            // The file object lives in this block alone. Its destructor closes the file and
            // flushes the damage to disk before the export below reads the database.
            QFile f(EmailDatabasePath());
            // ReadWrite keeps the existing content, so the page is overwritten in place; WriteOnly
            // alone would truncate the database.
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = pageSize[0].toInt();
            // Makes sure there are several pages, so that losing the last one leaves earlier rows
            // readable.
            QVERIFY(f.size() >= 6 * size);
            // Moves to the start of the last page: with pages of 4096 bytes and a file of 40960,
            // that is offset 36864. A page filled with 0xff has no valid b-tree page type, so
            // SQLite reports an error when it reaches it.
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
        // Whatever could be read is still written and closed with CRLF; a broken read does not
        // suppress the file.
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
        // The tip names the database file the program really keeps.
        QCOMPARE(f.cmdViewDatabase->toolTip(), QStringLiteral("spider.mdb stores all the emails you have found"));
        QVERIFY(f.cmdViewDatabase->toolTip().startsWith(QFileInfo(EmailDatabasePath()).fileName() + ' '));
        QVERIFY(!f.cmdResume->isEnabled());
        // isHidden() rather than isVisible(): the form is never shown, so isVisible() would be
        // false for its other controls as well. isHidden() tells those that stay hidden when the
        // form is shown.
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
        // A modal dialog run from the click would also keep this test from getting past it.
        QVERIFY(!f.exportDialog->isModal());
        frmExport* first = f.exportDialog;
        // A second request while the dialog is open must reuse it, which the pointer comparison
        // shows.
        f.Command2_Click();
        QCOMPARE(f.exportDialog.data(), first);
        f.exportDialog->close();
        // Closing deletes the dialog, and exportDialog turns null with it. That null is how the
        // form's state shows that no dialog is left over.
        QTRY_VERIFY_WITH_TIMEOUT(f.exportDialog.isNull(), kPatienceMs);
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
        // A result row and a counter of 5 are set up so that both outcomes are visible: Cancel
        // must keep them, and OK must clear them together with the table.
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
        // Takes over file addresses for the length of the click, so the desktop's real file
        // manager does not open.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        Form1 f;
        f.cmdViewDatabase->click();
        // Removed before the checks, because a failing QCOMPARE returns at once and would skip a
        // later call.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls[0].toLocalFile(), programFolder.path());
    }

    void resumeDisablesItselfAndBeginsSite()
    {
        Form1 f;
        // Resume starts disabled, and click() does nothing on a disabled button.
        f.cmdResume->setEnabled(true);
        f.cmdResume->click();
        QVERIFY(!f.cmdResume->isEnabled());
        // With nothing queued the begin-site step moves straight on and closes the site's row.
        QCOMPARE(f.list3.count(), 1);
        // The engine is a member of the form, so it is stopped before the form goes out of scope.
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
        // The control's name doubles as the settings key, which is why the row's text serves for
        // both.
        auto* box = combo == QLatin1String("Combo1") ? f.Combo1 : f.Combo2;
        if (index < 0) {
            box->setCurrentIndex(0); // a choice first, so that clearing it is a change
            QCOMPARE(GetUserSetting(combo), QStringLiteral("0"));
        }
        box->setCurrentIndex(index);
        // The value is stored by the change itself, with no save step. A cleared choice is stored
        // as "-1".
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
        // Restoring sets the index, and a change of index saves; the stored value must come
        // through that round trip unaltered.
        QCOMPARE(GetUserSetting(QStringLiteral("Combo2")), QStringLiteral("3"));
    }

    // ---- List Builder: the window and its inputs -------------------------------------

    void listBuilderWindow()
    {
        Rig rig;
        // Form_Load() is not called, so the texts are those of a window whose run has not begun.
        // No run means no self-unloading either, so the test deletes the window.
        QPointer<Form3> w = newListBuilder(rig);
        QCOMPARE(w->windowTitle(), QStringLiteral("List Builder - Finding matching websites..."));
        QCOMPARE(w->Text1->text(), QStringLiteral("Status..."));
        QCOMPARE(w->Text1->toolTip(),
                 QStringLiteral("This shows the number of unique .com, .org and .net domain names found."));
        QCOMPARE(w->WebBrowser1->toolTip(), QStringLiteral("Searching for unique .com, .net and .org domain names."));
        delete w.data();
    }

    // The main window's hidden search controls as a run reads them.
    void inputsFromMainWindow_data()
    {
        // The count choice maps indexes 0 to 5 to 100, 200, 500, 1000, 5000 and 10000 domains, and
        // -1 to 100. Without an engine choice Google is used. Google's first page is numbered 0
        // and Yahoo's 1.
        QTest::addColumn<int>("engineChoice"); // -1: none, -2: typed text
        QTest::addColumn<int>("countChoice");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("firstAddress");
        QTest::newRow("defaults") << -1 << -1 << "Google" << 100 << GooglePage(0, "red+shoes");
        QTest::newRow("Google 200") << 0 << 1 << "Google" << 200 << GooglePage(0, "red+shoes");
        QTest::newRow("Yahoo 500") << 1 << 2 << "Yahoo" << 500 << YahooPage(1, "red+shoes");
        // Lower-case text that is not exactly the list entry falls back to Google, so the engine
        // comparison is sensitive to case.
        QTest::newRow("typed yahoo") << -2 << 5 << "Google" << 10000 << GooglePage(0, "red+shoes");
        QTest::newRow("1000") << 1 << 3 << "Yahoo" << 1000 << YahooPage(1, "red+shoes");
        QTest::newRow("5000") << 0 << 4 << "Google" << 5000 << GooglePage(0, "red+shoes");
        QTest::newRow("100") << 0 << 0 << "Google" << 100 << GooglePage(0, "red+shoes");
    }
    void inputsFromMainWindow()
    {
        QFETCH(int, engineChoice);
        QFETCH(int, countChoice);
        QFETCH(QString, engine);
        QFETCH(int, target);
        QFETCH(QString, firstAddress);
        // One old site is put in so that the empty table at the end shows that Start() cleared it.
        MakeDatabase({}, {"old.com"});
        Form1 f;
        f.txtSearch->setText(QStringLiteral("red shoes"));
        if (engineChoice == -2)
            f.Combo1->setEditText(QStringLiteral("yahoo search"));
        else
            f.Combo1->setCurrentIndex(engineChoice);
        f.Combo2->setCurrentIndex(countChoice);
        // The run is used without a window, so the inputs and the first address can be checked
        // without loading a page.
        ListBuilderRun run(f.list2, f.stats);
        run.Start({f.txtSearch->text(), f.Combo1->currentText(), f.Combo2->currentIndex()});
        QCOMPARE(run.strEngine, engine);
        QCOMPARE(run.lDomainTarget, target);
        QCOMPARE(run.ResultPageAddress(run.lResultStart), firstAddress);
        QVERIFY(Websites().isEmpty()); // the start empties the table
    }

    // ---- List Builder: whole runs through the browser ------------------------------

    void runThroughTheBrowserStartsScan()
    {
        // The engine receives the terms encoded: "&" would otherwise start another field.
        const QString terms = QStringLiteral("cats+%26+dogs");
        // One page that brings the 100 domains wanted: 99 new hosts, a repeat, an engine
        // link and a frame with links of its own.
        const QString frame = QStringLiteral("http://www.framehost.com/frame.html");
        QStringList hosts = Hosts("one", 99);
        hosts << QStringLiteral("www.one1.com") << QStringLiteral("www.google.com");
        // The page at 21 is served as well, although it should not be fetched. A run that failed
        // to stop at 100 would ask for it and show up in the request list.
        serve(QStringLiteral("search.yahoo.com"),
              {{YahooPage(1, terms), ResultPage(hosts, QStringLiteral("<iframe src=\"%1\"></iframe>\n").arg(frame))},
               {YahooPage(21, terms), ResultPage({})}});
        fixture.setPage(QStringLiteral("www.framehost.com"), frame, ResultPage({"www.inner1.com", "www.inner2.org"}),
                        "HTTP/1.1 200 OK", {"Content-Type: text/html"});
        MakeDatabase({}, {"stale.com"});
        Rig rig;
        rig.List2.add(QStringLiteral("stale.example/queued.html"));
        QStringList texts;
        QPointer<Form3> w =
            runListBuilder(rig, {QStringLiteral("cats & dogs"), QStringLiteral("Yahoo Search"), 0}, &texts);
        QVERIFY(w.isNull()); // unloaded after starting the scan
        QCOMPARE(requestedAddresses(), QStringList{YahooPage(1, terms)});
        // Without this check, missing inner hosts could simply mean that the frame never loaded.
        QVERIFY(fixture.requestLines().contains(QStringLiteral("GET %1 HTTP/1.1").arg(frame))); // the frame did load
        // The frame's address is part of the result page; its own links are not results.
        QStringList expected;
        // The table is compared in order, so domains must be stored in the order in which the page
        // lists them.
        for (int i = 1; i <= 99; ++i)
            expected << QStringLiteral("one%1.com").arg(i);
        expected << QStringLiteral("framehost.com");
        QCOMPARE(Websites(), expected);
        QCOMPARE(rig.stats.lStatPagesFound, 100);
        QVERIFY(texts.contains(QStringLiteral("Extracted 0 unique results.")));
        QVERIFY(texts.contains(QStringLiteral("Extracted 100 unique results.")));
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted 100 results."));
        // The begin-site step ran: it disabled Resume and closed the empty site's row.
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdResume, true), false);
        QCOMPARE(rig.List3.count(), 1);
        QVERIFY(!QFile::exists(ListBuilderRun::ScratchFile()));
        rig.engine.Halt();
    }

    void failedResultPageEndsTheRun()
    {
        const QString terms = QStringLiteral("broken");
        // One domain is far below the default target of 100, so the run has to go on to the next
        // page, the one that fails.
        serve(QStringLiteral("www.google.com"), {{GooglePage(0, terms), ResultPage({"www.first.com"})}});
        // The second page's connection closes without an answer: the engine shows its
        // error page instead.
        fixture.setRaw(QStringLiteral("www.google.com"), GooglePage(100, terms), QByteArray());
        MakeDatabase({});
        Rig rig;
        QStringList texts;
        QPointer<Form3> w = runListBuilder(rig, {terms, QString(), -1}, &texts);
        QVERIFY(!w || w->run.bListDone);
        // The error page is the document shown for that address, so it is taken like a
        // result page (what it links to is the engine's business), and the run ends
        // instead of waiting for a page that never comes.
        QVERIFY2(texts.last().startsWith(QStringLiteral("Finished! Extracted ")), qPrintable(texts.last()));
        // Just the first entry is compared, since the engine's error page may contribute domains
        // of its own.
        QCOMPARE(Websites().value(0), QStringLiteral("first.com"));
        // Limited to the first two requests, because what follows the error page depends on what
        // was taken from it.
        QCOMPARE(requestedAddresses().mid(0, 2), (QStringList{GooglePage(0, terms), GooglePage(100, terms)}));
        // The window may already be gone; deleting a null pointer does nothing.
        delete w.data();
    }

    void onlyTheShownDocumentStartsAnExtraction()
    {
        const QString page = QStringLiteral("http://www.results.com/list?page=1");
        serve(QStringLiteral("www.results.com"), {{page, ResultPage({"www.shown1.com", "www.shown2.com"})}});
        // The page the run moves to after the first extraction. Its terms are empty because this
        // run is never given any through Start().
        fixture.setPage(QStringLiteral("www.google.com"), GooglePage(100, QString()), ResultPage({}), "HTTP/1.1 200 OK",
                        {"Content-Type: text/html"});
        MakeDatabase({});
        Rig rig;
        QPointer<Form3> w = newListBuilder(rig); // a finished run unloads it
        w->run.strEngine = QStringLiteral("Google");
        w->run.bListDone = true; // the page comes up without a run
        // Created before Navigate(), so that the signal cannot slip by unrecorded.
        QSignalSpy loaded(w->WebBrowser1, &WebBrowser::DocumentComplete);
        QVERIFY(w->WebBrowser1->Navigate(page));
        QVERIFY(loaded.wait(kPatienceMs));
        QCOMPARE(w->WebBrowser1->LocationURL(), page);
        // The page has loaded without being extracted; from here the run counts as active and the
        // handler is called by hand, once with a foreign address and once with the right one.
        w->run.bListDone = false;
        QStringList texts;
        connect(w->Text1, &QLineEdit::textChanged, w, [&texts](const QString& t) { texts << t; });

        // A document other than the one shown: a frame, or a page navigated away from.
        w->WebBrowser1_DocumentComplete(QStringLiteral("http://www.framehost.com/frame.html"));
        QCOMPARE(texts, QStringList());
        QCOMPARE(Websites(), QStringList());
        // Still at the first result, so the foreign document neither added domains nor advanced
        // the run.
        QCOMPARE(w->run.lResultStart, 1);

        w->WebBrowser1_DocumentComplete(w->WebBrowser1->LocationURL());
        QCOMPARE(Websites(), (QStringList{"shown1.com", "shown2.com"}));
        QVERIFY(w);
        // The run counts results from 1 and Google's addresses from 0, so 101 here corresponds to
        // GooglePage(100), the page registered above.
        QCOMPARE(w->run.lResultStart, 101); // moved on to the next result page
        QVERIFY(QTest::qWaitFor([&w] { return !w || w->run.bListDone; }, kPatienceMs));
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted 2 results."));
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), kPatienceMs); // too few results and no sites to go on with: unloaded
    }

    // ---- List Builder: the end of a run ------------------------------------------------

    void runEnds_data()
    {
        // The rows bracket the limit: 20 domains are too few to begin a site, 21 are enough. Below
        // the limit the number of sites in the rig decides: with two the window stays loaded for
        // the next search, with one or none it unloads and more search terms are asked for.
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
    void runEnds()
    {
        QFETCH(int, domains);
        QFETCH(int, sites);
        QFETCH(QString, panel3);
        QFETCH(bool, staysLoaded);
        QFETCH(bool, beginsSite);
        MakeDatabase({});
        Rig rig;
        for (int i = 1; i <= sites; ++i)
            rig.addSite(QStringLiteral("site%1.example").arg(i));
        QPointer<Form3> w = newListBuilder(rig);
        // An empty engine name and index -1 give the defaults, so the target is 100 and none of
        // the rows reaches it; the runs end because a page brings nothing new.
        w->run.Start({QStringLiteral("few"), QString(), -1});
        // A first page with the domains, taken before the window shows the count; then
        // a page that brings none ends the run.
        if (domains)
            QVERIFY(w->run.ExtractPage(QString::fromUtf8(ResultPage(Hosts("s", domains))), [] { return true; }));
        QStringList texts;
        connect(w->Text1, &QLineEdit::textChanged, w, [&texts](const QString& t) { texts << t; });
        w->ExtractDomains(QString::fromUtf8(ResultPage({})));
        // Delivers a pending unload now, so the null check below sees its result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(texts.first(), QStringLiteral("Extracted %1 unique results.").arg(domains));
        QCOMPARE(texts.last(), QStringLiteral("Finished! Extracted %1 results.").arg(domains));
        QCOMPARE(!w.isNull(), staysLoaded);
        if (w)
            QVERIFY(w->isHidden());
        // Resume is disabled by the begin-site step. Where no site begins, the button's state is
        // never reported and the default of true stands.
        QCOMPARE(rig.host.buttons.value(ScanButton::cmdResume, true), !beginsSite);
        if (!beginsSite) {
            QCOMPARE(rig.host.panels[0], QStringLiteral("Stopped"));
            QCOMPARE(rig.host.panels[1], QStringLiteral("Not enough results"));
            QCOMPARE(rig.host.panels[2], panel3);
            QCOMPARE(rig.List3.count(), 0);
        }
        // A finished run ignores later pages.
        if (w) {
            // Counts before and after the call, since the table may already hold rows when a stale
            // page arrives.
            const int before = Websites().size();
            w->WebBrowser1_DocumentComplete(QString());
            QCOMPARE(Websites().size(), before);
        }
        rig.engine.Halt();
        // Deletes the window that the two-site row leaves behind, while the rig its callbacks
        // refer to still exists; in the other rows the pointer is already null.
        delete w.data();
    }
};

// Creates the application object the widgets need and runs the slots in order of declaration. The
// moc output is included after it because the Q_OBJECT classes are declared in a .cpp file rather
// than a header.
QTEST_MAIN(TestMaildbWindows)
#include "test_maildb_windows.moc"
