#pragma once
// The List Builder: walks the result pages of a web search in its own browser,
// collects the new .com, .org, .net and .gov domains they link to, stores them
// in the database's websites table and, with enough of them, starts the scan.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class Form1;
class WebBrowser;

class Form3 : public QWidget {
    Q_OBJECT
public:
    // Reads its inputs from the main window's hidden search controls.
    explicit Form3(Form1& main, QWidget* parent = nullptr);
    ~Form3() override;

    void Form_Load();
    void StartSearch();
    void WebBrowser1_DocumentComplete(const QString& url);
    void ExtractDomains(const QString& html);
    void NextResultsPage();
    qint32 CountFileLines();

    // The address of the engine's result page that starts at `resultStart`.
    QString ResultPageAddress(qint32 resultStart) const;
    // The domain a result line names, or an empty text when the line names none
    // that is kept. `knownDomains` holds the domains taken so far in small letters;
    // a domain is known only when it equals one of them whole, ignoring case.
    static QString DomainFromLine(const QString& line, const QSet<QString>& knownDomains,
                                  const QStringList& skipWords);
    // The search terms as they go into a result page address: every blank becomes
    // "+", every other character outside letters, digits and "-._~" is
    // percent-encoded (UTF-8).
    static QString EncodeSearchTerms(const QString& terms);
    // Scratch file of the page being processed.
    static QString ScratchFile();

    QLineEdit* Text1;
    WebBrowser* WebBrowser1;

    // Where the searches go and the links of the engines themselves.
    QString strGoogleHost = QStringLiteral("www.google.com");
    QString strYahooHost = QStringLiteral("search.yahoo.com");
    QStringList skipWords{QStringLiteral("yahoo.com"), QStringLiteral("google.com"), QStringLiteral("yimg.com")};

    // Run state (read by tests)
    QString strSearchTerms;
    qint32 lDomainCount = 0;
    qint32 lDomainTarget = 100;
    qint32 lPageDomains = 0;
    QString strEngine;
    qint32 lResultStart = 1;
    QSet<QString> strDomainList; // accepted domains, in small letters
    bool bListDone = false;
    QString strCountFile;

private:
    Form1& main;
    bool bExtracting = false;
};
