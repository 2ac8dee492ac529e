// The automation window driven offscreen: its remembered settings, tabs and
// select-all, Get Links against a loopback server in its own thread, adding
// candidates to the site list, posting the result list, the import through the
// file dialog, and closing the window while a fetch runs.

#include <QtTest>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "app/test_hooks.h"
#include "windows/form4.h"
#include "automation/result_posting.h"
#include "automation/site_import.h"
#include "projects/project_file.h"
#include "fixtures/http_server.h"
#include "controls/file_dialog.h"
#include "controls/list_view.h"
#include "controls/msg_box.h"
#include "base/settings_store.h"
#include "support/lists.h"
#include "support/freeze_watch.h"
#include "support/loopback.h"
#include "support/every_point.h"
#include "support/settings_stores.h"
#include "support/window_hooks.h"
#include "support/files.h"
#include "support/frame_checks.h"
#include "support/patience.h"

namespace {

// Host name that most pages are served under, and the user's own site when a project is taken. The
// relative link in kLinksPage leads back to it, which is why that link is not expected among the
// candidates.
const QString kUser = QStringLiteral("mysite.example");

// A links page with two partner links and one link into the user's own site.
const QByteArray kLinksPage = "<html><body><a href=\"http://alpha.com/links.htm\">A</a>\r\n"
                              "<a href='/about.htm'>About</a> <a href=www.beta.org/x.html>B</a>\r\n"
                              "</body></html>";

// The same page sent slowly: padded and in small pieces, so the fetch runs a while
// and lets events in between.
HttpFixture::Behaviour Slow()
{
    // Served with a body of 3000 bytes or more, this makes at least 30 pieces with 20 ms between
    // them, so an answer takes about 600 ms. A nested click or a close has that long to get in.
    HttpFixture::Behaviour slow;
    slow.chunkSize = 100;
    slow.trickleMs = 20;
    return slow;
}

// The 3000 filler bytes sit inside an HTML comment, so they lengthen the answer without adding a
// link: a padded kLinksPage still gives the same two candidates.
QByteArray Padded(const QByteArray& body) { return body + "<!--" + QByteArray(3000, '.') + "-->"; }

// Longest pause of the event loop that is still no freeze, also under a sanitizer.
constexpr qint64 kStallBoundMs = 1000;

// Runs `act` once, at the first turn of the event loop after the server has logged
// `count` requests: the window is then waiting for the answer to the last of them,
// which a Slow() page takes far longer than a turn to give.
class AtRequest : public QTimer {
public:
    // Has to be created before the click it is meant to interrupt, because the click returns only
    // when its fetch is over. The server is held by reference and must outlive the timer. Requests
    // are counted since the last server.clear(), so `count` is relative to the running case.
    AtRequest(const HttpFixture& server, int count, std::function<void()> act)
    {
        // An interval of 0 fires once per turn of the event loop, so the condition is polled from
        // inside the loop that the window runs while it waits.
        setInterval(0);
        connect(this, &QTimer::timeout, this, [this, &server, count, act = std::move(act)] {
            if (server.requestCount() < count)
                return;
            // Stopped before `act`, not after: `act` may click a button or close the window and so
            // turn the event loop itself, and a timer still running would then call it a second
            // time.
            stop();
            act();
        });
        start();
    }
};

} // namespace

// One object serves all cases. The two lists belong to the test and are handed to each window, so
// a case sets up rows before Open(), lets the window work on them and reads the outcome straight
// from them. init() empties the lists, the recorded messages and the server's log before each
// case; cleanup() deletes a window that is still there. Button handlers are called directly and
// return when their work is done, so the checks can follow on the next line.
class TestForm4 : public QObject {
    Q_OBJECT
    HttpFixture server;
    // Text and title of each message box, in order and index by index, as recorded by the handler
    // set in initTestCase().
    QStringList messages;
    QStringList titles;
    TempSettingsStores settingsStores;
    std::unique_ptr<QTemporaryDir> programFolder;
    ListItems List1, List3;
    // Counts the calls of the callback given to the window in Open(). The cases expect one call
    // for an add or import that brought sites in, and none when nothing was selected, the dialog
    // was cancelled or the file could not be opened.
    int cleared = 0;
    // A guarded pointer, since a closed window deletes itself: it turns null at that moment, which
    // CloseAndWait() and the closing cases wait for.
    QPointer<Form4> form;

