#include "scan/link_resolution.h"

#include "base/fold_search.h"
#include "base/text_utils.h"

#include <cstring>

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

// text.endsWith(end, Qt::CaseInsensitive) for an ASCII `end`.
bool EndsNoCase(const QString& text, const char* end)
{
    const qsizetype n = qsizetype(std::strlen(end));
    if (text.size() < n)
        return false;
    const QChar* tail = text.constData() + text.size() - n;
    for (qsizetype k = 0; k < n; ++k)
        if (FoldSearch::FoldAscii(tail[k].unicode()) != FoldSearch::FoldAscii(uchar(end[k])))
            return false;
    return true;
}

// link.contains("//"), without Qt's general search for a two-character text. Links
// are short: a plain loop costs less than a character search at every "/".
bool HasDoubleSlash(QStringView link)
{
    const char16_t* p = link.utf16();
    for (qsizetype i = 0; i + 1 < link.size(); ++i)
        if (p[i] == u'/' && p[i + 1] == u'/')
            return true;
    return false;
}

} // namespace

bool HasHostMark(const QString& link)
{
    // The marks of a link that names its own host: "ww2.", ".com", "www.", ".net",
    // ".edu", ".gov". One pass: every mark starts with "w" or ".", and the rest is compared there.
    const QStringView text(link);
    const auto at = [&text](qsizetype i, const char* mark) { return FoldSearch::HasWordAt(text, i, mark); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = FoldSearch::FoldAscii(text[i].unicode());
        if (c == u'w' && (at(i, "ww2.") || at(i, "www.")))
            return true;
        if (c == u'.' && (at(i, ".com") || at(i, ".net") || at(i, ".edu") || at(i, ".gov")))
            return true;
    }
    return false;
}

bool StripLinkSchemes(QString& link)
{
    // Both schemes hold a ":", which has no other case: most links have none.
    if (!link.contains(QLatin1Char(':')))
        return false;
    bool absolute = false;
    if (FoldSearch::ContainsNoCase(link, kHttp)) {
        link = FoldSearch::ReplaceNoCase(link, QStringView(kHttp), {});
        absolute = true;
    }
    // A secure link names its host just as a plain one does; the scan then reads it
    // over plain HTTP.
    if (FoldSearch::ContainsNoCase(link, kHttps)) {
        link = FoldSearch::ReplaceNoCase(link, QStringView(kHttps), {});
        absolute = true;
    }
    return absolute;
}

QString ResolveLink(QString& link, const QString& strHost, const QString& strCurDir)
{
    SlicedYield noTurns;
    return *ResolveLink(link, strHost, strCurDir, noTurns);
}

std::optional<QString> ResolveLink(QString& link, const QString& strHost, const QString& strCurDir,
                                   SlicedYield& slices)
{
    const auto join = [&slices, &link](std::initializer_list<QStringView> parts) {
        std::optional<QString> joined = JoinInSlices(parts, slices);
        if (!joined)
            return false;
        link = std::move(*joined);
        return true;
    };
    bool absolute = StripLinkSchemes(link);
    // "//host/path" keeps the page's scheme and names its own host.
    if (link.startsWith(QLatin1String("//"))) {
        while (link.startsWith(QLatin1Char('/')))
            link.remove(0, 1);
        absolute = true;
    }

    if (link.startsWith(QLatin1Char('/'))) {
        if (!join({strHost, link}))
            return std::nullopt;
        if (HasDoubleSlash(link))
            link.replace(QLatin1String("//"), QLatin1String("/"));
    } else if (link.startsWith(QLatin1String(".."))) {
        // backDir stops at the host, so no number of "../" climbs above it.
        QString base = strCurDir;
        while (link.startsWith(QLatin1String(".."))) {
            base = backDir(base);
            link = link.mid(3);
        }
        // Only the rest behind the leading "../" steps; inside them it would merge
        // the next step into a run of dots.
        link.replace(QLatin1String("/."), QLatin1String("."));
        if (!join({base, link}))
            return std::nullopt;
    } else if (link.startsWith(QLatin1String("./"))) {
        // "./x" is x in the page's own folder.
        link.remove(QLatin1String("./"));
        if (!join({strCurDir, link}))
            return std::nullopt;
    } else if (!absolute && !HasHostMark(link)) {
        if (!join({strCurDir, u"/", link}))
            return std::nullopt;
    }

    if (!link.contains(QLatin1Char('/')))
        link += QLatin1Char('/');

    // Four passes collapse runs of up to 16 slashes; once none is left, the rest
    // change nothing.
    for (int pass = 0; pass < 4 && HasDoubleSlash(link); ++pass)
        link.replace(QLatin1String("//"), QLatin1String("/"));

    if (link.size() < 7)
        return link;

    RepairLinkEnding(link);
    return link;
}

QString backDir(QString address)
{
    bool hadHttp = false;
    bool hadHttps = false;
    if (ContainsNoCase(address, kHttp)) {
        address = ReplaceNoCase(address, kHttp, QString());
        hadHttp = true;
    }
    if (ContainsNoCase(address, kHttps)) {
        address = ReplaceNoCase(address, kHttps, QString());
        hadHttps = true;
    }
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);

    QString folder = address.left(address.lastIndexOf(QLatin1Char('/')) + 1);
    if (hadHttp)
        folder.prepend(kHttp);
    if (hadHttps)
        folder.prepend(kHttps);

    if (!folder.isEmpty() && folder != kHttp && folder != kHttps)
        return folder;
    return address + QLatin1Char('/');
}

void RepairLinkEnding(QString& link)
{
    if (EndsNoCase(link, ".as"))
        link = link.left(link.size() - 3) + QLatin1String(".asp");
    if (EndsNoCase(link, ".ht"))
        link = link.left(link.size() - 3) + QLatin1String(".htm");
    if (EndsNoCase(link, ".ph"))
        link = link.left(link.size() - 3) + QLatin1String(".php");
    if (EndsNoCase(link, "/hre"))
        link.chop(4);
    if (EndsNoCase(link, "/href"))
        link.chop(5);
    if (EndsNoCase(link, "/http:"))
        link.chop(6);
    if (EndsNoCase(link, "/http"))
        link.chop(5);
}
