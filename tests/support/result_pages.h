#pragma once
// Result pages of the two search engines, as the List Builder asks for them and as
// a made-up engine answers.

#include <QByteArray>
#include <QString>
#include <QStringList>

inline QString GooglePage(int start, const QString& terms)
{
    return QStringLiteral("http://www.google.com/search?num=100&hl=en&lr=&ie=UTF-8&oe=UTF-8&safe=off&filter=0"
                          "&start=%1&sa=N&q=%2")
        .arg(start)
        .arg(terms);
}

inline QString YahooPage(int b, const QString& terms)
{
    return QStringLiteral("http://search.yahoo.com/search/dir?h=s&xargs=0&p=%1&b=%2").arg(terms).arg(b);
}

// A result page whose body links to the given hosts, one anchor per line.
inline QByteArray ResultPage(const QStringList& hosts, const QString& extra = {})
{
    QString html = QStringLiteral("<html><body>\n");
    for (const QString& h : hosts)
        html += QStringLiteral("<a href=\"http://%1/page.html\">%1</a><br>\n").arg(h);
    html += extra + QStringLiteral("</body></html>");
    return html.toUtf8();
}

// "www.<stem>1.com" to "www.<stem><count>.com".
inline QStringList Hosts(const QString& stem, int count)
{
    QStringList hosts;
    for (int i = 1; i <= count; ++i)
        hosts << QStringLiteral("www.%1%2.com").arg(stem).arg(i);
    return hosts;
}