    Form4* Open()
    {
        // Replaces the pointer without deleting what it held. A case that opens twice has to close
        // the first window before, or cleanup() would reach only the second one.
        form = new Form4(List1, List3, [this] { ++cleared; });
        form->show();
        return form;
    }
    // Closes the window and waits until it is gone.
    bool CloseAndWait()
    {
        // A window that is already gone counts as closed. Otherwise the deletion comes only after
        // close() has returned, so the event loop has to turn until the guarded pointer is null;
        // false means it did not happen within kPatienceMs.
        if (!form)
            return true;
        form->close();
        return QTest::qWaitFor([this] { return form.isNull(); }, kPatienceMs);
    }
    QStringList Candidates() const
    {
        // Rows of these lists are numbered from 1 to count(), both included.
        QStringList rows;
        for (int row = 1; row <= form->LinkCandidates.count(); ++row)
            rows << form->LinkCandidates.text(row);
        return rows;
    }
    QStringList Websites() const
    {
        // Joins each site with the value of its first sub-item, so a whole list compares in one
        // line: site b.example with 3 reads "b.example|3".
        QStringList rows;
        for (int row = 1; row <= List1.count(); ++row)
            rows << List1.text(row) + QLatin1Char('|') + List1.subItem(row, 1);
        return rows;
    }
    // The member hides the free function of the same name, hence the leading `::`; without it the
    // call would look for a member with four arguments.
    void AddResult(const QString& site, const QString& status, const QString& url)
    {
        ::AddResult(List3, site, status, url);
    }
    static QString Plain(const QString& crlfText)
    {
        return QString(crlfText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

private slots:
    void initTestCase()
    {
        // The server needs a thread of its own because the button handlers keep the test's thread
        // busy until the fetch is over.
        QVERIFY(server.startInThread());
        // Answers every box at once with OK. A real modal box would wait for a user and hang the
        // run.
        SetMsgBoxHandlerForTests([this](const QString& text, int, const QString& title) {
            messages << text;
            titles << title;
            return int(MsgResultOk);
        });
        for (const char* caption : {"Website", "#", "HTML Link", "HTML Name", "Description"})
            List1.addColumn(QLatin1String(caption));
        for (const char* caption : {"Site", "Status", "No.", "URL"})
            List3.addColumn(QLatin1String(caption));
    }
    void cleanupTestCase()
    {
        // Hooks and overrides reach beyond this object, so they are taken back here, before the
        // server thread is stopped.
        ClearWindowHooks();
        SetEndpointOverrideForTests(QString(), 0);
        SetSettingsFoldersForTests(QString(), QString());
        SetAppPathForTests(QString());
        server.stop();
    }
    void init()
    {
        // Repeated for each case and not done once, because getLinksUnreachable() and
        // postingFailureLogged() point the endpoint override at a closed port.
        ScanThrough(server);
        // Starts the request log from zero. The checks on requestCount() and the counts given to
        // AtRequest rely on this.
        server.clear();
        messages.clear();
        titles.clear();
        cleared = 0;
        List1.clear();
        List3.clear();
        // A fresh store per case, so that remembered settings pass between two openings within a
        // case but not from one case to the next.
        settingsStores.renew();
        // The new folder is made before the old one is deleted with its files. The application
        // path has to follow it, as the import dialog starts in a folder below that path.
        programFolder.reset(new QTemporaryDir);
        SetAppPathForTests(programFolder->path());
        // Drops the handler of the case before. Those lambdas hold references to local variables
        // of a test method that has returned, so a call through one of them would read dead
        // memory.
        SetFileDialogHandlerForTests({});
    }
    void cleanup()
    {
        // Runs after a failed check as well. If the window has already deleted itself the pointer
        // is null, and deleting null does nothing.
        delete form;
    }

    // ---- The window and its settings ----------------------------------------------

    void firstOpening()
    {
        // The store is empty at this point, so what the window shows are its own defaults.
        Open();
        QCOMPARE(form->windowTitle(), QStringLiteral("Advanced Link Automation"));
        QVERIFY(form->Option1[0]->isChecked());
        QVERIFY(!form->Option1[1]->isChecked());
        QCOMPARE(form->Option1[0]->text(),
                 QStringLiteral("Simple - Scan my link page at the following URL and add my links to be scanned:"));
        for (QLineEdit* box : {form->Text1, form->Text2, form->Text3})
            QCOMPARE(box->text(), QStringLiteral("http://"));
        // No entry is chosen, yet the box shows text: it is editable, and the prompt stands in its
        // edit line without being one of the four entries.
        QCOMPARE(form->Combo1->currentIndex(), -1);
        QCOMPARE(form->Combo1->currentText(), QStringLiteral("Select or Type a Delimiter"));
        QCOMPARE(form->Combo1->count(), 4);
        QCOMPARE(form->Combo1->itemText(2), QStringLiteral("Comma"));
        QCOMPARE(form->LinkCandidates.count(), 0);
        QCOMPARE(form->LinkCandidates.columnCaption(1), QStringLiteral("Link URL"));
        QCOMPARE(form->LinkCandidates.columnWidth(1), 8475 - 300);
        QVERIFY(form->Text4->toPlainText().isEmpty());
        QCOMPARE(form->TabStrip1->currentIndex(), 0);
        // isVisible() is true only when all parents are shown too, so these checks depend on the
        // show() in Open().
        QVERIFY(form->Frame1->isVisible() && form->Frame3->isVisible());
        QVERIFY(!form->Frame2->isVisible());

        // The load wrote the values it set; the delimiter had nothing to set.
        QCOMPARE(GetUserSetting(QStringLiteral("getUrlOption")), QStringLiteral("0"));
        QCOMPARE(GetUserSetting(QStringLiteral("getURL3")), QStringLiteral("http://"));
        // The second argument comes back when nothing is stored. Getting "none" shows that the key
        // was not written at all, which a plain read could not tell from an empty value.
        QCOMPARE(GetUserSetting(QStringLiteral("getURLCombo"), QStringLiteral("none")), QStringLiteral("none"));
    }

    // What a user sees on each tab: no control over another, no caption cut, no
    // frame line through a control, frame captions on their lines, one font.
    void whatEachTabShows()
    {
        Open();
        // Geometry and visibility are measured below, so the window has to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Faults of both tabs are gathered and reported together, so that one failing run names
        // them all and not just the first.
        QStringList faults;
        for (int tab : {0, 1}) {
            form->TabStrip1->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            for (QWidget* container : {static_cast<QWidget*>(form), static_cast<QWidget*>(form->Frame1),
                                       static_cast<QWidget*>(form->Frame2), static_cast<QWidget*>(form->Frame3)})
                if (container->isVisible())
                    for (const QString& fault : ContainerFaults(container))
                        faults << QStringLiteral("tab %1: %2").arg(tab).arg(fault);
            for (const QString& odd : FontsOtherThanWindows(form))
                faults << QStringLiteral("tab %1: font of %2").arg(tab).arg(odd);
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
        // The two URL boxes end where the list ends.
        QCOMPARE(form->Text1->geometry().right(), form->ListView1->geometry().right());
        QCOMPARE(form->Text2->geometry().right(), form->ListView1->geometry().right());
    }

    // Settings are stored at the change itself, not at closing: the values are read back while the
    // window is still open. The store stays the same over the three openings of this case, so each
    // window loads what the one before left.
    void settingsFollowEveryChange()
    {
        Open();
        form->Option1[1]->click();
        form->Combo1->setCurrentIndex(2);
        QTest::keyClicks(form->Text1, QStringLiteral("mysite.example/links.htm"));
        form->Text3->setText(QStringLiteral("script.example/p.asp?d=$domain"));
        QCOMPARE(GetUserSetting(QStringLiteral("getUrlOption")), QStringLiteral("1"));
        QCOMPARE(GetUserSetting(QStringLiteral("getURLCombo")), QStringLiteral("2"));
        QCOMPARE(GetUserSetting(QStringLiteral("getURL1")), QStringLiteral("http://mysite.example/links.htm"));
        QVERIFY(CloseAndWait());

        Open();
        QVERIFY(form->Option1[1]->isChecked());
        QCOMPARE(form->Combo1->currentIndex(), 2);
        QCOMPARE(form->Combo1->currentText(), QStringLiteral("Comma"));
        QCOMPARE(form->Text1->text(), QStringLiteral("http://mysite.example/links.htm"));
        QCOMPARE(form->Text3->text(), QStringLiteral("script.example/p.asp?d=$domain"));

        // A typed delimiter is no list entry: only "-1" is kept.
        form->Combo1->lineEdit()->selectAll();
        // With everything selected, the first key replaces the old text. The typed ";" matches no
        // entry, so the index falls from 2 to -1.
        QTest::keyClicks(form->Combo1->lineEdit(), QStringLiteral(";"));
        QCOMPARE(form->Combo1->currentIndex(), -1);
        QCOMPARE(form->Combo1->currentText(), QStringLiteral(";"));
        QCOMPARE(GetUserSetting(QStringLiteral("getURLCombo")), QStringLiteral("-1"));
        QVERIFY(CloseAndWait());

        // Since just "-1" was stored, the typed ";" is lost with the window and the prompt is
        // back.
        Open();
        QCOMPARE(form->Combo1->currentIndex(), -1);
        QCOMPARE(form->Combo1->currentText(), QStringLiteral("Select or Type a Delimiter"));
    }

    // A number beyond the two options and a text that is no number must both fall back to the
    // state of a first opening, without an index out of range.
    void strayStoredValues()
    {
        SaveUserSetting(QStringLiteral("getUrlOption"), QStringLiteral("7"));
        SaveUserSetting(QStringLiteral("getURLCombo"), QStringLiteral("abc"));
        Open();
        QVERIFY(form->Option1[0]->isChecked());
        QCOMPARE(form->Combo1->currentIndex(), -1);
        QCOMPARE(form->Combo1->currentText(), QStringLiteral("Select or Type a Delimiter"));
    }

    void tabsSwitchFrames()
    {
        Open();
        form->TabStrip1->setCurrentIndex(1);
        QVERIFY(form->Frame2->isVisible());
        QVERIFY(!form->Frame1->isVisible() && !form->Frame3->isVisible());
        // Called directly, because setting a tab bar to the index it already has emits no signal
        // and so would not reach the handler.
        form->TabStrip1_Click(); // the same tab again
        QVERIFY(form->Frame2->isVisible() && !form->Frame1->isVisible());
        form->TabStrip1->setCurrentIndex(0);
        QVERIFY(form->Frame1->isVisible() && form->Frame3->isVisible());
        QVERIFY(!form->Frame2->isVisible());
    }

    void rightClickSelectsAll()
    {
        Open();
        QWidget* rows = form->ListView1->viewport();
        // Done before any row exists, to show that select-all copes with an empty list.
        QTest::mouseClick(rows, Qt::RightButton, {}, QPoint(20, 20)); // empty list: nothing happens
        for (const char* text : {"alpha.com", "beta.org", "gamma.net"})
            form->LinkCandidates.add(QLatin1String(text));
        // Another button must leave the selection alone. Row 2 stands for the rest here.
        form->ListView1_MouseUp(ListView::LeftButton, 0, 0, 0);
        QVERIFY(!form->LinkCandidates.selected(2));
        // Clicked near the lower edge and not on the first row, so the selection of all three
        // cannot come from an ordinary click on a row.
        QTest::mouseClick(rows, Qt::RightButton, {}, QPoint(20, rows->height() - 5));
        for (int row = 1; row <= 3; ++row)
            QVERIFY(form->LinkCandidates.selected(row));
    }

    // ---- Get Links ----------------------------------------------------------------

    void getLinksSimple()
    {
        server.setPage(QStringLiteral("www.mysite.example"), QStringLiteral("/links.htm"), kLinksPage);
        Open();
        // A row from before, to show that a new fetch replaces the candidates: it is gone from the
        // list compared below.
        form->LinkCandidates.add(QStringLiteral("left over"));
        form->Text1->setText(QStringLiteral("www.mysite.example/links.htm"));
        form->Command1_Click();
        QCOMPARE(Candidates(), (QStringList{"alpha.com/links.htm", "www.beta.org/x.html"}));
        QCOMPARE(form->StatusText(), QStringLiteral("Finished Downloading - 2 links found."));
        QCOMPARE(form->Text1->text(), QStringLiteral("www.mysite.example/links.htm")); // left as typed
        QCOMPARE(server.requestLines(), QStringList{QStringLiteral("GET /links.htm HTTP/1.1")});
        // All hosts are served from one loopback address, so the Host header has to carry the name
        // from the box; the fixture's pages are set per host.
        QVERIFY(server.requests().first().contains("\r\nHost: www.mysite.example\r\n"));
        QCOMPARE(List1.count(), 0); // nothing reaches the site list by itself
    }

    // Partner pages name whatever they like: sites that read like the markers of a
    // project file come through Add Selected, Save and Open unchanged.
    void markerLikeCandidatesSurviveTheProject()
    {
        server.setPage(QStringLiteral("www.mysite.example"), QStringLiteral("/links.htm"),
                       "<a href=\"http://RESULT:x\">r</a>\r\n<a href=\"http://HTML01:y/\">h</a>\r\n"
                       "<a href=\"http://HTML03:2|z/\">z</a>\r\n");
        Open();
        form->Text1->setText(QStringLiteral("www.mysite.example/links.htm"));
        form->Command1_Click();
        // Kept as they were listed, because the sites read back from the project file are compared
        // with exactly these texts further down.
        const QStringList candidates = Candidates();
        QCOMPARE(candidates.size(), 3);
        // Just the beginning is checked, since these addresses are malformed and what follows the
        // port is not the point. The marker-like start must still be there for the rest of the
        // case to mean anything.
        QVERIFY(candidates[0].startsWith(QStringLiteral("RESULT:x")));
        QVERIFY(candidates[1].startsWith(QStringLiteral("HTML01:y")));
        QTest::mouseClick(form->ListView1->viewport(), Qt::RightButton, {}, QPoint(10, 10)); // select all
        form->cmdAdd_Click();
        QCOMPARE(List1.count(), 3);

        ProjectData data = TakeProject(kUser, List1, QStringLiteral("pre"), QStringLiteral("links"),
                                       QStringLiteral("post"), List3);
        const QString path = programFolder->filePath(QStringLiteral("network.prj"));
        QVERIFY(SaveProjectFile(path, data));
        const ProjectReadResult read = ReadProjectFile(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        // Comparing the whole structure catches a site that was taken for a marker even if the
        // damage shows up in another field.
        QCOMPARE(read.data, data);
        // Separate lists, so that nothing can be left over from List1 and List3. They need the
        // same number of columns before they are filled; the captions do not matter.
        ListItems opened1, opened3;
        for (int c = 0; c < List1.columnCount(); ++c)
            opened1.addColumn(QStringLiteral("c%1").arg(c));
        for (int c = 0; c < List3.columnCount(); ++c)
            opened3.addColumn(QStringLiteral("c%1").arg(c));
        FillProjectLists(read.data, opened1, opened3);
        QCOMPARE(opened1.count(), 3);
        for (int row = 1; row <= 3; ++row) {
            QCOMPARE(opened1.text(row), candidates[row - 1]);
            QCOMPARE(opened1.subItem(row, 1), QStringLiteral("1"));
        }
        // The page text before the links is a field of its own in the project. A site starting
        // with "HTML01:" must not have ended it or spilled into it.
        QCOMPARE(read.data.html1, std::optional<QString>(QStringLiteral("pre")));
    }

    void getLinksAdvancedAndAdd_data()
    {
        // Index of the delimiter in the combo box, or -1 when the row's `typed` text is to be
        // entered by hand.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("rows");

        // The blank behind the comma comes out as an empty candidate between the two sites, so
        // this answer gives three rows and the status counts 3.
        QTest::newRow("comma") << 2 << QString() << QByteArray("alpha.com, beta.org")
                               << QStringList{"alpha.com", "", "beta.org"};
        QTest::newRow("vertical bar, tags") << 0 << QString() << QByteArray("<p>alpha.com|beta.org</p>")
                                            << QStringList{"alpha.com", "beta.org"};
        // The delimiter is matched without regard to case: a typed "x" splits "alpha.orgXbeta.org"
        // into two sites.
        QTest::newRow("typed x") << -1 << QStringLiteral("x") << QByteArray("alpha.orgXbeta.org")
                                 << QStringList{"alpha.org", "beta.org"};
    }
    void getLinksAdvancedAndAdd()
    {
        QFETCH(int, choice);
        QFETCH(QString, typed);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, rows);

        server.setPage(kUser, QStringLiteral("/domains.php"), output);
        Open();
        form->Option1[1]->click();
        form->Text2->setText(QStringLiteral("http://mysite.example/domains.php"));
        if (choice >= 0) {
            form->Combo1->setCurrentIndex(choice);
        } else {
            // The prompt is ordinary text in the edit line. Without selecting it first, the typed
            // delimiter would be added to it instead of replacing it.
            form->Combo1->lineEdit()->selectAll();
            QTest::keyClicks(form->Combo1->lineEdit(), typed);
        }
        form->Command1_Click();
        QCOMPARE(Candidates(), rows);
        QCOMPARE(form->StatusText(), QStringLiteral("Finished Downloading - %1 links found.").arg(rows.size()));

        // Nothing selected: nothing added.
        form->cmdAdd_Click();
        QCOMPARE(List1.count(), 0);
        QCOMPARE(cleared, 0);

        QTest::mouseClick(form->ListView1->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        form->cmdAdd_Click();
        QStringList expected;
        // Empty candidates are passed over when adding, and each added site gets "1" beside it.
        // The three comma rows thus become "alpha.com|1" and "beta.org|1".
        for (const QString& row : rows) {
            if (!row.isEmpty())
                expected << row + QStringLiteral("|1");
        }
        QCOMPARE(Websites(), expected);
        // One call for the whole add, not one for each site; the add with nothing selected made
        // none.
        QCOMPARE(cleared, 1);
        QCOMPARE(form->LinkCandidates.count(), rows.size()); // the candidates stay
    }

    // The missing delimiter is noticed after the old candidates are cleared but before anything is
    // sent: the list is empty, yet the server saw no request.
    void getLinksWithoutDelimiter()
    {
        Open();
        form->Option1[1]->click();
        form->Text2->setText(QStringLiteral("http://mysite.example/domains.php"));
        form->LinkCandidates.add(QStringLiteral("left over"));
        form->Command1_Click();
        QCOMPARE(messages, QStringList{QStringLiteral("You must select a delimiter first")});
        QCOMPARE(form->LinkCandidates.count(), 0);
        QCOMPARE(server.requestCount(), 0);
    }

    void getLinksUnreachable()
    {
        const quint16 closed = ClosedPort();
        QVERIFY(closed != 0);
        // Nothing listens on this port, so the connection fails. The window treats that as a page
        // without links: the usual status with 0, and no message box.
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), closed);
        Open();
        form->Text1->setText(QStringLiteral("http://mysite.example/links.htm"));
        form->Command1_Click();
        QCOMPARE(form->LinkCandidates.count(), 0);
        QCOMPARE(form->StatusText(), QStringLiteral("Finished Downloading - 0 links found."));
        QVERIFY(messages.isEmpty());
    }

    void secondGetLinksRefused()
    {
        server.setPage(kUser, QStringLiteral("/links.htm"), Padded(kLinksPage));
        server.setBehaviour(kUser, QStringLiteral("/links.htm"), Slow());
        Open();
        form->Text1->setText(QStringLiteral("http://mysite.example/links.htm"));
        bool running = false;
        bool nestedWhileRunning = false;
        // Fires inside the outer Command1_Click(), while that waits for the slow page. The
        // `running` flag proves this: had the nested click come before or after, it would have
        // been an ordinary fetch and the case would show nothing.
        const AtRequest nested(server, 1, [&] {
            nestedWhileRunning = running;
            form->Command1_Click();
        });
        running = true;
        form->Command1_Click();
        running = false;
        QVERIFY(nestedWhileRunning);
        // One request means the nested click was turned away before it reached the network. The
        // outer fetch must also end with its full result, as if the second click had not happened.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(Candidates(), (QStringList{"alpha.com/links.htm", "www.beta.org/x.html"}));
        QCOMPARE(form->StatusText(), QStringLiteral("Finished Downloading - 2 links found."));
    }

    void closeWhileFetching()
    {
        server.setPage(kUser, QStringLiteral("/links.htm"), Padded(kLinksPage));
        server.setBehaviour(kUser, QStringLiteral("/links.htm"), Slow());
        Open();
        form->Text1->setText(QStringLiteral("http://mysite.example/links.htm"));
        bool closedWhileRunning = false;
        const AtRequest closing(server, 1, [&] {
            closedWhileRunning = true;
            // Closing hides the window at once, but the object has to live on while its own
            // Command1_Click() is still on the stack. That is why it can still be asked for its
            // state here.
            form->close();
            // Inside a lambda, QVERIFY marks the case as failed but returns from the lambda only,
            // so the outer click still runs to its end.
            QVERIFY(form->isHidden());
            QVERIFY(form->Unloading());
        });
        form->Command1_Click();
        QVERIFY(closedWhileRunning);
        // The deletion is due once the click has returned and the event loop turns again, hence
        // the wait instead of a direct check.
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kPatienceMs);
        QCOMPARE(List1.count(), 0);

        // The next opening starts afresh.
        Open();
        QCOMPARE(form->LinkCandidates.count(), 0);
        QVERIFY(!form->Unloading());
    }

    // Harder than a close: here the object is destroyed while its method is still waiting. After
    // the wait the method must notice this and return without touching a member.
    void destroyedWhileFetching()
    {
        server.setPage(kUser, QStringLiteral("/links.htm"), Padded(kLinksPage));
        server.setBehaviour(kUser, QStringLiteral("/links.htm"), Slow());
        Open();
        form->Text1->setText(QStringLiteral("http://mysite.example/links.htm"));
        // The call goes through a plain pointer, as `form` turns null halfway through it. `window`
        // must not be used again after the click.
        Form4* window = form;
        const AtRequest destroying(server, 1, [&] { delete form; }); // as when its parent goes away
        window->Command1_Click();
        QVERIFY(form.isNull());
    }

    // A server that accepts and then keeps the window waiting (silent, or its header a
    // few bytes a second): the window keeps answering, its close ends the fetch at once,
    // and a slow answer that does come is read as any other.
    void slowServerKeepsTheWindowAnswering_data()
    {
        QTest::addColumn<int>("button");    // 0 Get Links, 1 Get Links from a domain list, 2 posting
        QTest::addColumn<int>("chunkSize"); // 0 silent, else the answer in pieces this big
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<bool>("closed");   // the window closed 300 ms into the fetch

        QTest::newRow("Get Links, silent, closed") << 0 << 0 << 0 << true;
        // Two bytes every 500 ms make the 4 bytes a second. Data keeps arriving, so a limit on
        // silence alone would not end this fetch; the close has to.
        QTest::newRow("Get Links, header at 4 bytes a second, closed") << 0 << 2 << 500 << true;
        // The page has 136 bytes, which makes 17 pieces of 8 and, at 60 ms each, about a second
        // for the body alone. A fetch that blocked the event loop would show up as a gap of that
        // size.
        QTest::newRow("Get Links, slow page") << 0 << 8 << 60 << false;
        QTest::newRow("domain list, silent, closed") << 1 << 0 << 0 << true;
        QTest::newRow("posting, silent, closed") << 2 << 0 << 0 << true;
        QTest::newRow("posting, header at 4 bytes a second, closed") << 2 << 2 << 500 << true;
        QTest::newRow("posting, slow answer") << 2 << 8 << 60 << false;
    }
    void slowServerKeepsTheWindowAnswering()
    {
        QFETCH(int, button);
        QFETCH(int, chunkSize);
        QFETCH(int, trickleMs);
        QFETCH(bool, closed);

        const QString path = button == 0   ? QStringLiteral("/links.htm")
                             : button == 1 ? QStringLiteral("/domains.php")
                                           : QStringLiteral("/p?d=a.example");
        server.setPage(kUser, path, button == 0 ? kLinksPage : QByteArray("alpha.com|beta.org"));
        HttpFixture::Behaviour how;
        // A chunk size of 0 in the table means that no answer comes at all.
        how.silent = chunkSize == 0;
        how.chunkSize = chunkSize;
        how.trickleMs = trickleMs;
        server.setBehaviour(kUser, path, how);
        // Posting needs a result to send. The other two buttons do not use it, so it is there in
        // every row of the table.
        AddResult("a.example", "Direct Link", "a.example/l.htm");

        Open();
        form->Text1->setText(QStringLiteral("http://mysite.example/links.htm"));
        form->Option1[button == 1 ? 1 : 0]->click();
        form->Text2->setText(QStringLiteral("http://mysite.example/domains.php"));
        // Index 0 is the vertical bar, as in the answer "alpha.com|beta.org". Without a delimiter
        // the domain list would stop at a message and send nothing.
        form->Combo1->setCurrentIndex(0);
        form->Text3->setText(QStringLiteral("http://mysite.example/p?d=$domain"));

        // Leaves out the time the machine kept this thread from running.
        ProgramClock clock;
        qint64 closedAt = -1;
        // Plays the user: it ticks every 10 ms, but only while the window lets the event loop turn
        // during its fetch.
        QTimer user;
        user.setInterval(10);
        qint64 requestAt = -1;
        connect(&user, &QTimer::timeout, this, [&] {
            if (requestAt < 0 && server.requestCount() > 0)
                requestAt = clock.elapsed();
            // The 300 ms run from the moment the request was seen, so the close falls into the
            // wait for the answer and not into the connecting. `closedAt` also makes sure that
            // close() is called once; later ticks leave the window alone.
            if (closed && requestAt >= 0 && closedAt < 0 && clock.elapsed() - requestAt >= 300) {
                closedAt = clock.elapsed();
                form->close();
            }
        });
        FreezeWatch watch;
        clock.start();
        user.start();
        if (button == 2)
            form->Command2_Click();
        else
            form->Command1_Click();
        const qint64 returnedAt = clock.elapsed();
        // Read right after the click, so that the waiting done by the checks below does not enter
        // into it.
        const qint64 gap = watch.longestGapMs();

        QVERIFY2(gap < kStallBoundMs, qPrintable(QStringLiteral("froze %1 ms").arg(gap)));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(List1.count(), 0);
        if (closed) {
            QVERIFY(closedAt >= 0);
            // A silent server gives no reason to end, so an early return can come only from the
            // close. The time is taken from the close and not from the start of the fetch.
            QVERIFY2(returnedAt - closedAt < kStallBoundMs,
                     qPrintable(QStringLiteral("went on %1 ms").arg(returnedAt - closedAt)));
            QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kPatienceMs);
        } else if (button == 0) {
            QCOMPARE(Candidates(), (QStringList{"alpha.com/links.htm", "www.beta.org/x.html"}));
            QCOMPARE(form->StatusText(), QStringLiteral("Finished Downloading - 2 links found."));
        } else {
            // Of the rows left open, this is the posting one. Its log shows the answer as it came:
            // the vertical bar splits nothing here.
            QCOMPARE(Plain(form->Text4->toPlainText()),
                     QStringLiteral("\nURL: http://mysite.example/p?d=a.example\n\nReturned: alpha.com|beta.org\n"));
        }
    }

