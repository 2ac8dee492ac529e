#include "maildb/form3.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "maildb/mod_database.h"
#include "shell/form1.h"
#include "shell/services.h"
#include "shell/web_browser.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");

bool AcceptedTopLevel(const QString& part)
{
    static const QStringList accepted{
        QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"), QStringLiteral("gov"),
        QStringLiteral("Com"), QStringLiteral("Org"), QStringLiteral("Net"), QStringLiteral("Gov"),
        QStringLiteral("COM"), QStringLiteral("ORG"), QStringLiteral("NET"), QStringLiteral("GOV")};
    return accepted.contains(part);
}

// Lines end at CR LF or at a lone CR; a lone LF stays part of its line.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            lines << line;
            line.clear();
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

Form3::Form3(Form1& mainWindow, QWidget* parent) : QWidget(parent, Qt::Window), main(mainWindow)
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

QString Form3::ScratchFile() { return AppPath() + QStringLiteral("/SearchOutput.txt"); }

void Form3::Form_Load()
{
    bListDone = false;
    lDomainCount = 0;
    strDomainList.clear();
    strSearchTerms = EncodeSearchTerms(main.txtSearch->text());
    static const qint32 targets[] = {100, 200, 500, 1000, 5000, 10000};
    const int wanted = main.Combo2->currentIndex();
    lDomainTarget = wanted >= 0 && wanted < 6 ? targets[wanted] : 100;
    strEngine = main.Combo1->currentText() == QLatin1String("Yahoo Search") ? QStringLiteral("Yahoo")
                                                                             : QStringLiteral("Google");
    lResultStart = 1;
    StartSearch();
}

void Form3::StartSearch()
{
    DeleteAllWebsites(&main.list2, &main.stats);
    WebBrowser1->Navigate(ResultPageAddress(lResultStart));
}

QString Form3::EncodeSearchTerms(const QString& terms)
{
    // "&", "#", "+" and the like would otherwise end or change the query.
    return QString::fromLatin1(QUrl::toPercentEncoding(terms, QByteArrayLiteral(" ")))
        .replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString Form3::ResultPageAddress(qint32 resultStart) const
{
    if (strEngine == QLatin1String("Yahoo"))
        return QStringLiteral("http://") + strYahooHost + QStringLiteral("/search/dir?h=s&xargs=0&p=") +
               strSearchTerms + QStringLiteral("&b=") + QString::number(resultStart);
    return QStringLiteral("http://") + strGoogleHost +
           QStringLiteral("/search?num=100&hl=en&lr=&ie=UTF-8&oe=UTF-8&safe=off&filter=0&start=") +
           QString::number(resultStart - 1) + QStringLiteral("&sa=N&q=") + strSearchTerms;
}

void Form3::WebBrowser1_DocumentComplete(const QString& url)
{
    // A page that completes while another is still being taken apart is left alone:
    // the run moves on only from the end of an extraction. Only the document the
    // browser shows counts: a frame or an older navigation finishing is not a result
    // page, and taking it would ask for the next page twice.
    if (bListDone || bExtracting || WebBrowser1->LocationURL().length() <= 8 || url != WebBrowser1->LocationURL())
        return;
    QPointer<Form3> self(this);
    // Right at completion the engine may leave the first question about the new
    // document unanswered; a second one, asked after a short wait, is answered.
    QString html = WebBrowser1->BodyHtml(1000);
    if (self && html.isEmpty())
        html = WebBrowser1->BodyHtml();
    if (!self || bListDone || bExtracting)
        return;
    ExtractDomains(html);
}

QString Form3::DomainFromLine(const QString& line, const QSet<QString>& knownDomains, const QStringList& skipWords)
{
    if (!line.startsWith(QLatin1String("http://")))
        return {};
    for (const QString& word : skipWords)
        if (line.contains(word, Qt::CaseInsensitive))
            return {};
    if (!line.contains(QLatin1String(".org"), Qt::CaseInsensitive) &&
        !line.contains(QLatin1String(".net"), Qt::CaseInsensitive) &&
        !line.contains(QLatin1String(".com"), Qt::CaseInsensitive))
        return {};

    QString host = line.mid(7);
    host.remove(QLatin1Char('"'));
    host.remove(QLatin1Char(' '));
    host.remove(QLatin1Char('\''));
    const qsizetype close = host.indexOf(QLatin1Char('>'));
    if (close >= 0)
        host.truncate(close);
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host.truncate(slash);

    // A host of three or more labels loses its first one ("www."); a bare domain
    // such as "example.com" is kept whole.
    if (host.count(QLatin1Char('.')) >= 2)
        host = host.mid(host.indexOf(QLatin1Char('.')) + 1);
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    if (dot < 0 || !AcceptedTopLevel(host.mid(dot + 1)))
        return {};

    if (host.contains(QLatin1Char('<')) || knownDomains.contains(host.toLower()) ||
        host == QLatin1String("ttp:.com") || host.contains(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return {};
    return host;
}

void Form3::ExtractDomains(const QString& html)
{
    bExtracting = true;
    lPageDomains = 0;
    QString text = html;
    text.replace(QLatin1String("http://"), CrLf + QStringLiteral("http://"), Qt::CaseInsensitive);

    // The scratch file is appended to, so a file left by an earlier run is read too.
    // One that cannot be written or read back still leaves this page's own text.
    QString contents = text + CrLf;
    QFile scratch(ScratchFile());
    if (AppendToFile(ScratchFile(), contents.toUtf8()) && scratch.open(QIODevice::ReadOnly)) {
        contents = QString::fromUtf8(scratch.readAll());
        scratch.close();
    }

    QPointer<Form3> self(this);
    for (const QString& line : SplitLines(contents)) {
        QString domain = DomainFromLine(line, strDomainList, skipWords);
        if (!domain.isEmpty()) {
            ++lPageDomains;
            strDomainList.insert(domain.toLower());
            AddWebsite(domain);
            main.stats.CountStat(ScanStatistics::PageFound);
            ++lDomainCount;
        }
        Text1->setText(QStringLiteral("Extracted ") + QString::number(lDomainCount) +
                       QStringLiteral(" unique results."));
        QCoreApplication::processEvents();
        if (!self)
            return;
    }
    QFile::remove(ScratchFile());
    bExtracting = false;
    NextResultsPage();
}

void Form3::NextResultsPage()
{
    if (lDomainCount >= lDomainTarget || lPageDomains == 0) {
        bListDone = true;
        strDomainList.clear();
        Text1->setText(QStringLiteral("Finished! Extracted ") + QString::number(lDomainCount) +
                       QStringLiteral(" results."));
        WebBrowser1->Stop();
        hide();
        if (lDomainCount > 20) {
            main.engine.cmdDoSearch_Click();
            close();
            return;
        }
        main.SetStatusText(1, QStringLiteral("Stopped"));
        main.SetStatusText(2, QStringLiteral("Not enough results"));
        if (main.list1.count() > 1) {
            // Stays loaded and hidden until the main window goes.
            main.SetStatusText(3, QStringLiteral("Trying next search"));
        } else {
            main.SetStatusText(3, QStringLiteral("Add more search terms"));
            close();
        }
        return;
    }
    lResultStart += strEngine == QLatin1String("Yahoo") ? 20 : 100;
    WebBrowser1->Navigate(ResultPageAddress(lResultStart));
}

qint32 Form3::CountFileLines()
{
    QFile file(strCountFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return qint32(SplitLines(QString::fromUtf8(file.readAll())).size());
}
