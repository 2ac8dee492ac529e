#include "scan/link_tests.h"

#include "base/fold_search.h"
#include "base/list_items.h"
#include "base/text_utils.h"

#include <cstring>

namespace {

QString RemoveAllNoCase(QString text, std::initializer_list<const char*> pieces)
{
    // ':' has no other case: a text without it holds none of the pieces that have one,
    // which spares most links every search for scheme remnants.
    const bool colon = text.contains(QLatin1Char(':'));
    for (const char* piece : pieces) {
        if (!colon && std::strchr(piece, ':'))
            continue;
        text = FoldSearch::ReplaceNoCase(text, QLatin1StringView(piece), {});
    }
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

QString KnownUrlForm(const QString& link)
{
    // Longest remnants first, so a half-cut scheme never leaves a shorter one behind.
    return TrimBlanks(RemoveAllNoCase(link, {"http://www.", "http://", "ttp://www", "ttp://ww", "ttp://w",
                                             "ttp://", "tp://", "p://", "://"}));
}

QString SiteCompareForm(const QString& text)
{
    // Most addresses are already in the form (lower-case ASCII, no "www."): no copy.
    bool plain = true;
    for (qsizetype i = 0; i < text.size() && plain; ++i) {
        const char16_t u = text[i].unicode();
        plain = u < 0x80 && !(u >= u'A' && u <= u'Z') &&
                !(u == u'w' && QStringView(text).sliced(i).startsWith(QLatin1String("www.")));
    }
    if (plain)
        return text;
    return QString(text).remove(QLatin1String("www."), Qt::CaseSensitive).toLower();
}

bool IsKnownUrl(QString& link, const ListItems& List1, const ListItems& List2,
                const QVector<QString>& strPages, qint32 lPagesFound)
{
    link = KnownUrlForm(link);

    // A listed site matches as a whole, apart from "www." and letter case.
    const QString bare = SiteCompareForm(link);
    for (int row = 1; row <= List1.count(); ++row) {
        if (SiteCompareForm(List1.text(row)) == bare)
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
    return List1.count() >= 1 && FoldSearch::ContainsNoCase(link, strCurDir);
}

void NormaliseLinkingUrl(QString& address)
{
    address = TrimBlanks(RemoveAllNoCase(address, {"http://", "ttp://", "tp://", "p://", "://"}));
}

bool IsLinkingUrl(QString& address, const QStringList& siteRowUrls)
{
    NormaliseLinkingUrl(address);
    return AnyRowContains(siteRowUrls, address);
}

bool AnyRowContains(const QStringList& siteRowUrls, const QString& address)
{
    for (const QString& url : siteRowUrls) {
        if (FoldSearch::ContainsNoCase(url, address))
            return true;
    }
    return false;
}

bool IsDirectLink(const QString& link, const QString& txtDomain)
{
    return !txtDomain.isEmpty() && FoldSearch::ContainsNoCase(link, txtDomain);
}

namespace {

// The own domain's host, worked out once for each domain text (every link of a scan is
// asked about with the same one).
QString DomainHostOf(const QString& txtDomain)
{
    thread_local QString lastDomain;
    thread_local QString lastDomainHost;
    if (txtDomain != lastDomain || txtDomain.isNull() != lastDomain.isNull()) {
        lastDomain = txtDomain;
        lastDomainHost = HostOf(txtDomain);
    }
    return lastDomainHost;
}

} // namespace

bool IsDomainLink(QString& link, const QString& txtDomain)
{
    const QString domainHost = DomainHostOf(txtDomain);
    link = HostOf(link);
    return !domainHost.isEmpty() && link == domainHost;
}

bool IsDomainLinkOf(const QString& link, const QString& txtDomain)
{
    // Both schemes hold a ":": without one the host is the text up to the first "/".
    if (link.contains(QLatin1Char(':'))) {
        QString copy = link;
        return IsDomainLink(copy, txtDomain);
    }
    const QString domainHost = DomainHostOf(txtDomain);
    const qsizetype slash = link.indexOf(QLatin1Char('/'));
    return !domainHost.isEmpty() && QStringView(link).left(slash >= 0 ? slash : link.size()) == domainHost;
}