    void openBringsTheSameWindow()
    {
        QPointer<Form4> slot;
        Form4* first = Form4::Open(slot, List1, List3, {}, nullptr);
        // Handed to the guarded pointer so that CloseAndWait() and cleanup() look after this
        // window as well.
        form = first;
        first->LinkCandidates.add(QStringLiteral("alpha.com"));
        // While the slot still points to a window, that one is returned with its contents, here
        // the one candidate. Closing empties the slot, and the next call builds a new window with
        // an empty list.
        QCOMPARE(Form4::Open(slot, List1, List3, {}, nullptr), first);
        QCOMPARE(first->LinkCandidates.count(), 1);
        QVERIFY(CloseAndWait());
        QVERIFY(slot.isNull());
        form = Form4::Open(slot, List1, List3, {}, nullptr);
        QCOMPARE(form->LinkCandidates.count(), 0);
    }

    // ---- Posting ------------------------------------------------------------------

    void posting()
    {
        // Five rows, four requests. Direct and redirect links are sent with ok=True, the domain
        // link and "None Found" with ok=False, and the "Missing " row is not sent at all.
        AddResult("a.example", "Direct Link", "a.example/links.htm");
        AddResult("b.example", "Missing ", "b.example");
        AddResult("c.example", "Redirect Link", "c.example/r.htm");
        AddResult("d.example", "Domain Link", "d.example/x.htm");
        AddResult("e.example", "None Found (1 of 2 expected)", "e.example");
        const QString host = QStringLiteral("script.example");
        server.setPage(host, QStringLiteral("/post.asp?site=a.example&page=a.example%2Flinks.htm&ok=True"), "OK");
        // An empty answer leaves just the "URL:" entry in the log, without a "Returned:" line.
        server.setPage(host, QStringLiteral("/post.asp?site=c.example&page=c.example%2Fr.htm&ok=True"), "");
        server.setPage(host, QStringLiteral("/post.asp?site=d.example&page=d.example%2Fx.htm&ok=False"), "OK 4");
        // An error status can still carry a body. The log is expected to show both, first
        // "Failed:" with the status and then "Returned:" with the text.
        server.setPage(host, QStringLiteral("/post.asp?site=e.example&page=e.example&ok=False"), "oops",
                       "HTTP/1.1 500 Internal Server Error");

        Open();
        // $domain is also the beginning of $domain2. Replaced carelessly, the second would come
        // out as "a.example2" instead of the encoded address "a.example%2Flinks.htm".
        form->Text3->setText(QStringLiteral("script.example/post.asp?site=$domain&page=$domain2&ok=$status"));
        form->Command2_Click();

        QCOMPARE(server.requestLines(),
                 (QStringList{"GET /post.asp?site=a.example&page=a.example%2Flinks.htm&ok=True HTTP/1.1",
                              "GET /post.asp?site=c.example&page=c.example%2Fr.htm&ok=True HTTP/1.1",
                              "GET /post.asp?site=d.example&page=d.example%2Fx.htm&ok=False HTTP/1.1",
                              "GET /post.asp?site=e.example&page=e.example&ok=False HTTP/1.1"}));
        const QString base = QStringLiteral("http://script.example/post.asp?site=");
        const QString log = QStringLiteral("\nURL: ") + base + "a.example&page=a.example%2Flinks.htm&ok=True\n"
                            "\nReturned: OK\n"
                            "\nURL: " + base + "c.example&page=c.example%2Fr.htm&ok=True\n"
                            "\nURL: " + base + "d.example&page=d.example%2Fx.htm&ok=False\n"
                            "\nReturned: OK 4\n"
                            "\nURL: " + base + "e.example&page=e.example&ok=False\n"
                            "\nFailed: HTTP status 500\n"
                            "\nReturned: oops\n";
        QCOMPARE(form->Text4->toPlainText(), log);
        // The number is the row in the result list, not a count of what was sent: e.example is the
        // fourth request but stands in row 5.
        QCOMPARE(form->StatusText(), QStringLiteral("Sending Site 5: e.example"));
        // The cursor stands at the end, behind the newest entry.
        QCOMPARE(form->Text4->textCursor().position(), form->Text4->toPlainText().size());

        // The log keeps growing over runs.
        form->Command2_Click();
        QCOMPARE(form->Text4->toPlainText(), log + log);
        // Four requests for each of the two runs; the first run does not mark its rows as done.
        QCOMPARE(server.requestCount(), 8);
    }

