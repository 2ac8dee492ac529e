#pragma once
// The embedded browser control: a web view with the operations and events the
// program's windows use (navigate, history, busy, address, title, body HTML).

#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QWebEngineLoadingInfo;

class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Loads an address typed or stored as text. Text with a scheme ("http://...",
    // "about:blank") goes to the engine as it is; text without one (a bare domain,
    // "example.com/page") is read the way an address bar reads it. False for empty text.
    bool Navigate(const QString& address);
    // Shows a local file given by its full path. False when there is no such file
    // (the engine still shows its error page then).
    bool NavigateFile(const QString& fullPath);

    // Each returns false when there is nothing to do: no earlier/later page,
    // nothing loading, no page to reload.
    bool GoBack();
    bool GoForward();
    bool Stop();
    bool Refresh();

    bool Busy() const;                        // a navigation is still loading
    QString LocationURL() const;              // address of the page shown
    QString LocationName() const;             // its title
    // The HTML inside the document's body as one text; empty when the page has no
    // body or the engine does not answer within timeoutMs (*answered tells which).
    QString BodyHtml(int timeoutMs = 5000, bool* answered = nullptr);

    // The address a text given to Navigate becomes.
    static QUrl addressToUrl(const QString& address);

    QWebEngineView* view() const { return m_view; }

signals:
    void StatusTextChange(const QString& text);
    void DownloadBegin();
    void ProgressChange(int progress, int progressMax);
    void DownloadComplete();
    void DocumentComplete(const QString& url);
    void TitleChange(const QString& title);

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void waitForStart();
    void stopWaitingForStart();

    QWebEngineView* m_view = nullptr;
    // Set from a navigation call until the engine reports the load as started, so
    // Busy() is true straight after Navigate() returns.
    bool m_pending = false;
    QTimer m_pendingTimer;
};
