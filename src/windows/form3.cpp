#include "windows/form3.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "base/list_items.h"
#include "controls/web_browser.h"

Form3::Form3(ListItems& List1, ListItems& List2, ScanStatistics& stats, std::function<void()> beginSite,
             std::function<void(int, const QString&)> setStatusText, QWidget* parent)
    : QWidget(parent, Qt::Window), run(List2, stats), m_list1(List1), m_beginSite(std::move(beginSite)),
      m_setStatusText(std::move(setStatusText))
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("List Builder - Finding matching websites..."));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);

    Text1 = new QLineEdit(QStringLiteral("Status..."), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(QStringLiteral("This shows the number of unique .com, .org and .net domain names found."));
    WebBrowser1 = new WebBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setToolTip(QStringLiteral("Searching for unique .com, .net and .org domain names."));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addWidget(WebBrowser1, 1);

    connect(WebBrowser1, &WebBrowser::DocumentComplete, this, &Form3::WebBrowser1_DocumentComplete);
}

Form3::~Form3() = default;

void Form3::Form_Load(const ListBuilderRequest& request)
{
    run.Start(request);
    StartSearch();
}

void Form3::StartSearch() { WebBrowser1->Navigate(run.ResultPageAddress(run.lResultStart)); }

void Form3::WebBrowser1_DocumentComplete(const QString& url)
{
    // A page that completes while another is still being taken apart is left alone:
    // the run moves on only from the end of an extraction. Only the document the
    // browser shows counts: a frame or an older navigation finishing is not a result
    // page, and taking it would ask for the next page twice.
    if (run.bListDone || bExtracting || WebBrowser1->LocationURL().length() <= 8 || url != WebBrowser1->LocationURL())
        return;
    QPointer<Form3> self(this);
    // Right at completion the engine may leave the first question about the new
    // document unanswered; one asked a moment later is answered. Six seconds at most.
    QString html;
    bool answered = false;
    for (int attempt = 0; attempt < 40 && self && !answered; ++attempt)
        html = WebBrowser1->BodyHtml(150, &answered);
    if (!self || run.bListDone || bExtracting)
        return;
    ExtractDomains(html);
}

void Form3::ExtractDomains(const QString& html)
{
    bExtracting = true;
    QPointer<Form3> self(this);
    const bool whole = run.ExtractPage(html, [this, &self] {
        Text1->setText(QStringLiteral("Extracted ") + QString::number(run.lDomainCount) +
                       QStringLiteral(" unique results."));
        QCoreApplication::processEvents();
        return !self.isNull();
    });
    if (!whole)
        return;
    bExtracting = false;
    NextResultsPage();
}

void Form3::NextResultsPage()
{
    const ListBuilderStep step = run.NextStep(m_list1.count());
    if (step == ListBuilderStep::NextPage) {
        StartSearch();
        return;
    }
    Text1->setText(QStringLiteral("Finished! Extracted ") + QString::number(run.lDomainCount) +
                   QStringLiteral(" results."));
    WebBrowser1->Stop();
    hide();
    if (step == ListBuilderStep::BeginSite) {
        m_beginSite();
        close();
        return;
    }
    m_setStatusText(1, QStringLiteral("Stopped"));
    m_setStatusText(2, QStringLiteral("Not enough results"));
    if (step == ListBuilderStep::TryNextSearch) {
        // Stays loaded and hidden until the main window goes.
        m_setStatusText(3, QStringLiteral("Trying next search"));
    } else {
        m_setStatusText(3, QStringLiteral("Add more search terms"));
        close();
    }
}
