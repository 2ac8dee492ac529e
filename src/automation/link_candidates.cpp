#include "automation/link_candidates.h"

#include "automation/site_import.h"
#include "scan/link_resolution.h"
#include "base/list_items.h"
#include "base/text_utils.h"

#include <QSet>

#include <optional>

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");
const QString kHref = QStringLiteral("href=");

// Values that never lead to a partner page. ".pdf" stands twice; harmless.
const char* const kSkippedTexts[] = {"javascript", "mailto", ".mpg", ".js",  ".mpeg", ".swf", ".avi",
                                     ".jpg",       ".jpeg",  ".gif", ".bmp", ".mov",  ".rm",  ".mp3",
                                     ".wav",       ".ra",    ".pdf", ".css", ".exe",  ".sit", ".zip",
                                     ".msi",       ".ppt",   ".doc", ".xls", ".ico",  ".pdf", "#"};

// A link holding one of these names a host of its own; any other is taken as a
// page of the user's site.



// The href value of a line that holds "href=", or nothing when it cannot be cut.
QString HrefValue(const QString& line)
{
    QString link = line.mid(line.indexOf(kHref, 0, Qt::CaseInsensitive));
    link = ReplaceNoCase(link, QStringLiteral("href=\""), kHref);
    link = ReplaceNoCase(link, QStringLiteral("href='"), kHref);

    // The value ends at the first quote or ">". When that is the line's last
    // character (or there is none) two characters go: the ending repair of the
    // resolution completes the usual page endings again.
    qsizetype end = -1;
    for (qsizetype i = 0; i < link.size(); ++i) {
        const QChar c = link[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('>') || c == QLatin1Char('"')) {
            end = i;
            break;
        }
    }
    const QString value = (end >= 0 && end < link.size() - 1) ? link.left(end) : link.left(link.size() - 2);
    return ReplaceNoCase(value, kHref, QString());
}

} // namespace

QString SiteBase(const QString& linksPageAddress)
{
    QString base = linksPageAddress;
    base.remove(kHttp);
    base.remove(kHttps);
    base.remove(QStringLiteral("www."));
    const qsizetype slash = base.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        base.truncate(slash + 1);
    return base;
}

bool IsSkippedLinkValue(const QString& value)
{
    for (const char* text : kSkippedTexts) {
        if (ContainsNoCase(value, QLatin1String(text)))
            return true;
    }
    return false;
}

QString ResolveSiteLink(QString& link, const QString& base)
{
    const bool absolute = StripLinkSchemes(link);

    if (link.startsWith(QLatin1Char('/'))) {
        link = base + link;
        link.replace(QLatin1String("//"), QLatin1String("/"));
    } else if (link.startsWith(QLatin1String(".."))) {
        link = backDir(base) + QString(link).remove(QLatin1String(".."));
        link.replace(QLatin1String("//"), QLatin1String("/"));
    } else {
        if (link.startsWith(QLatin1String("./")))
            link = base + QLatin1Char('/') + QString(link).remove(QLatin1String("./"));
        if (!absolute && !HasHostMark(link))
            link = base + QLatin1Char('/') + link;
    }

    if (!link.contains(QLatin1Char('/')))
        link += QLatin1Char('/');
    for (int pass = 0; pass < 4; ++pass)
        link.replace(QLatin1String("//"), QLatin1String("/"));

    if (link.size() > 6)
        RepairLinkEnding(link);
    return link;
}

QString ExtractExternalLinks(const QString& page, const QString& base, const AutomationYield& yield,
                             const std::function<void(const QString&)>& status)
{
    // Every link starts a line of its own, so one line gives at most its first link.
    const QString text = ReplaceNoCase(page, kHref, QStringLiteral("\r\nhref=")) + QStringLiteral("\r\n");
    QStringList found;
    for (const QString& line : SplitLinesAtAnyBreak(text)) {
        if (!YieldAndGoOn(yield))
            break;
        if (!ContainsNoCase(line, kHref))
            continue;
        QString value = HrefValue(line);
        if (IsSkippedLinkValue(value))
            continue;
        const QString resolved = ResolveSiteLink(value, base);
        // Links into the user's own site are no partners.
        if (ContainsNoCase(resolved, base))
            continue;
        found << resolved;
        if (status)
            status(QStringLiteral("Extracted %1 link(s)").arg(found.size()));
        if (!YieldAndGoOn(yield))
            break;
    }
    return found.join(QLatin1Char(','));
}

QString DelimiterFor(int index, const QString& typedText)
{
    if (index >= 0 && index < int(std::size(kDelimiters)))
        return QLatin1String(kDelimiters[index]);
    return typedText;
}

namespace {

// Takes the tags out of the text: as long as its first ">" stands after its first "<",
// the piece from that "<" through that ">" goes, and so does every other copy of it.
// Read from left to right in one pass: the text before a tag holds neither "<" nor ">",
// so the first tag of what is left is always the next one. Copies of tags already
// taken go as they come; once the text stops (a ">" before the next "<"), the copies
// in the rest go too. Empty when the yield says stop.
std::optional<QString> WithoutTags(const QString& text, const AutomationYield& yield)
{
    SlicedYield slices(yield);
    QSet<QStringView> taken;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n) {
        if (!slices.goOn())
            return std::nullopt;
        const qsizetype open = text.indexOf(QLatin1Char('<'), p);
        const qsizetype close = text.indexOf(QLatin1Char('>'), p);
        if (open < 0 || close < 0 || close < open)
            break;
        out += QStringView(text).sliced(p, open - p);
        taken.insert(QStringView(text).sliced(open, close - open + 1));
        p = close + 1;
    }
    // The rest: each piece up to a ">" loses its end when that is a tag already taken.
    while (p < n) {
        if (!slices.goOn())
            return std::nullopt;
        const qsizetype close = text.indexOf(QLatin1Char('>'), p);
        if (close < 0) {
            out += QStringView(text).sliced(p);
            break;
        }
        const QStringView piece = QStringView(text).sliced(p, close - p + 1);
        const qsizetype open = piece.lastIndexOf(QLatin1Char('<'));
        if (open >= 0 && taken.contains(piece.sliced(open)))
            out += piece.first(open);
        else
            out += piece;
        p = close + 1;
    }
    return out;
}

} // namespace

QString DomainListFromScript(QString text, const QString& delimiter, const AutomationYield& yield)
{
    text.remove(QStringLiteral("\r\n"));
    const std::optional<QString> plain = WithoutTags(text, yield);
    if (!plain)
        return QString();
    text = ReplaceNoCase(*plain, QStringLiteral(" "), delimiter);
    // An empty delimiter has nothing to find (ReplaceNoCase leaves the text alone).
    return ReplaceNoCase(text, delimiter, QStringLiteral(","));
}

QStringList SplitExtractedList(const QString& list)
{
    QStringList pieces;
    if (list.isEmpty())
        return pieces;
    for (const QString& piece : list.split(QLatin1Char(',')))
        pieces << TrimBlanks(piece);
    return pieces;
}

int AddSelectedCandidates(const ListItems& candidates, ListItems& List1)
{
    int added = 0;
    const int rows = candidates.count();
    for (int row = 1; row <= rows; ++row) {
        if (!candidates.selected(row) || IsBlankField(candidates.text(row)))
            continue;
        AppendSiteEntry(List1, candidates.text(row), QStringLiteral("1"));
        ++added;
    }
    return added;
}
