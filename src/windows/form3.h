#pragma once
// The List Builder: walks the result pages of a web search in its own browser,
// collects the new .com, .org, .net and .gov domains they link to, stores them
// in the database's websites table and, with enough of them, starts the scan.
// The rules of a run are ListBuilderRun's; the window shows the pages and the count.

#include <QString>
#include <QWidget>
#include <functional>

#include "maildb/list_builder.h"

class QLineEdit;
class WebBrowser;

class Form3 : public QWidget {
    Q_OBJECT
public:
    // The main window's site list (List1), page queue (List2) and statistics, its
    // begin-site step, and its status bar (panels 1 to 4).
    Form3(ListItems& List1, ListItems& List2, ScanStatistics& stats, std::function<void()> beginSite,
          std::function<void(int panel, const QString& text)> setStatusText, QWidget* parent = nullptr);
    ~Form3() override;

    // Starts a run with the main window's search inputs.
    void Form_Load(const ListBuilderRequest& request);
    void StartSearch();
    void WebBrowser1_DocumentComplete(const QString& url);
    void ExtractDomains(const QString& html);
    void NextResultsPage();
    qint32 CountFileLines() { return ListBuilderRun::CountFileLines(strCountFile); }

    QLineEdit* Text1;
    WebBrowser* WebBrowser1;

    ListBuilderRun run; // read by tests
    QString strCountFile;

private:
    ListItems& m_list1;
    std::function<void()> m_beginSite;
    std::function<void(int, const QString&)> m_setStatusText;
    bool bExtracting = false;
};