    void postingFailureLogged()
    {
        AddResult("a.example", "Direct Link", "a.example/links.htm");
        const quint16 closed = ClosedPort();
        QVERIFY(closed != 0);
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), closed);
        Open();
        form->Text3->setText(QStringLiteral("http://script.example/p?d=$domain"));
        form->Command2_Click();
        const QString log = form->Text4->toPlainText();
        // The text after "Failed: " depends on the system, so the check stops there. Without an
        // answer there is no "Returned:" line either.
        QVERIFY2(log.startsWith(QStringLiteral("\nURL: http://script.example/p?d=a.example\n\nFailed: ")),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Returned:")));
    }

    void postingWithoutResults()
    {
        Open();
        form->Text3->setText(QStringLiteral("http://script.example/p?d=$domain"));
        form->Command2_Click();
        // An empty result list is answered in the status line and not with a message box, and
        // nothing is sent or logged.
        QCOMPARE(form->StatusText(), QStringLiteral("You must perform a scan for reciprocal links first"));
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(form->Text4->toPlainText().isEmpty());
        QVERIFY(messages.isEmpty());
    }

    void postingSkipsRowsRemovedMeanwhile()
    {
        AddResult("a.example", "Direct Link", "a.example/l.htm");
        AddResult("b.example", "Direct Link", "b.example/l.htm");
        AddResult("c.example", "Domain Link", "c.example/l.htm");
        const QString host = QStringLiteral("script.example");
        const QString first = QStringLiteral("/p?d=a.example");
        server.setPage(host, first, QByteArray(3000, 'k'));
        server.setBehaviour(host, first, Slow());
        server.setPage(host, QStringLiteral("/p?d=c.example"), "done");

        Open();
        form->Text3->setText(QStringLiteral("http://script.example/p?d=$domain"));
        bool changedWhileRunning = false;
        // While a.example is being answered, row 2 is removed and a new row is added at the end.
        // The list then reads a.example, c.example, late.example.
        const AtRequest changing(server, 1, [&] {
            changedWhileRunning = server.requestCount() == 1;
            List3.remove(2);
            AddResult("late.example", "Direct Link", "late.example/l.htm"); // came after the start
        });
        form->Command2_Click();
        QVERIFY(changedWhileRunning);
        // The rows to post are settled at the start: the removed b.example is skipped and
        // late.example is left out. Going on by row number instead would have sent late.example
        // from row 3.
        QCOMPARE(server.requestLines(), (QStringList{"GET /p?d=a.example HTTP/1.1", "GET /p?d=c.example HTTP/1.1"}));
        QCOMPARE(form->StatusText(), QStringLiteral("Sending Site 2: c.example")); // its position now
    }

    void secondPostingRefused()
    {
        AddResult("a.example", "Direct Link", "a.example/l.htm");
        AddResult("b.example", "Direct Link", "b.example/l.htm");
        const QString host = QStringLiteral("script.example");
        server.setPage(host, QStringLiteral("/p?d=a.example"), QByteArray(3000, 'k'));
        server.setBehaviour(host, QStringLiteral("/p?d=a.example"), Slow());
        server.setPage(host, QStringLiteral("/p?d=b.example"), "ok");

        Open();
        form->Text3->setText(QStringLiteral("http://script.example/p?d=$domain"));
        bool running = false;
        bool nestedWhileRunning = false;
        // The nested click arrives while the first site is still being answered, as the flag
        // confirms. Accepted, it would start a second run over the same list and post sites twice.
        const AtRequest nested(server, 1, [&] {
            nestedWhileRunning = running;
            form->Command2_Click();
        });
        running = true;
        form->Command2_Click();
        running = false;
        QVERIFY(nestedWhileRunning);
        QCOMPARE(server.requestCount(), 2);
        // One log entry per site shows that the refused click wrote nothing into the log either.
        QCOMPARE(form->Text4->toPlainText().count(QStringLiteral("URL: ")), 2);
    }

    void closeWhilePosting()
    {
        AddResult("a.example", "Direct Link", "a.example/l.htm");
        AddResult("b.example", "Direct Link", "b.example/l.htm");
        const QString host = QStringLiteral("script.example");
        server.setPage(host, QStringLiteral("/p?d=a.example"), QByteArray(3000, 'k'));
        server.setBehaviour(host, QStringLiteral("/p?d=a.example"), Slow());

        Open();
        form->Text3->setText(QStringLiteral("http://script.example/p?d=$domain"));
        // The close comes during the first of two sites, so the run has to check for it between
        // sites and not only while it waits for an answer.
        const AtRequest closing(server, 1, [&] { form->close(); });
        form->Command2_Click();
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kPatienceMs);
        QCOMPARE(server.requestCount(), 1); // the rest is not posted
        QCOMPARE(List3.count(), 2);
    }

    void helpBoxes()
    {
        Open();
        form->Command3_Click();
        // The bare scheme counts as no address yet, so the box ends with the hint to enter one.
        // With an address, the same button shows it with the sample site filled in.
        form->Text3->setText(QStringLiteral("http://"));
        form->Command5_Click();
        form->Text3->setText(QStringLiteral("my.example/in.php?u=$domain2"));
        form->Command5_Click();
        QCOMPARE(titles, (QStringList{"URL Variables", "URL Example", "URL Example"}));
        QCOMPARE(messages[0], UrlVariablesText());
        QVERIFY(messages[1].endsWith(
            QStringLiteral("\r\nEnter a test URL and click this button again to see it's variables replaced.")));
        QVERIFY(messages[2].contains(QStringLiteral("\r\nmy.example/in.php?u=") + QLatin1String(kSampleSite) +
                                     QStringLiteral("%2Flinks.htm\r\n")));
    }

    // ---- Import -------------------------------------------------------------------

    void importThroughDialog()
    {
        const QString path = programFolder->filePath(QStringLiteral("sites.txt"));
        // Covers the line forms at once. The empty line and the one with a single blank are
        // skipped, "a.example" gets the default 1, and "b.example|3" keeps its 3. The last line
        // loses the blanks around its site, keeps "x" although it is no number, and drops "y".
        QVERIFY(WriteFile(path, "a.example\r\n\r\n \r\nb.example|3\r\n  http://c.example  |x|y\r\n"));
        QList<FileDialogRequest> asked;
        // The handler reads this variable by reference, so each later step changes what the dialog
        // returns just by assigning to it.
        QString answer = path;
        SetFileDialogHandlerForTests([&](const FileDialogRequest& request) {
            asked << request;
            return answer;
        });
        // A row that is there beforehand shows that an import adds to the list and leaves existing
        // rows as they are.
        AppendSiteRow();
        Open();
        form->Command4_Click();
        QCOMPARE(asked.size(), 1);
        QVERIFY(!asked[0].save);
        QCOMPARE(asked[0].folder, programFolder->path() + QStringLiteral("/Project Files"));
        QCOMPARE(asked[0].filter, QStringLiteral("Text Files (*.txt)"));
        QCOMPARE(Websites(), (QStringList{"old.example|2", "a.example|1", "b.example|3", "http://c.example|x"}));
        // The columns for the link texts stay empty in the imported rows; the third field "y" of
        // the last line must not turn up in one of them.
        for (int row = 2; row <= 4; ++row) {
            for (int column = 2; column <= 4; ++column)
                QVERIFY(List1.subItem(row, column).isEmpty());
        }
        QCOMPARE(form->StatusText(), QStringLiteral("Added 3 link(s)"));
        QCOMPARE(cleared, 1);

        // Cancelled: nothing changes, the status neither.
        answer.clear();
        form->Command4_Click();
        QCOMPARE(List1.count(), 4);
        QCOMPARE(form->StatusText(), QStringLiteral("Added 3 link(s)"));
        QCOMPARE(cleared, 1);

        // A file that cannot be opened is reported.
        answer = programFolder->filePath(QStringLiteral("missing.txt"));
        form->Command4_Click();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(answer));
        QCOMPARE(List1.count(), 4);

        // The same file again lists every site again.
        answer = path;
        form->Command4_Click();
        // Duplicates are not looked for: 4 rows and the file's 3 sites make 7. The callback count
        // is 2, since neither the cancelled dialog nor the unreadable file called it.
        QCOMPARE(List1.count(), 7);
        QCOMPARE(List1.text(7), QStringLiteral("http://c.example"));
        QCOMPARE(cleared, 2);
    }

    // A file past the import's bound: what fits is added, and a message says so.
    void importTooLongFile()
    {
        const QString path = programFolder->filePath(QStringLiteral("noise.txt"));
        {
            // In a block of its own, so that the file is closed and its last bytes written before
            // the import opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each line is exactly 1 MiB with its line end: 1048574 letters and two more bytes.
            const QByteArray line = QByteArray((qint64(1) << 20) - 2, 'n') + "\r\n";
            // With `<=` the loop writes one more line after reaching the bound, so the file ends
            // up longer than kMaxImportBytes whatever that is set to.
            for (qint64 done = 0; done <= kMaxImportBytes; done += line.size())
                QVERIFY(file.write(line) == line.size());
        }
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        Open();
        form->Command4_Click();
        QCOMPARE(List1.count(), 50);
        QCOMPARE(form->StatusText(), QStringLiteral("Added 50 link(s)"));
        QCOMPARE(messages, QStringList{ImportCutMessage(path, 50)});
        QVERIFY(messages[0].contains(QStringLiteral("only its first 50 site(s) were added")));
        // A file of this size is removed right away and does not wait for the folder to be
        // replaced.
        QFile::remove(path);
    }

    // An import yields while it runs: Import clicked again meanwhile does nothing, and
    // every site comes once.
    void secondImportRefused()
    {
        const QString path = programFolder->filePath(QStringLiteral("many.txt"));
        QVERIFY(WriteFile(path, ManySites(kManySites)));
        int asked = 0;
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) {
            ++asked;
            return path;
        });
        Open();
        bool running = false;
        bool nestedWhileRunning = false;
        // Queued before the click, it runs at the first turn of the event loop, which the import
        // itself gives. With the window as context it would be dropped if the window were gone.
        QTimer::singleShot(0, form, [&] {
            nestedWhileRunning = running;
            form->Command4_Click();
        });
        {
            // Limited to this block, so that the forced turns apply to the import alone and not to
            // the checks after it.
            const TurnAtEveryPoint everyPoint;
            running = true;
            form->Command4_Click();
            running = false;
        }
        QVERIFY(nestedWhileRunning);
        // The second click is refused before it gets as far as the dialog, so the file was asked
        // for once.
        QCOMPARE(asked, 1);
        QCOMPARE(List1.count(), kManySites);
        // Rows count from 1 but the names from 0, so row 2000 holds site1999.example. This also
        // shows that the order of the file is kept.
        QCOMPARE(List1.text(kManySites), QStringLiteral("site%1.example").arg(kManySites - 1));
        QCOMPARE(form->StatusText(), QStringLiteral("Added %1 link(s)").arg(kManySites));
        QCOMPARE(cleared, 1);
        QFile::remove(path);
    }

    // The window closed while an import adds its sites: the import stops short, without
    // a word.
    void closeWhileImporting()
    {
        const QString path = programFolder->filePath(QStringLiteral("many.txt"));
        QVERIFY(WriteFile(path, ManySites(kManySites)));
        SetFileDialogHandlerForTests([&](const FileDialogRequest&) { return path; });
        Open();
        bool running = false;
        bool closedWhileRunning = false;
        QTimer closer; // at the first turn once sites are being added
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, this, [&] {
            // Nothing in the list yet means the import is not adding so far. Waiting for the first
            // row puts the close into the middle of the adding and not before it.
            if (List1.count() == 0)
                return;
            closer.stop();
            closedWhileRunning = running;
            form->close();
        });
        {
            const TurnAtEveryPoint everyPoint;
            closer.start();
            running = true;
            form->Command4_Click();
            running = false;
        }
        QVERIFY(closedWhileRunning);
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kPatienceMs);
        // Fewer rows than the file has sites proves that the import stopped on the close. How many
        // it got to is left open, as that depends on its turns.
        QVERIFY(List1.count() < kManySites);
        QVERIFY(messages.isEmpty());
        QFile::remove(path);
    }

private:
    // Sites enough for many of the import's turns, every point taking one
    // (TurnAtEveryPoint).
    static constexpr int kManySites = 2000;
    // One site per line with CRLF ends, numbered from 0 to count - 1, so that each is different
    // and a doubled or lost one would show.
    static QByteArray ManySites(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += "site" + QByteArray::number(i) + ".example\r\n";
        return text;
    }

    // Uses a 2 where an import without a number puts 1, so the row can be told from an imported
    // one.
    void AppendSiteRow()
    {
        const int row = List1.add(QStringLiteral("old.example"));
        List1.setSubItem(row, 1, QStringLiteral("2"));
    }
};

// Builds the application object that widgets need, then runs the private slots in the order they
// are declared, with init() and cleanup() around each case. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestForm4)
#include "test_form4.moc"
