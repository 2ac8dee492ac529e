// The browser window driven offscreen, its browser kept on a loopback server:
// controls as designed, the load, Go and Enter, the history buttons, the status
// bar, the title, the layout and what closing the window does.

#include <QtTest>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>

#include "app/test_hooks.h"
#include "fixtures/http_server.h"
#include "base/branding.h"
#include "windows/frm_website.h"
#include "controls/msg_box.h"
#include "controls/skin.h"
#include "controls/web_browser.h"
#include "support/browser_test_main.h"
#include "support/loopback.h"
#include "support/frame_checks.h"
#include "support/twips.h"
#include "support/window_hooks.h"
#include "support/patience.h"

namespace {

constexpr int LoadTimeoutMs = kPatienceMs;

QString PageHtml(const QString& title) { return "<html><head><title>" + title + "</title></head><body>x</body></html>"; }

} // namespace

class TestFrmWebsite : public QObject {
    Q_OBJECT
    HttpFixture fixture;
    QStringList messages;
    int endRequests = 0;

    // Pages reach the server through it as a proxy, so the request names the
    // whole address; the plain path is served too.
    void page(const QString& host, const QString& path, const QString& title)
    {
        const QByteArray body = PageHtml(title).toUtf8();
        const QList<QByteArray> headers{"Content-Type: text/html"};
        fixture.setPage(host, path, body, "HTTP/1.1 200 OK", headers);
        fixture.setPage(host, "http://" + host + path, body, "HTTP/1.1 200 OK", headers);
    }

    // Requests so far for this page (through the proxy, by its whole address);
    // the engine's own requests, for an icon say, do not count.
    int requestsFor(const QString& address) const
    {
        return int(fixture.requestLines().count("GET " + address + " HTTP/1.1"));
    }
    // Requests so far for anything but an icon.
    int pageRequests() const
    {
        int n = 0;
        for (const QString& line : fixture.requestLines())
            n += line.contains("/favicon.ico") ? 0 : 1;
        return n;
    }

