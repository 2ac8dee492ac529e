/*
 * Turns the engine's asynchronous page signals into this widget's events, plus a Busy() state that
 * also covers the gap between asking for a load and the engine starting it. Each navigation first
 * raises m_pending through waitForStart() and then calls the view; the start report, Stop(), a
 * dead page process or the timer lowers it again. From there onLoadingChanged() translates the
 * load states into begin, status and completion events. BodyHtml() is the one call that waits, in
 * a nested event loop, so other events run before it returns.
 */
#include "controls/web_browser.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace {
// Longest wait for the engine to report that a navigation we asked for has started;
// past it, Busy() trusts the engine alone again (a same-page jump never starts a load).
constexpr int StartReportMs = 5000;
}

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    layout->addWidget(m_view);

    m_pendingTimer.setSingleShot(true);
    // Expiry only drops the flag; DownloadComplete is not sent, as no DownloadBegin was sent for
    // this request either.
    connect(&m_pendingTimer, &QTimer::timeout, this, [this] { m_pending = false; });

    // The connections belong to this page object. Giving the view another page through view()
    // would leave the widget without its events.
    QWebEnginePage* page = m_view->page();
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { onLoadingChanged(info); });
    connect(page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { emit ProgressChange(progress, 100); });
    connect(page, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { emit TitleChange(title); });
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { emit StatusTextChange(url); });
    // A crashed or killed page process must not leave callers waiting on Busy().
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                // Read before the flag is cleared: if the process dies while only m_pending is
                // set, a later reading could be false and DownloadComplete would be left out.
                const bool wasBusy = Busy();
                stopWaitingForStart();
                emit StatusTextChange(QStringLiteral("The page stopped responding"));
                if (wasBusy)
                    emit DownloadComplete();
            });
}

WebBrowser::~WebBrowser() = default;

QUrl WebBrowser::addressToUrl(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    // "scheme:" at the start, where a digit after the colon would be a port ("localhost:8080").
    static const QRegularExpression schemeStart(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:(?![0-9])"));
    // "about:blank" matches and keeps its scheme; "localhost:8080" does not, because a digit
    // follows the colon, and is completed by fromUserInput() like a bare domain.
    if (schemeStart.match(text).hasMatch())
        return QUrl(text, QUrl::TolerantMode);
    return QUrl::fromUserInput(text);
}

bool WebBrowser::Navigate(const QString& address)
{
    const QUrl url = addressToUrl(address);
    if (!url.isValid())
        return false;
    // Raised before load(): were the start reported during that call, raising the flag afterwards
    // would leave it set until the timer ran out.
    waitForStart();
    m_view->load(url);
    return true;
}

bool WebBrowser::NavigateFile(const QString& fullPath)
{
    if (fullPath.isEmpty())
        return false;
    waitForStart();
    m_view->load(QUrl::fromLocalFile(fullPath));
    // The load has been requested whatever this returns, so Busy() can be true after a false
    // result. A folder gives false too.
    return QFileInfo(fullPath).isFile();
}

bool WebBrowser::GoBack()
{
    // Tested before waitForStart(), since a flag raised with no page to go to would keep Busy()
    // true until the timer expired.
    if (!m_view->history()->canGoBack())
        return false;
    waitForStart();
    m_view->back();
    return true;
}

bool WebBrowser::GoForward()
{
    if (!m_view->history()->canGoForward())
        return false;
    waitForStart();
    m_view->forward();
    return true;
}

bool WebBrowser::Stop()
{
    if (!Busy())
        return false;
    // Ends a navigation that was requested but not yet reported as started; stop() alone would
    // leave m_pending set.
    stopWaitingForStart();
    m_view->stop();
    return true;
}

bool WebBrowser::Refresh()
{
    if (m_view->url().isEmpty())
        return false;
    waitForStart();
    m_view->reload();
    return true;
}

bool WebBrowser::Busy() const { return m_pending || m_view->page()->isLoading(); }

// Encoded the same way as the address sent with DocumentComplete, so the two texts can be compared
// directly, as Form3 does to recognise its result page.
QString WebBrowser::LocationURL() const { return m_view->url().toString(QUrl::FullyEncoded); }

QString WebBrowser::LocationName() const { return m_view->title(); }

QString WebBrowser::BodyHtml(int timeoutMs, bool* answered)
{
    // The script answers later through the event loop; the answer may even come after
    // we gave up, so it writes into shared state and only wakes a loop that still exists.
    struct Answer {
        bool done = false;
        QString html;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    m_view->page()->runJavaScript(
        QStringLiteral("document.body ? document.body.innerHTML : ''"), [answer](const QVariant& result) {
            answer->done = true;
            answer->html = result.toString();
            if (answer->loop)
                answer->loop->quit();
        });
    // If the answer is already here, its quit() came before exec() and had no effect; entering the
    // loop would then wait out the whole timeout.
    if (!answer->done) {
        QTimer::singleShot(std::max(0, timeoutMs), &loop, &QEventLoop::quit);
        // Keys and clicks are held back, but timers and engine events still run and may delete
        // this widget. The code after the wait therefore reads only locals and the shared answer,
        // no members.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->loop = nullptr;
    if (answered)
        *answered = answer->done;
    return answer->done ? answer->html : QString();
}

void WebBrowser::waitForStart()
{
    m_pending = true;
    // Starting a running timer restarts it, so a second navigation gets the full wait again.
    m_pendingTimer.start(StartReportMs);
}

void WebBrowser::stopWaitingForStart()
{
    m_pending = false;
    m_pendingTimer.stop();
}

void WebBrowser::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    const QString url = info.url().toString(QUrl::FullyEncoded);
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Cleared before the events go out: a slot that calls Navigate() raises the flag anew, and
        // clearing it afterwards would wipe that out.
        stopWaitingForStart();
        emit DownloadBegin();
        emit StatusTextChange(QStringLiteral("Opening page ") + url);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit StatusTextChange(QStringLiteral("Done"));
        // DocumentComplete goes last because its slots may start the next navigation; a
        // DownloadComplete sent after that would look like the end of the new load.
        emit DownloadComplete();
        emit DocumentComplete(url);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // The engine shows its own error page, and that page is the document now.
        emit StatusTextChange(QStringLiteral("Could not open ") + url);
        emit DownloadComplete();
        emit DocumentComplete(url);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A stopped load clears the status text and sends no DocumentComplete, so code waiting for
        // a finished page must watch DownloadComplete as well.
        emit StatusTextChange(QString());
        emit DownloadComplete();
        break;
    }
}
