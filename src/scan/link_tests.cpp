#include "scan/link_tests.h"

#include "shell/list_items.h"
#include "shell/text_utils.h"

namespace {

// Blanks only, as the program trims typed and extracted texts.
QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString RemoveAllNoCase(QString text, std::initializer_list<const char*> pieces)
{
    for (const char* piece : pieces)
        text = ReplaceNoCase(text, QLatin1String(piece), QString());
    return text;
}

// Host part of an address: schemes removed, cut before the first "/".
QString HostOf(const QString& address)
{
    QString host = RemoveAllNoCase(address, {"http://", "https://"});
    const qsizetype slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host.truncate(slash);
    return host;
}

} // namespace

bool IsKnownUrl(QString& link, const ListItems& List1, const ListItems& List2,
                const QVector<QString>& strPages, qint32 lPagesFound)
{
    // Longest remnants first, so a half-cut scheme never leaves a shorter one behind.
    link = TrimBlanks(RemoveAllNoCase(link, {"http://www.", "http://", "ttp://www", "ttp://ww", "ttp://w",
                                             "ttp://", "tp://", "p://", "://"}));

    // A listed site matches as a whole, apart from "www." and letter case.
    const QString bare = QString(link).remove(QLatin1String("www."), Qt::CaseSensitive).toLower();
    for (int row = 1; row <= List1.count(); ++row) {
        const QString site = List1.text(row).remove(QLatin1String("www."), Qt::CaseSensitive).toLower();
        if (site == bare)
            return true;
    }

    for (int row = 1; row <= List2.count(); ++row) {
        if (ContainsNoCase(List2.text(row), link))
            return true;
    }

    for (qint64 index = 0; index <= lPagesFound; ++index) {
        // Past the last history entry nothing can be ruled out: treat it as known,
        // which stops a runaway site from queueing any more.
        if (index >= kPageHistorySize || index >= strPages.size())
            return true;
        if (ContainsNoCase(strPages[index], link))
            return true;
    }
    return false;
}

bool IsInternalLink(const QString& link, const ListItems& List1, const QString& strCurDir)
{
    return List1.count() >= 1 && ContainsNoCase(link, strCurDir);
}

bool IsLinkingUrl(QString& address, const ListItems& List3)
{
    address = TrimBlanks(RemoveAllNoCase(address, {"http://", "ttp://", "tp://", "p://", "://"}));
    for (int row = 1; row <= List3.count(); ++row) {
        if (ContainsNoCase(List3.subItem(row, 3), address))
            return true;
    }
    return false;
}

bool IsDirectLink(const QString& link, const QString& txtDomain)
{
    return ContainsNoCase(link, txtDomain);
}

bool IsDomainLink(QString& link, const QString& txtDomain)
{
    const QString domainHost = HostOf(txtDomain);
    link = HostOf(link);
    return link == domainHost;
}