    // Closes every browser window left by a test and lets it go.
    void closeAll()
    {
        while (frmWebsite* w = frmWebsite::Current())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    frmWebsite* openAndWait()
    {
        frmWebsite* w = frmWebsite::Open();
        if (!QTest::qWaitFor([w] { return w->Text1->text() == "http://linktally.example/"; }, LoadTimeoutMs))
            return nullptr;
        return w;
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        CollectMessages(messages);
        SetEndProgramHookForTests([this] { ++endRequests; });
        LoadBranding();
        QCOMPARE(strWebsite, QStringLiteral("linktally.example"));
        QVERIFY(fixture.start());
        BrowseThrough(fixture);
        page("linktally.example", "/", "Product Home");
        page("linktally.example", "/news", "News");
        page("third.example", "/", "Third");
    }

    void cleanupTestCase()
    {
        closeAll();
        SetMsgBoxHandlerForTests({});
        SetEndProgramHookForTests({});
    }

    void init()
    {
        messages.clear();
        endRequests = 0;
        bExitPending = false;
        fixture.clearLog();
    }

    void cleanup()
    {
        bExitPending = false;
        closeAll();
        QVERIFY(messages.isEmpty());
    }

    void controlsAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Go") << "Command3" << "Go" << "browse the entered url";
        QTest::newRow("Back") << "Command4" << "Back" << "back";
        QTest::newRow("Forward") << "Command5" << "Forward" << "forward";
        QTest::newRow("Stop") << "Command6" << "Stop" << "stop";
        QTest::newRow("Refresh") << "Command7" << "Refresh" << "refresh";
    }
    void controlsAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        frmWebsite w;
        auto* button = w.findChild<QPushButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), caption);
        QCOMPARE(button->toolTip(), tip);
        QCOMPARE(button->parentWidget(), w.frmBrowser);
    }

    void designBeforeLoad()
    {
        frmWebsite w;
        QCOMPARE(w.frmBrowser->title(), QStringLiteral("Browser"));
        QCOMPARE(w.Label5->text(), QStringLiteral("URL:"));
        QCOMPARE(w.Label5->parentWidget(), w.frmBrowser);
        QVERIFY(w.Text1->text().isEmpty());
        QCOMPARE(w.Text1->parentWidget(), w.frmBrowser);
        QCOMPARE(w.WebBrowser1->parentWidget(), w.frmBrowser);
        QCOMPARE(w.StatusBar1->parentWidget(), &w);
        QVERIFY(w.SkinLabel1->isHidden());
        QCOMPARE(w.PanelCount(), 1);
        QVERIFY(w.isWindow());
        QVERIFY(!w.parentWidget());
        QVERIFY(!frmWebsite::Current());
    }

    void openLoadsProductSite()
    {
        strBrowseTarget.clear();
        QPointer<frmWebsite> w = frmWebsite::Open();
        QVERIFY(w);
        QCOMPARE(frmWebsite::Current(), w.data());
        QCOMPARE(strBrowseTarget, QStringLiteral("Website"));
        // Until the first download completes the window shows the product site as text.
        QCOMPARE(w->windowTitle(), QStringLiteral("linktally.example"));
        QVERIFY(w->isVisible());
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!w->parentWidget());
        QCOMPARE(w->PanelCount(), 2);
        // The one plain label got one skin-label copy.
        QVERIFY(w->skinLabels);
        QCOMPARE(w->skinLabels->UBound(), 1);
        QCOMPARE(w->skinLabels->Item(1)->text(), QStringLiteral("URL:"));

        QTRY_COMPARE_WITH_TIMEOUT(w->Text1->text(), QStringLiteral("http://linktally.example/"), LoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("Product Home"), LoadTimeoutMs);
        QCOMPARE(requestsFor("http://linktally.example/"), 1);
    }

    void openAgainOnlyBringsItUp()
    {
        frmWebsite* w = openAndWait();
        QVERIFY(w);
        w->Text1->setText(QStringLiteral("typed but not sent"));
        QCOMPARE(frmWebsite::Open(), w);
        QCOMPARE(w->PanelCount(), 2);
        QCOMPARE(w->skinLabels->UBound(), 1);
        QTest::qWait(500);
        QCOMPARE(requestsFor("http://linktally.example/"), 1);
        QCOMPARE(w->Text1->text(), QStringLiteral("typed but not sent"));
        QVERIFY(!w->WebBrowser1->Busy());
    }

    void reopenStartsFromTheDesign()
    {
        QPointer<frmWebsite> first = openAndWait();
        QVERIFY(first);
        first->close();
        QVERIFY(!frmWebsite::Current());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        fixture.clearLog();
        frmWebsite* second = frmWebsite::Open();
        QCOMPARE(second->PanelCount(), 2);
        QCOMPARE(second->skinLabels->UBound(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(second->windowTitle(), QStringLiteral("Product Home"), LoadTimeoutMs);
        QCOMPARE(requestsFor("http://linktally.example/"), 1);
    }

    void goAndEnterNavigateToTypedText_data()
    {
        QTest::addColumn<bool>("useEnter");
        QTest::newRow("Go button") << false;
        QTest::newRow("Enter in the address box") << true;
    }
    void goAndEnterNavigateToTypedText()
    {
        QFETCH(bool, useEnter);
        frmWebsite* w = openAndWait();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        fixture.clearLog();
        QSignalSpy returned(w->Text1, &QLineEdit::returnPressed);
        // A page of the same site: a step to another swaps the page's process, which a
        // starved machine has taken minutes to do (see backForwardAndRefresh).
        w->Text1->setText(QStringLiteral("linktally.example/news"));
        if (useEnter)
            QTest::keyClick(w->Text1, Qt::Key_Return);
        else
            QTest::mouseClick(w->Command3, Qt::LeftButton);
        // Enter reaches the address box as well.
        QCOMPARE(returned.count(), useEnter ? 1 : 0);
        // The box then shows the address the browser reports, scheme added.
        QTRY_COMPARE_WITH_TIMEOUT(w->Text1->text(), QStringLiteral("http://linktally.example/news"), LoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("News"), LoadTimeoutMs);
        QCOMPARE(requestsFor("http://linktally.example/news"), 1);
    }

    void otherKeysDoNotNavigate()
    {
        frmWebsite* w = openAndWait();
        QVERIFY(w);
        fixture.clearLog();
        w->Text1->setText(QStringLiteral("third.example"));
        w->Text1_KeyPress('a');
        QTest::keyClick(w->Text1, Qt::Key_Tab);
        QTest::qWait(500);
        QCOMPARE(pageRequests(), 0);
        QVERIFY(!w->WebBrowser1->Busy());
    }

    void emptyAddressChangesNothing()
    {
        frmWebsite* w = openAndWait();
        QVERIFY(w);
        fixture.clearLog();
        w->Text1->clear();
        const QString status = w->Panel(1)->text();
        w->Command3_Click();
        QVERIFY(!w->WebBrowser1->Busy());
        QCOMPARE(w->windowTitle(), QStringLiteral("Product Home"));
        QCOMPARE(w->Panel(1)->text(), status);
        QVERIFY(w->Text1->text().isEmpty());
        QCOMPARE(pageRequests(), 0);
    }

    void historyButtonsWithNothingToDo()
    {
        frmWebsite* w = openAndWait();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(!w->WebBrowser1->Busy(), LoadTimeoutMs);
        fixture.clearLog();
        const QString address = w->WebBrowser1->LocationURL();
        QTest::mouseClick(w->Command4, Qt::LeftButton); // Back on the first page
        QTest::mouseClick(w->Command5, Qt::LeftButton); // Forward with nothing ahead
        QTest::mouseClick(w->Command6, Qt::LeftButton); // Stop with nothing loading
        QTest::qWait(300);
        QVERIFY(!w->WebBrowser1->Busy());
        QCOMPARE(w->WebBrowser1->LocationURL(), address);
        QCOMPARE(w->Text1->text(), QStringLiteral("http://linktally.example/"));
        QCOMPARE(pageRequests(), 0);
        // cleanup() checks that no message was shown.
    }

    // The history stays on one site, so every step keeps the page's process. A step
    // to another site swaps it, and on two starved cores the engine has taken minutes
    // to reap the old process before it could start the new one.
    void backForwardAndRefresh()
    {
        const QString home = QStringLiteral("http://linktally.example/");
        const QString news = QStringLiteral("http://linktally.example/news");
        frmWebsite* w = openAndWait();
        QVERIFY(w);
        w->Text1->setText(news);
        w->Command3_Click();
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("News"), LoadTimeoutMs);

        QTest::mouseClick(w->Command4, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->Text1->text(), home, LoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("Product Home"), LoadTimeoutMs);

        QTest::mouseClick(w->Command5, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->Text1->text(), news, LoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), QStringLiteral("News"), LoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!w->WebBrowser1->Busy(), LoadTimeoutMs);

        fixture.clearLog();
        w->Text1->setText(QStringLiteral("overwritten by the reload"));
        QTest::mouseClick(w->Command7, Qt::LeftButton);
        // The icon of the last load may still be asked for first; only the page counts.
        QTRY_VERIFY_WITH_TIMEOUT(requestsFor(news) > 0, LoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->Text1->text(), news, LoadTimeoutMs);
        QCOMPARE(requestsFor(news), 1);
    }

    void statusTextGoesToPanel1()
    {
        frmWebsite w;
        w.Form_Load();
        emit w.WebBrowser1->StatusTextChange(QStringLiteral("Opening page http://x.example/"));
        QCOMPARE(w.Panel(1)->text(), QStringLiteral("Opening page http://x.example/"));
        QVERIFY(w.Panel(2)->text().isEmpty());
        emit w.WebBrowser1->StatusTextChange(QString());
        QVERIFY(w.Panel(1)->text().isEmpty());
        // A real load reports through the same panel.
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel(1)->text(), QStringLiteral("Done"), LoadTimeoutMs);
    }

    void downloadBeginAndProgressChangeNothing()
    {
        frmWebsite w;
        w.Text1->setText(QStringLiteral("kept"));
        w.setWindowTitle(QStringLiteral("kept title"));
        emit w.WebBrowser1->DownloadBegin();
        emit w.WebBrowser1->ProgressChange(50, 100);
        QCOMPARE(w.Text1->text(), QStringLiteral("kept"));
        QCOMPARE(w.windowTitle(), QStringLiteral("kept title"));
        QVERIFY(w.Panel(1)->text().isEmpty());
    }

    void layoutFollowsWindowSize_data()
    {
        // The window's own width and height in twips, then the values the layout
        // gives (the status panels from the outer width, the window's edges included).
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<float>("panel");
        QTest::addColumn<float>("frameWidth");
        QTest::addColumn<float>("frameHeight");
        QTest::addColumn<float>("textWidth");
        QTest::addColumn<float>("goLeft");
        QTest::addColumn<float>("browserWidth");
        QTest::addColumn<float>("browserHeight");
        QTest::newRow("12000 x 9000") << 12000 << 9000 << 6000.f << 12000.f << 8685.f << 10365.f << 11005.f
                                      << 11780.f << 7445.f;
        QTest::newRow("15000 x 10500") << 15000 << 10500 << 7500.f << 15000.f << 10185.f << 13365.f << 14005.f
                                       << 14780.f << 8945.f;
        // Smaller than the margins: sizes stay positive, through the absolute values.
        QTest::newRow("195 x 225") << 195 << 225 << 97.5f << 195.f << 90.f << 1440.f << 2080.f << 25.f << 1150.f;
    }
    void layoutFollowsWindowSize()
    {
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(float, panel);
        QFETCH(float, frameWidth);
        QFETCH(float, frameHeight);
        QFETCH(float, textWidth);
        QFETCH(float, goLeft);
        QFETCH(float, browserWidth);
        QFETCH(float, browserHeight);

        frmWebsite w;
        w.Form_Load();
        w.setWindowState(Qt::WindowNoState);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const double dpi = w.screen()->logicalDotsPerInchX();
        if (dpi != 96.0)
            QSKIP("the rows are whole pixels at 96 dots per inch");
        w.resize(W / 15, H / 15);
        QTRY_COMPARE_WITH_TIMEOUT(w.size(), QSize(W / 15, H / 15), kPatienceMs);
        QCoreApplication::processEvents();

        const float edges = float(w.frameGeometry().width() - w.width()) * 15;
        QCOMPARE(w.PanelWidth(1), panel + edges / 2);
        QCOMPARE(w.PanelWidth(2), panel + edges / 2);
        const QRectF frame = w.TwipsGeometry(w.frmBrowser);
        QCOMPARE(float(frame.width()), frameWidth);
        QCOMPARE(float(frame.height()), frameHeight);
        QCOMPARE(frame.topLeft(), QPointF(0, 0));
        const QRectF text = w.TwipsGeometry(w.Text1);
        QCOMPARE(float(text.width()), textWidth);
        QCOMPARE(text.topLeft(), QPointF(540, 240));
        const QRectF go = w.TwipsGeometry(w.Command3);
        QCOMPARE(float(go.left()), goLeft);
        QCOMPARE(go.top(), 240.0);
        QCOMPARE(go.size(), QSizeF(795, 315));
        const QRectF browser = w.TwipsGeometry(w.WebBrowser1);
        QCOMPARE(float(browser.width()), browserWidth);
        QCOMPARE(float(browser.height()), browserHeight);
        QCOMPARE(browser.topLeft(), QPointF(120, 1140));

        // The controls themselves, in pixels (15 twips each at 96 dots per inch).
        const auto px = [](double twips) { return qRound(twips / 15); };
        QCOMPARE(w.frmBrowser->size(), QSize(px(frameWidth), px(frameHeight)));
        QCOMPARE(w.Text1->width(), px(textWidth));
        QCOMPARE(w.Command3->x(), px(goLeft));
        QCOMPARE(w.WebBrowser1->size(), QSize(px(browserWidth), px(browserHeight)));
        QCOMPARE(w.Panel(1)->width(), px(panel + edges / 2));
        for (QWidget* c : {static_cast<QWidget*>(w.frmBrowser), static_cast<QWidget*>(w.Text1),
                           static_cast<QWidget*>(w.Command3), static_cast<QWidget*>(w.WebBrowser1)})
            QVERIFY2(c->width() > 0 && c->height() > 0, qPrintable(c->objectName()));
        // The status bar lies along the bottom of the window.
        QCOMPARE(w.StatusBar1->geometry(), QRect(0, w.height() - 21, w.width(), 21));
        // The label and the other buttons keep their design places.
        QCOMPARE(w.Label5->geometry(), QRect(8, 20, 81, 17));
        QCOMPARE(w.Command7->geometry(), QRect(252, 40, 67, 29));
    }

    // What a user sees of the window, at its design size and maximised: the frame
    // round everything but the status bar, its caption on its line, no line or
    // control over another, one font, and the page filling the frame below the
    // buttons.
    void pageFillsItsFrame_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("design size") << false;
        QTest::newRow("maximised") << true;
    }
    void pageFillsItsFrame()
    {
        QFETCH(bool, maximised);
        frmWebsite w;
        w.Form_Load();
        if (!maximised) {
            w.setWindowState(Qt::WindowNoState);
            w.resize(Px(10545), Px(8580));
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();

        QStringList faults = ContainerFaults(&w) + ContainerFaults(w.frmBrowser) + FontsOtherThanWindows(&w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
        QCOMPARE(w.frmBrowser->geometry(), QRect(0, 0, w.width(), w.StatusBar1->y()));
        const QRect page = w.WebBrowser1->geometry();
        QCOMPARE(w.frmBrowser->width() - 1 - page.right(), Px(100));
        QCOMPARE(w.frmBrowser->height() - 1 - page.bottom(), Px(100));
        QCOMPARE(page.left(), Px(120));
        // The page's own view covers the whole control.
        for (QWidget* view : w.WebBrowser1->findChildren<QWidget*>())
            if (view->isVisible() && view->parentWidget() == w.WebBrowser1)
                QCOMPARE(view->geometry(), w.WebBrowser1->rect());
    }

    void showLaysOutPaintDoesNot()
    {
        frmWebsite w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect frame = w.frmBrowser->geometry();
        const QRect browser = w.WebBrowser1->geometry();
        // A paint leaves the controls where they are.
        w.frmBrowser->setGeometry(0, 0, 10, 10);
        w.WebBrowser1->setGeometry(0, 0, 10, 10);
        w.repaint();
        QCOMPARE(w.frmBrowser->geometry(), QRect(0, 0, 10, 10));
        // Showing the window again lays it out again.
        w.hide();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.frmBrowser->geometry(), frame);
        QCOMPARE(w.WebBrowser1->geometry(), browser);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("exitPending");
        QTest::addColumn<int>("ends");
        QTest::newRow("main window still open") << false << 0;
        QTest::newRow("main window closed before") << true << 1;
    }
    void closing()
    {
        QFETCH(bool, exitPending);
        QFETCH(int, ends);
        SkinHelper helper;
        helper.Start();
        objSkinHelper = &helper;
        QPointer<frmWebsite> w = frmWebsite::Open();
        QVERIFY(frmWebsite::Current());
        bExitPending = exitPending;
        QVERIFY(w->close());
        objSkinHelper = nullptr;
        QCOMPARE(endRequests, ends);
        // The skin helper stops only when the program ends.
        QCOMPARE(helper.IsRunning(), !exitPending);
        QVERIFY(!frmWebsite::Current());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }
};

LT_BROWSER_TEST_MAIN(TestFrmWebsite)

#include "test_frm_website.moc"
