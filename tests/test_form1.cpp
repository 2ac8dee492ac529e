// The main window driven offscreen: entering, editing and deleting sites, the "#"
// field's check, the field hints, and Start/Stop through the buttons.

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QNetworkProxy>
#include <memory>

#include "fixtures/http_server.h"
#include "scan/net_endpoint.h"
#include "shell/form1.h"
#include "shell/form2.h"
#include "shell/list_view.h"
#include "shell/msg_box.h"
#include "shell/web_browser.h"
#include "shell/services.h"

class TestForm1 : public QObject {
    Q_OBJECT
    QStringList messages;
    HttpFixture fixture;
    QTemporaryDir programFolder;

    void fill(Form1& f, const QString& site, const QString& number = {}, const QString& link = {},
              const QString& name = {}, const QString& description = {})
    {
        f.Text1->setText(site);
        f.Text2->setText(number);
        f.Text3->setText(link);
        f.Text4->setText(name);
        f.Text5->setText(description);
    }

private slots:
    void initTestCase()
    {
        SetMsgBoxHandlerForTests([this](const QString& text, int, const QString&) {
            messages << text;
            return int(MsgResultOk);
        });
        SetAppPathForTests(programFolder.path());
        QVERIFY(fixture.start());
        // The window's browsers load the product site: keep them on loopback.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fixture.port()));
        SetEndpointOverrideForTests(QStringLiteral("127.0.0.1"), fixture.port());
    }
    void cleanupTestCase()
    {
        SetMsgBoxHandlerForTests({});
        SetEndpointOverrideForTests({}, 0);
    }
    void init() { messages.clear(); }

    void addButtonAppendsRowAndClearsFields()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("HTTP://Host-A/Links.html"), QString(), QStringLiteral("http://host-a/"),
             QStringLiteral("Host A"), QStringLiteral("About A"));
        f.bSaved = true;
        QTest::mouseClick(f.cmdAdd, Qt::LeftButton);
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("Host-A/Links.html"));
        QCOMPARE(f.list1.subItem(1, 1), QStringLiteral("1"));
        QCOMPARE(f.list1.subItem(1, 2), QStringLiteral("http://host-a/"));
        QCOMPARE(f.list1.subItem(1, 3), QStringLiteral("Host A"));
        QCOMPARE(f.list1.subItem(1, 4), QStringLiteral("About A"));
        for (QLineEdit* field : {f.Text1, f.Text2, f.Text3, f.Text4, f.Text5})
            QVERIFY(field->text().isEmpty());
        QVERIFY(!f.bSaved);
        QVERIFY(messages.isEmpty());
    }

    void addRefusesMissingWebsite()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("https://"), QStringLiteral("4"));
        f.bSaved = true;
        f.cmdAdd_Click();
        QCOMPARE(messages, QStringList{"Please enter the Website URL first."});
        QCOMPARE(f.list1.count(), 0);
        QVERIFY(f.Text1->text().isEmpty());
        QCOMPARE(f.Text2->text(), QStringLiteral("4")); // nothing else is lost
        QVERIFY(f.bSaved);
    }

    void enterInNumberFieldAdds()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        fill(f, QStringLiteral("host-b"), QStringLiteral("12"));
        f.Text2->setFocus();
        QTest::keyClick(f.Text2, Qt::Key_Return);
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.subItem(1, 1), QStringLiteral("12"));
        QVERIFY(f.Text1->text().isEmpty());
        // Enter in the link text field adds nothing.
        fill(f, QStringLiteral("host-c"));
        QTest::keyClick(f.Text4, Qt::Key_Return);
        QCOMPARE(f.list1.count(), 1);
    }

    void numberFieldCheck()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QTest::keyClicks(f.Text2, QStringLiteral("x"));
        QCOMPARE(messages, QStringList{"You may only enter numbers in this field."});
        QCOMPARE(f.Text2->text(), QStringLiteral("1"));
        messages.clear();
        f.Text2->clear();
        QTest::keyClicks(f.Text2, QStringLiteral("-"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(f.Text2->text(), QStringLiteral("1"));
        messages.clear();
        f.Text2->setText(QStringLiteral("-5"));
        QVERIFY(messages.isEmpty());
        QCOMPARE(f.Text2->text(), QStringLiteral("-5"));
    }

    void fieldHintGoesToStatusBar()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        QVERIFY(QTest::qWaitForWindowActive(&f) || true);
        f.Text3->setFocus();
        QTRY_COMPARE(f.statusPanel[0]->text(), f.Text3->toolTip());
        QCOMPARE(f.Text3->toolTip(),
                 QStringLiteral("Optional - Enter the URL you would to use for this site in your generated HTML pages."));
    }

    void deleteGuards()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"one.example", "two.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        f.list1.setSelectedIndex(0);
        QTest::mouseClick(f.cmbDel, Qt::LeftButton);
        QCOMPARE(messages, QStringList{"You must select a site to delete."});
        QCOMPARE(f.list1.count(), 2);

        f.list1.setSelectedIndex(1);
        f.bSaved = true;
        f.mnuPopup1Item_Click();
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.text(1), QStringLiteral("two.example"));
        QVERIFY(!f.bSaved);
    }

    void popupOnRightButtonOnly()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.List1_MouseDown(1, 0, 5, 5);
        QVERIFY(!f.Popup1->isVisible());
        f.List1_MouseDown(2, 0, 5, 5);
        QTRY_VERIFY(f.Popup1->isVisible());
        QCOMPARE(f.Popup1->actions().value(0)->text(), QStringLiteral("Delete Site"));
        f.Popup1->close();
    }

    void sortByHeader()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"b.example", "c.example", "a.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        emit f.List1->ColumnClick(1);
        QCOMPARE(f.list1.text(1), QStringLiteral("c.example")); // the first click turns to descending
        emit f.List1->ColumnClick(1);
        QCOMPARE(f.list1.text(1), QStringLiteral("a.example"));
        QVERIFY(messages.isEmpty());
    }

    void editOpensDialogAndWritesBack()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.cmdEdit_Click(); // nothing selected: nothing happens
        QVERIFY(!f.form2);
        fill(f, QStringLiteral("host.example"), QStringLiteral("2"), QStringLiteral("l"), QStringLiteral("n"),
             QStringLiteral("d"));
        f.cmdAdd_Click();
        f.list1.setSelectedIndex(1);
        f.bSaved = true;
        f.cmdEdit_Click();
        QVERIFY(f.form2);
        QCOMPARE(f.iEditIndex, 1);
        QCOMPARE(f.form2->Text1->text(), QStringLiteral("host.example"));
        QCOMPARE(f.form2->Text2->text(), QStringLiteral("2"));
        QCOMPARE(f.form2->Text5->text(), QStringLiteral("d"));
        f.form2->Text1->setText(QStringLiteral("http://host.example/links"));
        f.form2->Text2->setText(QStringLiteral("some"));
        QTest::keyClick(f.form2->Text2, Qt::Key_Return);
        QCOMPARE(f.list1.text(1), QStringLiteral("http://host.example/links")); // the scheme stays
        QCOMPARE(f.list1.subItem(1, 1), QStringLiteral("some"));
        QVERIFY(f.bSaved); // editing leaves the saved flag alone
    }

    void editDialogFollowsItsRow()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        for (const char* site : {"one.example", "two.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        f.list1.setSelectedIndex(2);
        f.cmdEdit_Click();
        QVERIFY(f.form2);
        f.list1.remove(1);
        f.form2->Text4->setText(QStringLiteral("Two"));
        f.form2->cmdSave_Click();
        QCOMPARE(f.list1.count(), 1);
        QCOMPARE(f.list1.subItem(1, 3), QStringLiteral("Two"));
    }

    void startRefusalThroughWindow()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.list3.add(QStringLiteral("old row"));
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        QCOMPARE(messages, QStringList{"Please enter the Domain you want to find links to."});
        QCOMPARE(f.list3.count(), 0);
        QVERIFY(f.Command1->isEnabled());
        QVERIFY(!f.cmdStop->isEnabled());
    }

    void scanThroughButtons()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("http://www.mysite.example"));
        for (const char* site : {"silent.example", "two.example"}) {
            fill(f, QString::fromLatin1(site));
            f.cmdAdd_Click();
        }
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        fixture.setPage(QStringLiteral("two.example"), QStringLiteral("/"), "<html></html>");
        // The Web tab's browser shares status panel 1: let its first page settle.
        QTRY_VERIFY_WITH_TIMEOUT(!f.WebBrowser1->Busy(), 10000);
        QTest::qWait(200);
        f.bSaved = true;
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        QCOMPARE(f.txtDomain->text(), QStringLiteral("mysite.example"));
        QVERIFY(!f.bSaved);
        QVERIFY(!f.Command1->isEnabled());
        QVERIFY(f.cmdStop->isEnabled());
        QVERIFY(!f.cmdSave->isEnabled());
        QVERIFY(f.cmdNextSearch->isEnabled());

        // Sorting and deleting the current site are refused while the scan runs.
        emit f.List1->ColumnClick(1);
        f.list1.setSelectedIndex(1);
        f.cmbDel_Click();
        QCOMPARE(messages, (QStringList{"You cannot sort this column while a search is running.",
                                        "You cannot delete the current site while the search is running."}));
        QCOMPARE(f.list1.text(1), QStringLiteral("silent.example"));

        QTest::mouseClick(f.cmdNextSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.Command1->isEnabled(), 5000);
        QVERIFY(!f.cmdStop->isEnabled());
        QVERIFY(!f.cmdNextSearch->isEnabled());
        QCOMPARE(f.statusPanel[0]->text(), QStringLiteral("Stopped"));
        QCOMPARE(f.list3.count(), 2);
        QCOMPARE(f.list3.subItem(1, 1), QStringLiteral("None Found"));
    }

    void addDuringScanEnablesNext()
    {
        Form1 f;
        f.Form_Load();
        f.show();
        f.txtDomain->setText(QStringLiteral("mysite.example"));
        fill(f, QStringLiteral("silent.example"));
        f.cmdAdd_Click();
        fixture.setBehaviour(QStringLiteral("silent.example"), QStringLiteral("/"), {0, true});
        f.engine.Command1_Click();
        QVERIFY(!f.cmdNextSearch->isEnabled());
        fill(f, QStringLiteral("later.example"));
        f.cmdAdd_Click();
        QVERIFY(f.cmdNextSearch->isEnabled());
        QTest::mouseClick(f.cmdStop, Qt::LeftButton);
        QVERIFY(!f.engine.bScanning);
        QVERIFY(!f.cmdNextSearch->isEnabled());
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
